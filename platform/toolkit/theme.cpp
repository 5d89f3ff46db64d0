/*
 * Builds the program's look for Qt Widgets from a fixed colour scheme, per-style font metrics, a
 * palette and one generated style sheet, with every length multiplied by a caller-supplied scale.
 * apply() ties them together: it registers the bundled TTF fonts, sets Fusion, the palette,
 * per-class default fonts and the style sheet on the application, then calls guardWheelEverywhere.
 * Helpers in the anonymous namespace turn colours into style-sheet text and flatten hover and
 * press overlays into opaque colours. makeDark and setVariant set dynamic properties that the
 * sheet's selectors match, then re-polish the widgets so those rules take effect.
 */
#include "platform/toolkit/theme.h"

#include <QApplication>
#include <QDir>
#include <QFontDatabase>
#include <QStyle>
#include <QStyleFactory>
#include <QWidget>
#include <cmath>

#include "platform/toolkit/dialogs.h"

namespace platform::toolkit {

namespace {

// Logical pixel size, before scaling, and weight for one TextStyle.
struct TypeMetrics {
    int size;
    QFont::Weight weight;
};

// The return after the switch is reached only by a value outside the enum, such as a cast integer,
// and gives body-medium metrics.
TypeMetrics metricsOf(TextStyle style) {
    switch (style) {
        case TextStyle::Headline:
            return {28, QFont::DemiBold};
        case TextStyle::TitleLarge:
            return {22, QFont::DemiBold};
        case TextStyle::TitleMedium:
            return {16, QFont::DemiBold};
        case TextStyle::BodyLarge:
            return {16, QFont::Normal};
        case TextStyle::BodyMedium:
            return {14, QFont::Normal};
        case TextStyle::LabelLarge:
            return {14, QFont::DemiBold};
        case TextStyle::LabelSmall:
            return {11, QFont::Medium};
    }
    return {14, QFont::Normal};
}

// An opaque colour becomes "#rrggbb". Any other alpha becomes rgba() with the alpha as a fraction
// to two decimals: onSurface at 0.38 is stored as alpha 97, and 97/255 prints as
// "rgba(26,28,30,0.38)".
QString css(const QColor& color) {
    if (color.alpha() == 255) {
        return color.name(QColor::HexRgb);
    }
    return QStringLiteral("rgba(%1,%2,%3,%4)")
        .arg(color.red())
        .arg(color.green())
        .arg(color.blue())
        .arg(QString::number(color.alphaF(), 'f', 2));
}

// The colour is taken by value, so the caller's copy keeps its alpha; `alpha` is a fraction from
// 0.0 to 1.0.
QColor withAlpha(QColor color, double alpha) {
    color.setAlphaF(static_cast<float>(alpha));
    return color;
}

// A state layer: `overlay` laid over `base` at `opacity`, flattened so the style sheet needs no alpha.
QColor layered(const QColor& base, const QColor& overlay, double opacity) {
    // Each channel is blended linearly and rounded. Primary red 0x00 under onPrimary red 0xFF at
    // 0.08 gives 255 × 0.08 = 20.4, which rounds to 20. QColor(r,g,b) is opaque, so any alpha in
    // `base` is dropped.
    auto mix = [opacity](int a, int b) {
        return static_cast<int>(std::lround(a * (1 - opacity) + b * opacity));
    };
    return QColor(mix(base.red(), overlay.red()), mix(base.green(), overlay.green()),
                  mix(base.blue(), overlay.blue()));
}

}  // namespace

// The scheme is a function-local static built once from ColorScheme's member defaults, and every
// caller gets the same object.
const ColorScheme& Theme::colors() {
    static const ColorScheme scheme;
    return scheme;
}

// The result is rounded to the nearest integer and never falls below 1. For example, 40 at scale
// 1.25 gives 50, while 1 at 0.3 rounds to 0 and is raised to 1, as is any logical 0.
int Theme::scaled(int logical, double scale) {
    return std::max(1, static_cast<int>(std::lround(logical * scale)));
}

// Only files matching *.ttf or *.TTF directly inside <assetsFolder>/fonts are tried. A file that
// fails to load is logged and skipped. Families are returned without duplicates, in the order
// first seen.
QStringList Theme::registerFonts(const QString& assetsFolder) {
    QStringList families;
    const QDir fonts(QDir(assetsFolder).filePath(QStringLiteral("fonts")));
    const auto files = fonts.entryList({QStringLiteral("*.ttf"), QStringLiteral("*.TTF")}, QDir::Files);
    for (const auto& name : files) {
        // addApplicationFont answers -1 for a file it cannot load.
        const int id = QFontDatabase::addApplicationFont(fonts.filePath(name));
        if (id < 0) {
            qWarning("Theme: cannot load font %s", qPrintable(name));
            continue;
        }
        for (const auto& family : QFontDatabase::applicationFontFamilies(id)) {
            if (!families.contains(family)) {
                families.append(family);
            }
        }
    }
    return families;
}

// The family is always kFontFamily, whether or not registerFonts found it. A pixel size, not a
// point size, is set so that the font follows `scale`.
QFont Theme::font(TextStyle style, double scale) {
    const TypeMetrics metrics = metricsOf(style);
    QFont font(QString::fromLatin1(kFontFamily));
    font.setPixelSize(scaled(metrics.size, scale));
    font.setWeight(metrics.weight);
    font.setStyleStrategy(QFont::PreferAntialias);
    return font;
}

QPalette Theme::palette() {
    const ColorScheme& c = colors();
    QPalette p;
    p.setColor(QPalette::Window, c.surface);
    p.setColor(QPalette::WindowText, c.onSurface);
    p.setColor(QPalette::Base, c.surface);
    p.setColor(QPalette::AlternateBase, c.surfaceVariant);
    p.setColor(QPalette::Text, c.onSurface);
    p.setColor(QPalette::Button, c.surfaceVariant);
    p.setColor(QPalette::ButtonText, c.onSurface);
    p.setColor(QPalette::BrightText, c.onPrimary);
    p.setColor(QPalette::Highlight, c.primary);
    p.setColor(QPalette::HighlightedText, c.onPrimary);
    p.setColor(QPalette::Link, c.primary);
    p.setColor(QPalette::LinkVisited, c.tertiary);
    p.setColor(QPalette::PlaceholderText, c.onSurfaceVariant);
    // These fixed tooltip colours are the same as the QToolTip rule in styleSheet, so
    // palette-drawn and sheet-drawn tooltips match.
    p.setColor(QPalette::ToolTipBase, QColor(0x2F, 0x30, 0x33));
    p.setColor(QPalette::ToolTipText, QColor(0xF1, 0xF0, 0xF4));
    p.setColor(QPalette::Light, c.surface);
    p.setColor(QPalette::Midlight, c.outlineVariant);
    p.setColor(QPalette::Mid, c.outline);
    p.setColor(QPalette::Dark, c.onSurfaceVariant);
    p.setColor(QPalette::Shadow, QColor(0, 0, 0));
    // Disabled text uses onSurface at 38% and disabled buttons at 12%, the same two alphas the
    // style sheet uses for disabled buttons and fields.
    const QColor disabledText = withAlpha(c.onSurface, 0.38);
    for (auto role : {QPalette::WindowText, QPalette::Text, QPalette::ButtonText}) {
        p.setColor(QPalette::Disabled, role, disabledText);
    }
    p.setColor(QPalette::Disabled, QPalette::Button, withAlpha(c.onSurface, 0.12));
    return p;
}

QString Theme::styleSheet(double scale) {
    const ColorScheme& c = colors();
    // Every length in the sheet goes through px, so 40 at scale 1.5 becomes "60px".
    auto px = [scale](int logical) { return QString::number(scaled(logical, scale)) + QStringLiteral("px"); };
    QString s;
    // Buttons: fully rounded, 40 high; the variant property picks the emphasis.
    s += QStringLiteral(
             "QPushButton { min-height: %1; border-radius: %2; padding: 0 %3; border: none;"
             " background: %4; color: %5; }"
             "QPushButton:hover { background: %6; }"
             "QPushButton:pressed { background: %7; }"
             "QPushButton:focus { border: 2px solid %8; }"
             "QPushButton:disabled { background: %9; color: %10; }")
             .arg(px(Theme::kButtonHeight), px(Theme::kButtonHeight / 2), px(24), css(c.primary),
                  css(c.onPrimary), css(layered(c.primary, c.onPrimary, 0.08)),
                  css(layered(c.primary, c.onPrimary, 0.12)), css(c.onPrimaryContainer),
                  css(withAlpha(c.onSurface, 0.12)))
             .arg(css(withAlpha(c.onSurface, 0.38)));
    // %4 appears three times and each is filled with primary. The first arg call fills %1 to %9,
    // and the trailing one fills %10, the only placeholder left.
    s +=
        QStringLiteral(
            "QPushButton[variant=\"tonal\"] { background: %1; color: %2; }"
            "QPushButton[variant=\"tonal\"]:hover { background: %3; }"
            "QPushButton[variant=\"outlined\"] { background: transparent; color: %4; border: 1px solid %5; }"
            "QPushButton[variant=\"outlined\"]:hover, QPushButton[variant=\"text\"]:hover { background: %6; }"
            "QPushButton[variant=\"outlined\"]:focus, QPushButton[variant=\"text\"]:focus"
            " { border: 2px solid %4; }"
            "QPushButton[variant=\"text\"] { background: transparent; color: %4; padding: 0 %7; }"
            "QPushButton[variant=\"danger\"] { background: %8; color: %9; }"
            "QPushButton[variant=\"danger\"]:hover { background: %10; }")
            .arg(css(c.secondaryContainer), css(c.onSecondaryContainer),
                 css(layered(c.secondaryContainer, c.onSecondaryContainer, 0.08)), css(c.primary),
                 css(c.outline), css(withAlpha(c.primary, 0.08)), px(12), css(c.error), css(c.onPrimary))
            .arg(css(layered(c.error, c.onPrimary, 0.08)));
    // Buttons on a coloured surface (message bars): light text, no fill.
    s += QStringLiteral(
             "QPushButton[variant=\"inverse\"] { background: transparent; color: #FFFFFF; padding: 0 %1;"
             " min-height: %2; border-radius: %3; }"
             "QPushButton[variant=\"inverse\"]:hover { background: rgba(255,255,255,0.14); }"
             "QPushButton[variant=\"inverse\"]:focus { border: 2px solid #FFFFFF; }")
             .arg(px(12), px(36), px(18));
    // Disabled outlined and text buttons stay transparent rather than taking the filled disabled
    // tone, with text at 38% and a border at 12%.
    s += QStringLiteral(
             "QPushButton[variant=\"outlined\"]:disabled, QPushButton[variant=\"text\"]:disabled"
             " { background: transparent; color: %1; border-color: %2; }")
             .arg(css(withAlpha(c.onSurface, 0.38)), css(withAlpha(c.onSurface, 0.12)));
    // Text fields: outlined, radius 12; the focused border thickens without moving the text.
    s += QStringLiteral(
             "QLineEdit, QTextEdit, QPlainTextEdit, QSpinBox, QDoubleSpinBox, QDateEdit, QTimeEdit, QComboBox"
             " { border: 1px solid %1; border-radius: %2; padding: %3 %4; background: %5; color: %6;"
             " selection-background-color: %7; selection-color: %8; min-height: %9; }")
             .arg(css(c.outline), px(Theme::kRadiusMedium), px(6), px(12), css(c.surface), css(c.onSurface),
                  css(c.primary), css(c.onPrimary), px(28));
    // A focused or errored field gains one pixel of border and loses one pixel of padding on each
    // side: 1+6 becomes 2+5 vertically and 1+12 becomes 2+11 horizontally, so the text stays put.
    s += QStringLiteral(
             "QLineEdit:focus, QTextEdit:focus, QPlainTextEdit:focus, QSpinBox:focus, QDoubleSpinBox:focus,"
             " QDateEdit:focus, QTimeEdit:focus, QComboBox:focus { border: 2px solid %1; padding: %2 %3; }"
             "QLineEdit:disabled, QTextEdit:disabled, QComboBox:disabled { color: %4; border-color: %5; }"
             "QLineEdit[error=\"true\"] { border: 2px solid %6; padding: %2 %3; }")
             .arg(css(c.primary), px(5), px(11), css(withAlpha(c.onSurface, 0.38)),
                  css(withAlpha(c.onSurface, 0.12)), css(c.error));
    // List selection in the drop-down uses the secondary-container pair, unlike text selection in
    // fields, which uses primary.
    s +=
        QStringLiteral(
            // A list that drops below its box (the app's drop-downs size it to their entries) rather than
            // one laid over the box with scroll arrows.
            "QComboBox { combobox-popup: 0; }"
            "QComboBox::drop-down { border: none; width: %1; }"
            "QComboBox QAbstractItemView { border: 1px solid %2; background: %3; selection-background-color: "
            "%4; selection-color: %5; outline: none; }")
            .arg(px(28), css(c.outlineVariant), css(c.surface), css(c.secondaryContainer),
                 css(c.onSecondaryContainer));
    // Cards and sheets: tone and a one-pixel border, no heavy shadow.
    s += QStringLiteral(
             "QFrame[role=\"card\"] { background: %1; border: 1px solid %2; border-radius: %3; }"
             "QFrame[role=\"sheet\"] { background: %1; border: 1px solid %2; border-radius: %4; }")
             .arg(css(c.surface), css(c.outlineVariant), px(Theme::kRadiusMedium), px(Theme::kRadiusLarge));
    // Minimum and maximum height are both 4 pixels and the radius is half that, so the bar is a
    // thin rounded track. A transparent text colour hides the percentage label.
    s += QStringLiteral(
             "QProgressBar { border: none; border-radius: %1; background: %2; max-height: %3; min-height: %3;"
             " text-align: center; color: transparent; }"
             "QProgressBar::chunk { border-radius: %1; background: %4; }")
             .arg(px(2), css(c.surfaceVariant), px(4), css(c.primary));
    // The %1 and %2 placeholders both receive px(4), so the tooltip and menu radii and the tooltip
    // padding are the same length.
    s += QStringLiteral(
             "QToolTip { background: #2F3033; color: #F1F0F4; border: none; border-radius: %1; padding: %2; }"
             "QMenu { background: %3; border: 1px solid %4; border-radius: %1; padding: %1 0; }"
             "QMenu::item { padding: %1 %5; color: %6; }"
             "QMenu::item:selected { background: %7; }")
             .arg(px(4), px(4), css(c.surface), css(c.outlineVariant), px(12), css(c.onSurface),
                  css(withAlpha(c.onSurface, 0.08)));
    // Zero-sized add-line and sub-line controls remove the arrow buttons, leaving only a
    // transparent track and a handle at least 32 pixels long.
    s += QStringLiteral(
             "QScrollBar:vertical { background: transparent; width: %1; margin: 0; }"
             "QScrollBar:horizontal { background: transparent; height: %1; margin: 0; }"
             "QScrollBar::handle { background: %2; border-radius: %3; min-height: %4; min-width: %4; }"
             "QScrollBar::handle:hover { background: %5; }"
             "QScrollBar::add-line, QScrollBar::sub-line { width: 0; height: 0; }"
             "QScrollBar::add-page, QScrollBar::sub-page { background: transparent; }")
             .arg(px(8), css(c.outlineVariant), px(4), px(32), css(c.outline));
    // Unselected tabs keep a transparent 2-pixel bottom border, so the primary underline of the
    // selected tab does not shift its label.
    s += QStringLiteral(
             "QTabBar::tab { padding: %1 %2; color: %3; border: none; border-bottom: 2px solid transparent; }"
             "QTabBar::tab:selected { color: %4; border-bottom: 2px solid %4; }")
             .arg(px(10), px(16), css(c.onSurfaceVariant), css(c.primary));
    // Dark pages: fields and outlined buttons keep their contrast on black.
    s += QStringLiteral(
        "*[theme=\"dark\"] { background-color: #000000; color: #FFFFFF; }"
        "*[theme=\"dark\"] QLabel, *[theme=\"dark\"] QCheckBox, *[theme=\"dark\"] QRadioButton"
        " { color: #FFFFFF; background: transparent; }"
        "*[theme=\"dark\"] QLineEdit, *[theme=\"dark\"] QTextEdit, *[theme=\"dark\"] QPlainTextEdit,"
        " *[theme=\"dark\"] QComboBox { background: #1C1C1E; color: #FFFFFF; border-color: #6B6B70; }"
        "*[theme=\"dark\"] QPushButton[variant=\"outlined\"], *[theme=\"dark\"] QPushButton[variant=\"text\"]"
        " { color: #9ECAFF; border-color: #6B6B70; }");
    return s;
}

void Theme::apply(QApplication& application, const QString& assetsFolder, double scale) {
    registerFonts(assetsFolder);
    // create answers null when the Fusion style is not available; the application then keeps its
    // current style.
    if (QStyle* fusion = QStyleFactory::create(QStringLiteral("Fusion"))) {
        application.setStyle(fusion);
    }
    application.setPalette(palette());
    QApplication::setFont(bodyMedium(scale));
    // Buttons get label-large and the three text editors get body-large; every other widget falls
    // back to body-medium.
    QApplication::setFont(labelLarge(scale), "QAbstractButton");
    QApplication::setFont(bodyLarge(scale), "QLineEdit");
    QApplication::setFont(bodyLarge(scale), "QTextEdit");
    QApplication::setFont(bodyLarge(scale), "QPlainTextEdit");
    // Fonts stay out of the style sheet: a style-sheet font would override every setFont() on a screen.
    application.setStyleSheet(styleSheet(scale));
    guardWheelEverywhere();
}

// `page` must not be null. The "theme" property is what the sheet's *[theme="dark"] rules select
// on. Only the window, text, base, button-text and placeholder roles change; the rest come from
// the page's current palette.
void Theme::makeDark(QWidget* page) {
    page->setProperty("theme", QStringLiteral("dark"));
    // Re-polish first so the dark rules of the style sheet reach children that are already built; the
    // style-sheet polish resets palettes, so the dark palette goes on after it.
    page->style()->unpolish(page);
    page->style()->polish(page);
    // findChildren searches recursively, so grandchildren are re-polished as well.
    for (QWidget* child : page->findChildren<QWidget*>()) {
        child->style()->unpolish(child);
        child->style()->polish(child);
    }
    QPalette p = page->palette();
    p.setColor(QPalette::Window, Qt::black);
    p.setColor(QPalette::WindowText, Qt::white);
    p.setColor(QPalette::Base, QColor(0x1C, 0x1C, 0x1E));
    p.setColor(QPalette::Text, Qt::white);
    p.setColor(QPalette::ButtonText, Qt::white);
    p.setColor(QPalette::PlaceholderText, QColor(0xA0, 0xA0, 0xA6));
    page->setPalette(p);
    // Without auto-fill, a plain widget would not paint its Window colour, and the black
    // background would not show.
    page->setAutoFillBackground(true);
}

// Setting the property alone leaves an already-polished button in its old look; unpolish and
// polish make the sheet's variant selectors apply. `button` must not be null.
void Theme::setVariant(QWidget* button, const char* variant) {
    button->setProperty(kVariantProperty, QString::fromLatin1(variant));
    button->style()->unpolish(button);
    button->style()->polish(button);
}

}  // namespace platform::toolkit
