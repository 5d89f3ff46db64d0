#pragma once
// The program's one look: colours generated from the blue seed, the Changa type scale, radii and spacing.
// Qt Widgets has no such style, so it is built here once (Fusion + a palette + one generated style sheet)
// and never per screen. Sizes are logical pixels multiplied by the caller's scale factor.

#include <QColor>
#include <QFont>
#include <QPalette>
#include <QString>

class QApplication;
class QWidget;

namespace platform::toolkit {

struct ColorScheme {
    QColor primary{0x00, 0x61, 0xA4};
    QColor onPrimary{0xFF, 0xFF, 0xFF};
    QColor primaryContainer{0xD1, 0xE4, 0xFF};
    QColor onPrimaryContainer{0x00, 0x1D, 0x36};
    QColor secondary{0x53, 0x5F, 0x70};
    QColor onSecondary{0xFF, 0xFF, 0xFF};
    QColor secondaryContainer{0xD7, 0xE3, 0xF7};
    QColor onSecondaryContainer{0x10, 0x1C, 0x2B};
    QColor tertiary{0x6B, 0x57, 0x78};
    QColor tertiaryContainer{0xF2, 0xDA, 0xFF};
    QColor error{0xBA, 0x1A, 0x1A};
    QColor errorContainer{0xFF, 0xDA, 0xD6};
    QColor surface{0xFD, 0xFC, 0xFF};
    QColor onSurface{0x1A, 0x1C, 0x1E};
    QColor surfaceVariant{0xDF, 0xE2, 0xEB};
    QColor onSurfaceVariant{0x43, 0x47, 0x4E};
    QColor outline{0x73, 0x77, 0x7F};
    QColor outlineVariant{0xC3, 0xC7, 0xCF};
    QColor success{0x2E, 0x7D, 0x32};
    QColor warning{0xEF, 0x6C, 0x00};
};

enum class TextStyle { Headline, TitleLarge, TitleMedium, BodyLarge, BodyMedium, LabelLarge, LabelSmall };

class Theme {
  public:
    static constexpr const char* kFontFamily = "Changa";
    static constexpr quint32 kSeedArgb = 0xFF2196F3u;

    // Corner radii and the 4-pixel spacing grid, before scaling.
    static constexpr int kRadiusSmall = 8;
    static constexpr int kRadiusMedium = 12;
    static constexpr int kRadiusLarge = 16;
    static constexpr int kRadiusExtraLarge = 28;
    static constexpr int kButtonHeight = 40;
    static constexpr int kSpace1 = 4, kSpace2 = 8, kSpace3 = 12, kSpace4 = 16, kSpace6 = 24, kSpace8 = 32;

    static const ColorScheme& colors();

    // Registers every TTF in <assetsFolder>/fonts; answers the families that were added.
    static QStringList registerFonts(const QString& assetsFolder);
    // Registers the fonts and puts Fusion, the palette, the default font and the style sheet on the
    // application. Calling it again (a new scale) replaces the style sheet.
    static void apply(QApplication& application, const QString& assetsFolder, double scale = 1.0);

    static QPalette palette();
    static QString styleSheet(double scale = 1.0);

    static QFont font(TextStyle style, double scale = 1.0);
    static QFont headline(double scale = 1.0) { return font(TextStyle::Headline, scale); }
    static QFont titleLarge(double scale = 1.0) { return font(TextStyle::TitleLarge, scale); }
    static QFont titleMedium(double scale = 1.0) { return font(TextStyle::TitleMedium, scale); }
    static QFont bodyLarge(double scale = 1.0) { return font(TextStyle::BodyLarge, scale); }
    static QFont bodyMedium(double scale = 1.0) { return font(TextStyle::BodyMedium, scale); }
    static QFont labelLarge(double scale = 1.0) { return font(TextStyle::LabelLarge, scale); }
    static QFont labelSmall(double scale = 1.0) { return font(TextStyle::LabelSmall, scale); }

    // Turns a page black with light text (the pages the design keeps dark), children included. Labels on
    // such a page take their colour from the style sheet, so a label that needs another colour there sets
    // it with its own style sheet.
    static void makeDark(QWidget* page);

    // Buttons take their look from this property: "filled" (the default), "tonal", "outlined", "text",
    // "danger".
    static constexpr const char* kVariantProperty = "variant";
    static void setVariant(QWidget* button, const char* variant);

    static int scaled(int logical, double scale);
};

}  // namespace platform::toolkit
