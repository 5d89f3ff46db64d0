/*
 * Shows one player's current plan from a live store query, and rebuilds the whole page whenever
 * its state, colours, language or scale change. The constructor subscribes to the look's
 * collection, filtered on the player's id and ordered by start date. Each snapshot goes to
 * onPlans, which keeps the first document the reader accepts and that is current now, sets the
 * state and rebuilds. rebuild puts a single content widget into m_column: a spinner, an error
 * text, an empty state, or a scrolling column that the builder fills. fitWidth then pads that
 * column so its cards stay centred at a capped width, and m_builtScale lets a resize tell whether
 * a full rebuild is needed.
 */
#include "app/screens/player/player_plan_page.h"

#include <QDebug>
#include <QEvent>
#include <QGuiApplication>
#include <QHBoxLayout>
#include <QLabel>
#include <QScrollArea>
#include <QVBoxLayout>

#include "app/screens/player/player_rules.h"
#include "app/utils/date_text.h"
#include "app/utils/kit/colors.h"
#include "app/utils/kit/metrics.h"
#include "app/utils/kit/styles.h"
#include "app/utils/responsive_layout.h"
#include "app/utils/spinner.h"
#include "platform/toolkit/clock.h"
#include "platform/toolkit/localization.h"

namespace torvel {

namespace toolkit = platform::toolkit;

PlayerPlanPage::PlayerPlanPage(QString playerId, Look look, PlanReader reader, PlanBuilder builder,
                               QWidget* parent)
    : QWidget(parent),
      m_playerId(std::move(playerId)),
      m_look(look),
      m_reader(std::move(reader)),
      m_builder(std::move(builder)) {
    setObjectName(QString::fromLatin1(m_look.objectName));
    m_column = new QVBoxLayout(this);
    m_column->setContentsMargins(0, 0, 0, 0);
    // The id is converted once here, so the filter compares the stored playerId field against a
    // std::string.
    const std::string player = m_playerId.toStdString();
    // The registration is kept in m_query for the page's life. Every snapshot goes to onPlans. A
    // failure drops any shown plan, so shownPlanId answers empty while the error text is up.
    m_query = cloud::Store::instance()
                  .collection(m_look.collection)
                  .where("playerId", cloud::Op::Equal, player)
                  .orderBy("startDate", true)
                  .listen(
                      this, [this](const cloud::QuerySnapshot& snapshot) { onPlans(snapshot); },
                      [this](const cloud::CloudError& error) {
                          qDebug().noquote() << "Plan query failed: " + QString::fromUtf8(error.what());
                          m_state = State::Error;
                          m_plan.reset();
                          m_shownId.clear();
                          rebuild();
                      });
    // The first build runs in the Loading state, so a spinner shows until the first snapshot or
    // the first error arrives.
    rebuild();
}

// Walks the documents in the query's order and keeps only the first one that is both readable and
// current. For example, with an expired plan, then a current one, then a future one, the second is
// shown and the loop stops there. When none qualifies, the state becomes Empty and no id is kept.
void PlayerPlanPage::onPlans(const cloud::QuerySnapshot& snapshot) {
    // These are cleared before the loop, so a plan that has ended or was removed is not carried
    // over from the previous snapshot.
    m_plan.reset();
    m_shownId.clear();
    for (const auto& document : snapshot.documents) {
        try {
            // The reader throws on a record it rejects; the catch below skips only that document,
            // so one malformed plan cannot hide a later valid one.
            const auto [start, duration] = m_reader(document);
            if (player::planIsCurrent(start, duration, toolkit::Clock::now())) {
                m_plan = document;
                m_start = start;
                m_shownId = QString::fromStdString(document.id);
                break;
            }
        } catch (const std::exception&) {
            // A plan its record rejects is passed over.
        }
    }
    // State::Plan is set only together with m_plan, which rebuild relies on when it dereferences
    // the plan.
    m_state = m_plan ? State::Plan : State::Empty;
    rebuild();
}

void PlayerPlanPage::setPageColors(const QColor& background, const QColor& text) {
    // Unchanged colours return early, because every rebuild throws away and recreates the whole
    // content widget.
    if (background == m_background && text == m_text)
        return;
    m_background = background;
    m_text = text;
    rebuild();
}

void PlayerPlanPage::fitWidth() {
    // Only the Plan state builds a column to pad; the other states leave m_planColumn null, and a
    // resize then does nothing here.
    if (m_planColumn == nullptr)
        return;
    const double scale = ScaleContext::of(this).scale;
    const int pad = kit::px(16, scale);
    // The side margins come from sideRoom, given the page width, the scaled list width and the
    // pad; the pad is also used above and below the cards.
    const int side = player::sideRoom(width(), kit::px(player::kListWidth, scale), pad);
    m_planColumn->setContentsMargins(side, pad, side, pad);
}

void PlayerPlanPage::rebuild() {
    // The column pointer points into the content that is about to be deleted, so it is reset
    // before anything else.
    m_planColumn = nullptr;
    // The old content leaves the layout and is hidden and detached at once, so it neither paints
    // nor takes room. Its deletion waits for the event loop through deleteLater.
    if (m_content) {
        m_column->removeWidget(m_content);
        m_content->hide();
        m_content->setParent(nullptr);
        m_content->deleteLater();
    }
    const double scale = ScaleContext::of(this).scale;
    // Records the scale this build used, so resizeEvent can tell later whether the scale has moved
    // since.
    m_builtScale = scale;
    // Wraps a widget between two stretches in a new holder, which centres it both vertically and
    // horizontally in the page.
    auto centred = [this](QWidget* widget) {
        auto* holder = new QWidget(this);
        auto* column = new QVBoxLayout(holder);
        column->addStretch();
        column->addWidget(widget, 0, Qt::AlignCenter);
        column->addStretch();
        return holder;
    };
    switch (m_state) {
        case State::Loading:
            m_content = centred(new Spinner(m_look.gradientFrom, kit::px(36, scale)));
            break;
        case State::Error: {
            // The error line is the look's translated error key behind a warning sign. Its red is
            // passed through readableOn against the page background.
            auto* text =
                new QLabel(QStringLiteral("⚠️ ") + toolkit::tr(QString::fromLatin1(m_look.errorKey)));
            text->setObjectName(QStringLiteral("planError"));
            text->setAlignment(Qt::AlignCenter);
            text->setWordWrap(true);
            text->setStyleSheet(QStringLiteral("color: %1; font-size: %2px;")
                                    .arg(kit::css(kit::readableOn(m_background, kit::red(600))))
                                    .arg(kit::px(15, scale)));
            m_content = centred(text);
            break;
        }
        case State::Empty: {
            // The box starts without a parent; adding it to the holder's layout in centred gives
            // it one.
            auto* box = new QWidget();
            auto* column = new QVBoxLayout(box);
            auto* badge = new QLabel(QString::fromUtf8(m_look.icon));
            badge->setAlignment(Qt::AlignCenter);
            // The badge is 96 logical pixels square with a corner radius of 48, half its side, so
            // it draws as a circle. Its fill is the gradient's first colour at 0.12 opacity.
            badge->setFixedSize(kit::px(96, scale), kit::px(96, scale));
            badge->setStyleSheet(QStringLiteral("background: %1; border-radius: %2px; font-size: %3px;")
                                     .arg(kit::css(m_look.gradientFrom, 0.12))
                                     .arg(kit::px(48, scale))
                                     .arg(kit::px(44, scale)));
            column->addWidget(badge, 0, Qt::AlignCenter);
            auto* first = new QLabel(toolkit::tr(QString::fromLatin1(m_look.emptyKey)));
            first->setObjectName(QStringLiteral("planEmpty"));
            first->setAlignment(Qt::AlignCenter);
            first->setStyleSheet(QStringLiteral("color: %1; font-weight: bold; font-size: %2px;")
                                     .arg(kit::css(kit::readableOn(m_background, m_text)))
                                     .arg(kit::px(18, scale)));
            column->addWidget(first);
            // The second line is optional: a look with a null emptyHintKey shows only the first
            // line.
            if (m_look.emptyHintKey != nullptr) {
                auto* hint = new QLabel(toolkit::tr(QString::fromLatin1(m_look.emptyHintKey)));
                hint->setAlignment(Qt::AlignCenter);
                hint->setObjectName(QStringLiteral("planEmptyHint"));
                hint->setStyleSheet(QStringLiteral("color: %1; font-size: %2px;")
                                        .arg(kit::css(kit::readableOn(m_background, kit::grey(600))))
                                        .arg(kit::px(14, scale)));
                column->addWidget(hint);
            }
            m_content = centred(box);
            break;
        }
        case State::Plan: {
            // The scroll area resizes its page to the viewport width. The page's column is kept in
            // m_planColumn, so fitWidth can cap its width later.
            auto* scroll = new QScrollArea(this);
            scroll->setWidgetResizable(true);
            scroll->setFrameShape(QFrame::NoFrame);
            auto* page = new QWidget(scroll);
            page->setObjectName(QStringLiteral("planPage"));
            kit::setPageBackground(page, m_background);
            auto* column = new QVBoxLayout(page);
            const int pad = kit::px(16, scale);
            m_planColumn = column;
            column->setSpacing(kit::px(12, scale));
            auto* header = new QFrame(page);
            header->setObjectName(QStringLiteral("planHeader"));
            // The id selector confines the diagonal gradient, from the top left to the bottom
            // right, to the header frame itself and not to its labels.
            header->setStyleSheet(
                QStringLiteral("#planHeader { border-radius: %1px; background: qlineargradient(x1:0, "
                               "y1:0, x2:1, y2:1, stop:0 %2, stop:1 %3); }")
                    .arg(kit::px(20, scale))
                    .arg(kit::css(m_look.gradientFrom), kit::css(m_look.gradientTo)));
            auto* row = new QHBoxLayout(header);
            row->setContentsMargins(pad, pad, pad, pad);
            auto* title = new QLabel(toolkit::tr(QString::fromLatin1(m_look.titleKey)), header);
            title->setStyleSheet(QStringLiteral("color: %1; font-weight: bold; font-size: %2px;")
                                     .arg(kit::css(kit::white()))
                                     .arg(kit::px(20, scale)));
            row->addWidget(title, 1);
            // The chip shows the look's icon and the start date that onPlans stored with the
            // chosen plan.
            auto* chip = new QLabel(
                QString::fromUtf8(m_look.icon) + QLatin1Char(' ') + dateText(m_start.date()), header);
            chip->setObjectName(QStringLiteral("planStartDate"));
            chip->setStyleSheet(
                QStringLiteral("background: %1; color: %2; border-radius: %3px; padding: %4px %5px;")
                    .arg(kit::css(kit::white(), 0.2), kit::css(kit::white()))
                    .arg(kit::px(10, scale))
                    .arg(kit::px(4, scale))
                    .arg(kit::px(10, scale)));
            row->addWidget(chip);
            column->addWidget(header);
            // m_plan is known to hold a document here, because only onPlans sets State::Plan and
            // only when it found one. The builder appends the plan's own cards below the header
            // and returns its notes text.
            const QString notes = m_builder(*m_plan, column, scale);
            if (!notes.isEmpty()) {
                // The card reads in the page's direction; the notes keep their own (a period at the end of an
                // English note stays at its end on an Arabic page).
                auto* card = new QLabel(
                    player::inPageDirection(QString::fromUtf8(m_look.notesIcon) + QLatin1Char(' ') +
                                                toolkit::tr(QString::fromLatin1(m_look.notesKey)),
                                            QGuiApplication::layoutDirection()) +
                        QStringLiteral("\n") + player::isolatedText(notes),
                    page);
                card->setObjectName(QStringLiteral("planNotes"));
                // Plain text format shows the stored notes literally, so markup inside them is
                // never rendered.
                card->setTextFormat(Qt::PlainText);
                card->setWordWrap(true);
                card->setStyleSheet(
                    QStringLiteral(
                        "background: %1; border: 1px solid %2; border-radius: %3px; padding: %4px; "
                        "font-size: %5px;")
                        .arg(kit::css(kit::amber(50)), kit::css(kit::amber(200)))
                        .arg(kit::px(16, scale))
                        .arg(pad)
                        .arg(kit::px(14, scale)));
                column->addWidget(card);
            }
            // The trailing stretch keeps the cards at the top when they are shorter than the view.
            column->addStretch();
            scroll->setWidget(page);
            m_content = scroll;
            break;
        }
    }
    m_column->addWidget(m_content);
    // The side margins are applied straight away, so the new column is never laid out at full
    // width first.
    fitWidth();
}

void PlayerPlanPage::changeEvent(QEvent* event) {
    // Every text on the page comes from tr at build time, so a language change rebuilds the page
    // to translate it again.
    if (event->type() == QEvent::LanguageChange)
        rebuild();
    QWidget::changeEvent(event);
}

void PlayerPlanPage::resizeEvent(QResizeEvent* event) {
    QWidget::resizeEvent(event);
    // Only a change of scale needs new sizes and fonts; an ordinary resize only moves the side
    // margins.
    if (ScaleContext::of(this).scale != m_builtScale)
        rebuild();
    else
        fitWidth();
}

}  // namespace torvel

#include "moc_player_plan_page.cpp"
