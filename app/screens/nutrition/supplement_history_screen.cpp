/*
 * Fills the shared plan history screen with supplement plans. supplementLook supplies the
 * collection name, text keys, log prefix and purple accent, and the constructor starts loading the
 * first page at once. The base screen hands each loaded document to buildCard. buildCard parses it
 * as a SupplementModel and drops it when parsing throws or its duration is unreadable. Otherwise
 * it builds numbered item rows, an optional notes box and a period chip, all inside the base
 * class's card frame. openEditor pushes the supplement editor with the chosen plan as its source.
 */
#include "app/screens/nutrition/supplement_history_screen.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QVBoxLayout>
#include <exception>

#include "app/models/supplement_model.h"
#include "app/screens/nutrition/assign_supplements_screen.h"
#include "app/screens/nutrition/editor_parts.h"
#include "app/screens/nutrition/nutrition_rules.h"
#include "app/utils/kit/colors.h"
#include "app/utils/kit/line_icons.h"
#include "app/utils/kit/metrics.h"
#include "app/utils/kit/styles.h"
#include "platform/toolkit/clock.h"
#include "platform/toolkit/localization.h"
#include "platform/toolkit/navigator.h"
#include "platform/toolkit/theme.h"

namespace torvel::nutrition {

namespace toolkit = platform::toolkit;
using toolkit::Theme;

namespace {

HistoryLook supplementLook() {
    // A fresh value is built for each screen and moved into the base class, which keeps it in
    // m_look.
    return HistoryLook{"supplements",
                       QStringLiteral("title_supplements_history"),
                       QStringLiteral("msg_no_supplements_history"),
                       QStringLiteral("Error fetching supplements: "),
                       QStringLiteral("desc_copy_supplement_to_player"),
                       kit::purple(700)};
}

// A small blue-grey chip with a calendar and the text.
QWidget* buildInfoChip(const QString& text, double scale) {
    auto* chip = new kit::GlyphLabel(kit::LineGlyph::Calendar, text);
    // The object name limits the stylesheet rule to this chip, and WA_StyledBackground makes the
    // widget paint the styled background at all.
    chip->setObjectName(QStringLiteral("planPeriodChip"));
    chip->setAttribute(Qt::WA_StyledBackground);
    const QColor ink = kit::blueGrey(700);
    // The background reuses the text's ink with 0.1 passed to kit::css, so chip and text share one
    // hue.
    chip->setStyleSheet(QStringLiteral("#planPeriodChip { background: %1; border-radius: %2px; }")
                            .arg(kit::css(ink, 0.1))
                            .arg(kit::px(8, scale)));
    chip->layout()->setContentsMargins(kit::px(8, scale), kit::px(3, scale), kit::px(8, scale),
                                       kit::px(3, scale));
    chip->layout()->setSpacing(kit::px(4, scale));
    chip->label()->setObjectName(QStringLiteral("planPeriod"));
    // No wrapping keeps the whole period on one line inside the chip.
    chip->label()->setWordWrap(false);
    chip->setPixelSize(kit::px(12, scale));
    chip->setColor(ink);
    return chip;
}

// One supplement: its position on a purple disc, the name in bold, then dose and timing.
QWidget* buildSupplementItem(const models::SupplementItem& item, int position, double scale,
                             Qt::Alignment start) {
    auto* box = new QFrame;
    box->setObjectName(QStringLiteral("supplementRow"));
    box->setStyleSheet(kit::cardStyle(QStringLiteral("supplementRow"),
                                      kit::CardLook{kit::purple(50), kit::transparent(), 10, 0}, scale));
    auto* row = new QHBoxLayout(box);
    row->setContentsMargins(kit::space(3, scale), kit::space(2, scale), kit::space(3, scale),
                            kit::space(2, scale));
    row->setSpacing(kit::space(3, scale));
    // position comes 1-based from the caller's loop, so the first supplement shows 1.
    auto* badge = new QLabel(QString::number(position));
    const int size = kit::px(28, scale);
    badge->setFixedSize(size, size);
    badge->setAlignment(Qt::AlignCenter);
    badge->setFont(Theme::labelLarge(scale));
    // A radius of half the fixed side turns the square badge into a disc: at a scale where px(28)
    // is 28, the radius is 14.
    badge->setStyleSheet(QStringLiteral("background: %1; color: %2; border-radius: %3px;")
                             .arg(kit::css(kit::purple(700)), kit::css(kit::white()))
                             .arg(size / 2));
    // AlignTop keeps the disc beside the first line when the name wraps over several.
    row->addWidget(badge, 0, Qt::AlignTop);
    auto* texts = new QVBoxLayout;
    // Names, doses and timings are the coach's own words: shown as typed, never as markup.
    auto* name = new QLabel(shownStoredText(item.name));
    name->setObjectName(QStringLiteral("supplementName"));
    name->setTextFormat(Qt::PlainText);
    name->setFont(Theme::titleMedium(scale));
    name->setWordWrap(true);
    name->setAlignment(start);
    // Composes a single line of the form "dose label: value | timing label: value" from translated
    // labels and the stored values.
    auto* detail = new QLabel(toolkit::tr(QStringLiteral("label_dose")) + QStringLiteral(": ") +
                              isolatedStoredText(item.dose) + QStringLiteral(" | ") +
                              toolkit::tr(QStringLiteral("label_timing")) + QStringLiteral(": ") +
                              isolatedStoredText(item.timing));
    detail->setObjectName(QStringLiteral("supplementDetail"));
    detail->setTextFormat(Qt::PlainText);
    detail->setFont(Theme::bodyMedium(scale));
    detail->setWordWrap(true);
    detail->setAlignment(start);
    kit::setTextColor(detail, kit::grey(800));
    texts->addWidget(name);
    texts->addWidget(detail);
    // Stretch 1 gives the text column all the spare width, while the badge keeps its fixed size.
    row->addLayout(texts, 1);
    return box;
}

}  // namespace

SupplementHistoryScreen::SupplementHistoryScreen(QString playerId, bool readOnly, QWidget* parent)
    : PlanHistoryScreen(std::move(playerId), supplementLook(), readOnly, parent) {
    setObjectName(QStringLiteral("supplementHistoryScreen"));
    // The first page starts loading as soon as the screen exists; the returned task is not awaited
    // here.
    fetchNextPage();
}

QWidget* SupplementHistoryScreen::buildCard(const cloud::DocumentSnapshot& document, double scale) {
    models::SupplementModel plan;
    try {
        // Any std::exception from fromMap counts as a record that cannot be read.
        plan = models::SupplementModel::fromMap(document.data);
    } catch (const std::exception&) {
        return nullptr;  // a plan the record rejects takes no room
    }
    if (!readablePlanDays(plan.duration))
        return nullptr;  // a duration past any calendar cannot be read either
    // Whether the plan is active is decided once here, against the clock's time at build, and
    // passed to the frame as a plain bool.
    const bool active = planIsActive(plan.startDate, plan.duration, toolkit::Clock::now());
    auto* content = new QWidget;
    auto* column = new QVBoxLayout(content);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(kit::space(2, scale));
    // Items are numbered from 1 in their stored order; readingStart(this) gives the alignment for
    // every row's texts.
    for (int i = 0; i < plan.items.size(); ++i)
        column->addWidget(buildSupplementItem(plan.items[i], i + 1, scale, readingStart(this)));
    // Empty notes add no box at all, so the card ends with the last supplement.
    if (!plan.notes.isEmpty()) {
        auto* notes = new QLabel(toolkit::tr(QStringLiteral("label_notes_short")) + QStringLiteral(": ") +
                                 isolatedStoredText(plan.notes));
        notes->setObjectName(QStringLiteral("planNotes"));
        notes->setTextFormat(Qt::PlainText);
        notes->setWordWrap(true);
        notes->setAlignment(readingStart(this));
        notes->setFont(Theme::bodyMedium(scale));
        notes->setContentsMargins(kit::space(3, scale), kit::space(2, scale), kit::space(3, scale),
                                  kit::space(2, scale));
        // The amber background and brown text set the notes apart from the purple item rows.
        notes->setStyleSheet(QStringLiteral("QLabel { background: %1; border-radius: %2px; color: %3; }")
                                 .arg(kit::css(kit::amber(50)))
                                 .arg(kit::px(10, scale))
                                 .arg(kit::css(kit::brown(800))));
        column->addWidget(notes);
    }
    // The document id is passed as the plan id. The period widget is the chip built from the start
    // date, the duration and this screen's layout direction.
    return buildCardFrame(
        QString::fromStdString(document.id), QStringLiteral("label_supplements_course"),
        app_icons::Glyph::Medication, active,
        buildInfoChip(historyPeriodText(plan.startDate, plan.duration, layoutDirection()), scale), content,
        scale);
}

void SupplementHistoryScreen::openEditor(const QString& playerId, const QString& playerName,
                                         const QString& planId) {
    // The navigator this screen sits in comes first, then the global one; when both are null the
    // editor is never built or pushed.
    auto* navigator = toolkit::Navigator::of(this);
    if (navigator == nullptr)
        navigator = toolkit::navigatorKey();
    if (navigator != nullptr)
        navigator->push(new AssignSupplementsScreen(playerId, playerName, planId));
}

}  // namespace torvel::nutrition

#include "moc_supplement_history_screen.cpp"
