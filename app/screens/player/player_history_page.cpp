/*
 * Implements the archive page that the player's histories share. A live query on one collection,
 * filtered by player id and ordered by start date, stores each result. Every event that changes
 * what should show triggers a full rebuild of the body: a result, a query error, a language change
 * or a change of scale. Rebuild shows one of four states: the error text, a spinner until the
 * first result arrives, the empty state, or a scroll list. In the list, LazyFill calls buildCard
 * only for cards near the view, and buildCard wraps the page's CardBuilder. historyLists decides
 * which plans are listed, and historyDates formats a card's dates.
 */
#include "app/screens/player/player_history_page.h"

#include <QDebug>
#include <QEvent>
#include <QLabel>
#include <QScrollArea>
#include <QVBoxLayout>

#include "app/models/iso_date.h"
#include "app/screens/player/player_rules.h"
#include "app/utils/app_bar.h"
#include "app/utils/date_text.h"
#include "app/utils/kit/colors.h"
#include "app/utils/kit/lazy_fill.h"
#include "app/utils/kit/metrics.h"
#include "app/utils/kit/styles.h"
#include "app/utils/responsive_layout.h"
#include "app/utils/spinner.h"
#include "platform/toolkit/clock.h"
#include "platform/toolkit/localization.h"

namespace torvel::player {

namespace toolkit = platform::toolkit;

// With `listsInactive`, an explicit boolean `isActive` of false lists the plan whatever its dates.
// A missing or non-boolean `isActive` falls through to the date rule.
bool historyLists(const EncodableMap& plan, bool listsInactive, const QDateTime& now) {
    if (listsInactive) {
        auto active = plan.find(EncodableValue(std::string("isActive")));
        if (active != plan.end() && active->second.is<bool>() && !active->second.as<bool>())
            return true;
    }
    const auto start = models::parseIsoText(textOf(plan, "startDate"));
    if (!start)
        return false;
    // Only an integer `duration` replaces the 30-day default. A text or floating value leaves it
    // at 30.
    qint64 duration = 30;
    auto stored = plan.find(EncodableValue(std::string("duration")));
    if (stored != plan.end() && stored->second.is<std::int64_t>())
        duration = stored->second.as<std::int64_t>();
    return planIsFinished(*start, duration, now);
}

// The end is the start plus whole days counted in seconds (30 days is 2,592,000 s). Both ends are
// cut to calendar dates before dateText formats them.
QString historyDates(const QDateTime& start, qint64 durationDays, Qt::LayoutDirection direction) {
    return periodBetween(dateText(start.date()), dateText(start.addSecs(durationDays * 86400).date()),
                         direction);
}

HistoryPage::HistoryPage(QString playerId, Look look, CardBuilder card, QWidget* parent)
    : QWidget(parent), m_playerId(std::move(playerId)), m_look(look), m_card(std::move(card)) {
    setObjectName(QString::fromLatin1(m_look.objectName));
    kit::setPageBackground(this, kit::grey(50));
    auto* outer = new QVBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    outer->setSpacing(0);
    // A white bar with the title in near-black.
    m_appBar = new AppBar(toolkit::tr(QString::fromLatin1(m_look.titleKey)), kit::white(), true, this);
    m_appBar->setInk(kit::grey(900));
    outer->addWidget(m_appBar);
    m_column = new QVBoxLayout();
    outer->addLayout(m_column, 1);
    const std::string player = m_playerId.toStdString();
    // The listener is held in m_query with this page as its context. An error keeps the last
    // documents but sets m_failed, and the next result clears it again.
    m_query = cloud::Store::instance()
                  .collection(m_look.collection)
                  .where("playerId", cloud::Op::Equal, player)
                  .orderBy("startDate", true)
                  .listen(
                      this, [this](const cloud::QuerySnapshot& snapshot) { onResult(snapshot); },
                      [this](const cloud::CloudError& error) {
                          qDebug().noquote() << "Error: " + QString::fromUtf8(error.what());
                          m_failed = true;
                          rebuild();
                      });
    // The first rebuild runs before any result, so m_loaded is still false and the spinner shows.
    rebuild();
}

void HistoryPage::onResult(const cloud::QuerySnapshot& snapshot) {
    m_loaded = true;
    m_failed = false;
    m_documents = snapshot.documents;
    rebuild();
}

void HistoryPage::rebuild() {
    // The old content is hidden and unparented so it leaves the layout and the screen at once. Its
    // destruction is left to the event loop through deleteLater.
    if (m_content) {
        m_column->removeWidget(m_content);
        m_content->hide();
        m_content->setParent(nullptr);
        m_content->deleteLater();
    }
    // These pointers belong to the content just discarded. They are cleared so buildCard and
    // builtCount never reach the old list.
    m_scroll = nullptr;
    m_listColumn = nullptr;
    m_fill = nullptr;
    m_toBuild.clear();
    // The scale in force is kept so resizeEvent can tell a real scale change from an ordinary
    // resize.
    const double scale = ScaleContext::of(this).scale;
    m_builtScale = scale;
    m_appBar->setTitle(toolkit::tr(QString::fromLatin1(m_look.titleKey)));
    m_appBar->applyScale(scale);
    m_listed.clear();
    // The finished test uses the clock at each rebuild. A plan that ends while the page is open is
    // listed only at the next rebuild.
    for (const auto& document : m_documents)
        if (historyLists(document.data, m_look.listsInactive, toolkit::Clock::now()))
            m_listed << QString::fromStdString(document.id);

    auto* holder = new QWidget(this);
    auto* centred = new QVBoxLayout(holder);
    // Failure wins over loading, and loading wins over empty. An error before the first result
    // shows the error text, not the spinner.
    if (m_failed || !m_loaded || m_listed.isEmpty()) {
        centred->addStretch();
        if (m_failed) {
            auto* text = new QLabel(toolkit::tr(QStringLiteral("loading_error")), holder);
            text->setObjectName(QStringLiteral("historyError"));
            text->setStyleSheet(QStringLiteral("color: %1;").arg(kit::css(kit::red(700))));
            centred->addWidget(text, 0, Qt::AlignCenter);
        } else if (!m_loaded) {
            centred->addWidget(new Spinner(kit::blue(700), kit::px(36, scale), holder), 0, Qt::AlignCenter);
        } else {
            auto* icon = new QLabel(holder);
            icon->setObjectName(QStringLiteral("historyEmptyIcon"));
            icon->setPixmap(app_icons::glyph(m_look.emptyGlyph, kit::grey(400), kit::px(80, scale), 2.0));
            centred->addWidget(icon, 0, Qt::AlignCenter);
            auto* text = new QLabel(toolkit::tr(QString::fromLatin1(m_look.emptyKey)), holder);
            text->setObjectName(QStringLiteral("historyEmpty"));
            text->setStyleSheet(QStringLiteral("color: %1; font-size: %2px;")
                                    .arg(kit::css(kit::grey(600)))
                                    .arg(kit::px(16, scale)));
            centred->addWidget(text, 0, Qt::AlignCenter);
        }
        centred->addStretch();
        m_content = holder;
    } else {
        // The centred holder is only for the three message states, so in the list branch it is
        // deleted straight away.
        delete holder;
        auto* scroll = new QScrollArea(this);
        scroll->setWidgetResizable(true);
        scroll->setFrameShape(QFrame::NoFrame);
        auto* list = new QWidget(scroll);
        list->setObjectName(QStringLiteral("historyList"));
        auto* column = new QVBoxLayout(list);
        const int pad = kit::px(16, scale);
        column->setContentsMargins(pad, pad, pad, pad);
        column->setSpacing(kit::px(12, scale));
        // The closing stretch keeps the cards packed at the top. buildCard inserts each new card
        // just before it.
        column->addStretch();
        scroll->setWidget(list);
        m_content = scroll;
        m_scroll = scroll;
        m_listColumn = column;
        // m_toBuild points into m_documents in query order. The pointers stay valid until the next
        // result replaces that vector, and the rebuild that follows refills them.
        for (const auto& document : m_documents)
            if (m_listed.contains(QString::fromStdString(document.id)))
                m_toBuild.push_back(&document);
        // LazyFill is reset with the number of listed plans and asks buildCard for indices in that
        // range as the view needs them.
        m_fill = new kit::LazyFill(
            scroll, [this](int index) { return buildCard(index); }, scroll);
        m_fill->setScale(scale);
        m_fill->reset(int(m_toBuild.size()));
    }
    m_column->addWidget(m_content);
    // The fill runs only after the scroll area is in the layout, so the viewport it measures has a
    // size.
    if (m_fill)
        m_fill->fillAhead();
}

QWidget* HistoryPage::buildCard(int index) {
    const double scale = ScaleContext::of(this).scale;
    QWidget* list = m_scroll->widget();
    const cloud::DocumentSnapshot& document = *m_toBuild[std::size_t(index)];
    // A plan whose record the builder cannot read gets no card, and nullptr is passed back to
    // LazyFill.
    QWidget* card = m_card(document, scale, list);
    if (!card)
        return nullptr;
    card->setObjectName(QStringLiteral("historyCard"));
    card->setAttribute(Qt::WA_StyledBackground);
    // The frame rule is appended, not substituted, so styles that the card builder set on the card
    // are kept.
    card->setStyleSheet(
        card->styleSheet() +
        QStringLiteral("#historyCard { background: %1; border-radius: %2px; border: 1px solid %3; }")
            .arg(kit::css(kit::white()))
            .arg(kit::px(16, scale))
            .arg(kit::css(kit::grey(200))));
    m_listColumn->insertWidget(m_listColumn->count() - 1, card);  // before the closing stretch
    return card;
}

int HistoryPage::builtCount() const {
    return m_fill ? m_fill->built() : 0;
}

void HistoryPage::changeEvent(QEvent* event) {
    if (event->type() == QEvent::LanguageChange)
        rebuild();
    QWidget::changeEvent(event);
}

void HistoryPage::resizeEvent(QResizeEvent* event) {
    QWidget::resizeEvent(event);
    // Any change of scale rebuilds everything at the new size. A plain resize only builds the
    // extra cards that now fit.
    if (ScaleContext::of(this).scale != m_builtScale)
        rebuild();
    else if (m_fill)
        m_fill->fillAhead();  // a taller window shows more
}

}  // namespace torvel::player

#include "moc_player_history_page.cpp"
