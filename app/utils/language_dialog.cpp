/*
 * Builds the language choice on an OverlayDialog that deletes itself when closed. It holds a bold
 * heading, a divider and one TappableFrame row per entry of a fixed table. Each row shows a flag
 * and a translated name, and the row of the language in use gets a tick. A tap passes the sheet to
 * chooseArabic or chooseEnglish.
 */
#include "app/utils/language_dialog.h"

#include <QFrame>
#include <QHBoxLayout>
#include <QLabel>
#include <QVBoxLayout>

#include "app/utils/kit/colors.h"
#include "app/utils/kit/line_icons.h"
#include "app/utils/kit/metrics.h"
#include "app/utils/kit/styles.h"
#include "app/utils/shared_callbacks.h"
#include "app/utils/tappable_frame.h"
#include "platform/toolkit/dialogs.h"
#include "platform/toolkit/localization.h"
#include "platform/toolkit/theme.h"

namespace torvel {

namespace toolkit = platform::toolkit;

void showLanguageDialog(QWidget* parent, double scale) {
    auto* sheet = new toolkit::OverlayDialog(parent, scale);
    sheet->setObjectName(QStringLiteral("languageSheet"));
    sheet->setAttribute(Qt::WA_DeleteOnClose);
    const bool rtl = sheet->layoutDirection() == Qt::RightToLeft;
    // AlignAbsolute makes Left and Right mean the screen sides, so the side chosen here from the
    // direction is not mirrored a second time.
    const Qt::Alignment leading =
        (rtl ? Qt::AlignRight : Qt::AlignLeft) | Qt::AlignAbsolute | Qt::AlignVCenter;

    auto* heading = new QLabel(toolkit::tr(QStringLiteral("menu_language")), sheet);
    heading->setObjectName(QStringLiteral("languageHeading"));
    QFont bold = toolkit::Theme::titleMedium(scale);
    bold.setPixelSize(kit::px(18, scale));
    bold.setBold(true);
    heading->setFont(bold);
    heading->setAlignment(leading);
    sheet->cardLayout()->addWidget(heading);
    auto* divider = new QFrame(sheet);
    divider->setFrameShape(QFrame::HLine);
    divider->setStyleSheet(QStringLiteral("color: %1;").arg(kit::css(kit::grey(300))));
    sheet->cardLayout()->addWidget(divider);

    auto* localization = toolkit::Localization::instance();
    // With no Localization instance the current code is empty and matches no row, so no tick is
    // drawn.
    const QString current = localization != nullptr ? languageCodeOf(localization->locale()) : QString();
    struct Row {
        const char* name;
        const char* flag;
        const char* key;
        const char* code;
    };
    // Each entry holds the row's object name, its flag text, the translation key of its name, and
    // the code compared with current and tested on tap.
    const Row rows[] = {{"arabicRow", "🇮🇶", "lang_ar", "ar"}, {"englishRow", "🇺🇸", "lang_en", "en"}};
    const int tick = kit::px(22, scale);
    for (const Row& row : rows) {
        auto* frame = new TappableFrame(sheet);
        frame->setObjectName(QString::fromLatin1(row.name));
        auto* line = new QHBoxLayout(frame);
        line->setContentsMargins(kit::space(2, scale), kit::space(3, scale), kit::space(2, scale),
                                 kit::space(3, scale));
        line->setSpacing(kit::space(3, scale));
        auto* flag = new QLabel(QString::fromUtf8(row.flag), frame);
        line->addWidget(flag);
        auto* name = new QLabel(toolkit::tr(QString::fromLatin1(row.key)), frame);
        name->setObjectName(QStringLiteral("languageName"));
        name->setFont(toolkit::Theme::bodyLarge(scale));
        name->setAlignment(leading);
        // The stretch of 1 gives the name the free width and pushes any tick to the row's end.
        line->addWidget(name, 1);
        const QString code = QString::fromLatin1(row.code);
        if (code == current) {
            auto* check = new QLabel(frame);
            check->setObjectName(QStringLiteral("currentLanguageMark"));
            check->setPixmap(
                kit::lineGlyph(kit::LineGlyph::Tick, kit::green(700), tick, frame->devicePixelRatioF()));
            line->addWidget(check);
        }
        // The lambda copies the code and the sheet pointer; any code other than "ar" goes to
        // chooseEnglish.
        frame->setOnTap([sheet, code] {
            if (code == QLatin1String("ar"))
                chooseArabic(sheet);
            else
                chooseEnglish(sheet);
        });
        sheet->cardLayout()->addWidget(frame);
    }
    sheet->open();
}

}  // namespace torvel
