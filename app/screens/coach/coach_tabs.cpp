/*
 * Builds the three content tabs of the coach dashboard from live store queries filtered to the
 * coach's uid. The home tab turns each snapshot into a statistic card's counts with
 * coach::countPlayers or countPlans, and once the counts are known a card opens a details dialog.
 * The players tab filters its snapshot by the search text and lets kit::LazyFill build cards on
 * demand through placeCard, reusing unchanged cards across snapshots. The library tab groups the
 * exercises by muscle key and rebuilds its tiles on every snapshot. Each tab re-lays out or
 * rebuilds on resize and on language change.
 */
#include "app/screens/coach/coach_tabs.h"

#include <QCheckBox>
#include <QEvent>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPainter>
#include <QPainterPath>
#include <QPushButton>
#include <QScrollArea>
#include <QScrollBar>
#include <QStackedWidget>
#include <QToolButton>
#include <QVBoxLayout>
#include <exception>

#include "app/models/document_keys.h"
#include "app/models/muscle_key.h"
#include "app/models/player_model.h"
#include "app/screens/coach/coach_icons.h"
#include "app/screens/coach/coach_routes.h"
#include "app/screens/coach/library_routes.h"
#include "app/services/refusal_text.h"
#include "app/utils/image_loader.h"
#include "app/utils/kit/colors.h"
#include "app/utils/kit/count_tile.h"
#include "app/utils/kit/lazy_fill.h"
#include "app/utils/kit/line_icons.h"
#include "app/utils/kit/metrics.h"
#include "app/utils/kit/round_picture.h"
#include "app/utils/kit/shown_label.h"
#include "app/utils/kit/state_page.h"
#include "app/utils/kit/styles.h"
#include "app/utils/kit/toggle_switch.h"
#include "app/utils/responsive_layout.h"
#include "app/utils/shown_text.h"
#include "app/utils/tappable_frame.h"
#include "platform/toolkit/clock.h"
#include "platform/toolkit/dialogs.h"
#include "platform/toolkit/localization.h"
#include "platform/toolkit/message_bar.h"
#include "platform/toolkit/navigator.h"

namespace torvel {

namespace toolkit = platform::toolkit;
namespace collections = models::collections;
using coach_icons::Glyph;

namespace {

// Every query of the tabs is narrowed to documents whose coachId equals the signed-in coach's uid.
cloud::Query coachDocuments(const char* collection, const QString& uid) {
    return cloud::Store::instance()
        .collection(collection)
        .where("coachId", cloud::Op::Equal, cloud::EncodableValue(uid.toStdString()));
}

// Adapts a glyph enum value to the callback that CountTile and StatePage call with a colour, a
// size and a device pixel ratio.
kit::CountTile::GlyphPainter painterFor(Glyph glyph) {
    return [glyph](const QColor& color, int size, qreal ratio) {
        return coach_icons::glyph(glyph, color, size, ratio);
    };
}

// widgetResizable makes the content follow the viewport's width. With the horizontal bar off, the
// content wraps instead of scrolling sideways.
QScrollArea* scrollAround(QWidget* parent, QWidget* content, const char* name) {
    auto* scroll = new QScrollArea(parent);
    scroll->setObjectName(QString::fromLatin1(name));
    scroll->setWidgetResizable(true);
    scroll->setFrameShape(QFrame::NoFrame);
    scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    scroll->setWidget(content);
    return scroll;
}

// Deleting a QLayoutItem does not delete its widget. The widgets stay children of their parent and
// can be placed again.
void clearGrid(QGridLayout* grid) {
    while (QLayoutItem* item = grid->takeAt(0))
        delete item;
}

// Placement is row by row. With 5 widgets and 2 columns, widget 4 goes to row 2, column 0.
void placeInGrid(QGridLayout* grid, const QList<QWidget*>& widgets, int columns) {
    clearGrid(grid);
    for (int i = 0; i < columns; ++i)
        grid->setColumnStretch(i, 1);
    for (int i = 0; i < widgets.size(); ++i)
        grid->addWidget(widgets[i], i / columns, i % columns);
}

QLabel* tabsBoldLabel(const QString& text, QWidget* parent, double pixels, double scale) {
    auto* label = new QLabel(text, parent);
    QFont font = label->font();
    font.setBold(true);
    font.setPixelSize(kit::px(pixels, scale));
    label->setFont(font);
    return label;
}

// A round avatar: the initial in white on `disc`, or a person glyph when there is no initial.
QPixmap avatarPicture(const QString& initial, const QColor& disc, int size, qreal ratio) {
    // The pixmap is allocated at device pixels and tagged with the ratio, so it draws sharp at the
    // logical size. For size 48, the person glyph is 32 and inset by 8 on each side.
    QPixmap picture(QSize(size, size) * ratio);
    picture.setDevicePixelRatio(ratio);
    picture.fill(Qt::transparent);
    QPainter painter(&picture);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(Qt::NoPen);
    painter.setBrush(disc);
    painter.drawEllipse(QRectF(0, 0, size, size));
    if (initial.isEmpty()) {
        const int glyphSize = size * 2 / 3;
        painter.drawPixmap((size - glyphSize) / 2, (size - glyphSize) / 2,
                           coach_icons::glyph(Glyph::Person, kit::white(), glyphSize, ratio));
    } else {
        QFont font = painter.font();
        font.setBold(true);
        font.setPixelSize(size / 2);
        painter.setFont(font);
        painter.setPen(kit::white());
        painter.drawText(QRectF(0, 0, size, size), Qt::AlignCenter, initial);
    }
    painter.end();
    return picture;
}

}  // namespace

// ---- home tab --------------------------------------------------------------------------------------------

CoachHomeTab::CoachHomeTab(const DashboardContext& context, QWidget* parent)
    : QWidget(parent), m_context(context) {
    // The tab's scale is read once here. Every pixel size and spacing below derives from it.
    setObjectName(QStringLiteral("homeTab"));
    m_scale = ScaleContext::of(this).scale;
    auto* outer = new QVBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    auto* content = new QWidget;
    content->setObjectName(QStringLiteral("homeContent"));
    kit::setPageBackground(content, m_context.look.background);
    outer->addWidget(scrollAround(this, content, "homeScroll"));
    auto* column = new QVBoxLayout(content);
    const int pad = kit::space(4, m_scale);
    column->setContentsMargins(pad, pad, pad, pad);
    column->setSpacing(kit::space(4, m_scale));

    auto* welcome = new QHBoxLayout;
    m_badge = new QLabel(content);
    m_badge->setObjectName(QStringLiteral("welcomeBadge"));
    // The gym's colours can be anything, dark text on a dark page included: what is drawn on the page takes
    // a shade that reads on it.
    const QColor page = m_context.look.background;
    // The badge's colour is the primary colour adjusted to stand out from the page background; 3.0
    // is the ratio passed to readableOn.
    const QColor primary = kit::readableOn(page, m_context.look.primary, 3.0);
    m_badge->setPixmap(kit::glyphOnDisc(
        primary, kit::px(56, m_scale), devicePixelRatioF(),
        [primary](int size, qreal ratio) { return coach_icons::glyph(Glyph::Fitness, primary, size, ratio); },
        0.1));
    welcome->addWidget(m_badge);
    auto* names = new QVBoxLayout;
    m_name = tabsBoldLabel(shortened(m_context.look.coachName), content, 20, m_scale);
    m_name->setObjectName(QStringLiteral("coachName"));
    m_name->setTextFormat(Qt::PlainText);
    kit::setTextColor(m_name, kit::readableOn(page, m_context.look.text));
    m_subtitle = new QLabel(content);
    m_subtitle->setObjectName(QStringLiteral("welcomeSubtitle"));
    m_subtitle->setWordWrap(true);
    kit::setTextColor(m_subtitle, kit::readableOn(page, m_context.look.subText));
    // AlignAbsolute makes AlignRight mean the physical right edge, so the leading side is chosen
    // explicitly from the layout direction.
    const Qt::Alignment leading = Qt::AlignAbsolute | Qt::AlignVCenter |
                                  (layoutDirection() == Qt::RightToLeft ? Qt::AlignRight : Qt::AlignLeft);
    m_name->setAlignment(leading);
    m_subtitle->setAlignment(leading);
    names->addWidget(m_name);
    names->addWidget(m_subtitle);
    welcome->addLayout(names, 1);
    column->addLayout(welcome);

    // The grid must already sit in the content's layout before the cards are added, because
    // tileParent reads the grid's parent widget.
    m_grid = new QGridLayout;
    m_grid->setSpacing(kit::space(3, m_scale));
    column->addLayout(m_grid);
    column->addStretch();

    // The players card always comes first, the plan cards only when the matching right is on, and
    // the library card last. This order is the order of the grid cells.
    addCard("playersCard", "stat_players", collections::kPlayers, static_cast<int>(Glyph::Group), true);
    if (m_context.look.canManageWorkouts)
        addCard("programsCard", "stat_courses", collections::kPrograms, static_cast<int>(Glyph::Assignment),
                false);
    if (m_context.look.canManageDiets)
        addCard("dietsCard", "stat_diets", collections::kDiets, static_cast<int>(Glyph::Menu), false);
    if (m_context.look.canManageSupplements)
        addCard("supplementsCard", "stat_supplements", collections::kSupplements,
                static_cast<int>(Glyph::Medication), false);
    addLibraryCard();
    retranslate();
    relayout();
}

QWidget* CoachHomeTab::tileParent() const {
    // The tiles are made where the grid places them: moving a styled widget to another parent styles it anew.
    return m_grid->parentWidget();
}

QColor CoachHomeTab::accent() const {
    // The cards stand on the gym's card colour, as the owner's do; glyphs and numbers take the gym's
    // primary colour in a shade that reads on it.
    return kit::readableOn(m_context.look.card, m_context.look.primary);
}

// Card objects are held by unique_ptr in m_statCards, so the raw pointer captured by the listeners
// stays valid when the vector grows.
void CoachHomeTab::addCard(const char* name, const char* titleKey, const char* collection, int glyph,
                           bool players) {
    auto card = std::make_unique<Card>();
    card->name = QString::fromLatin1(name);
    card->titleKey = QString::fromLatin1(titleKey);
    card->players = players;
    card->tile = new kit::CountTile(accent(), painterFor(static_cast<Glyph>(glyph)), tileParent());
    card->tile->setObjectName(card->name);
    card->tile->applyScale(m_scale);
    card->tile->setCardColor(m_context.look.card);
    Card* raw = card.get();
    // Before the first snapshot the counts are empty, so the tile shows "..." and has no tap.
    showCounts(*raw);
    // Only the fields a card's rule reads travel (a player's flag, a plan's start and days), not the
    // documents' names, days and meals; one live query keeps the card's three numbers of one moment.
    const std::vector<std::string> fields = players ? std::vector<std::string>{models::user_keys::kIsActive}
                                                    : std::vector<std::string>{"startDate", "duration"};
    // The registration is kept in the card, and the callbacks run with this tab as their context
    // object.
    card->listener =
        coachDocuments(collection, m_context.uid)
            .select(fields)
            .listen(
                this,
                [this, raw](const cloud::QuerySnapshot& snapshot) {
                    // The clock is read on each snapshot, so a plan that expires with no change in
                    // the store is only recounted at the next snapshot.
                    raw->counts = raw->players ? coach::countPlayers(snapshot.documents)
                                               : coach::countPlans(snapshot.documents, toolkit::Clock::now());
                    showCounts(*raw);
                },
                [this, raw](const cloud::CloudError&) {
                    // On a query error the counts go back to unknown: the tile shows "..." again
                    // and loses its tap.
                    raw->counts.reset();
                    showCounts(*raw);
                });
    m_cards << card->tile;
    m_statCards.push_back(std::move(card));
}

// The library card asks only for an aggregate count. The QPointer keeps a late callback from
// reaching a tile that has already been deleted.
void CoachHomeTab::addLibraryCard() {
    m_library = new kit::CountTile(accent(), painterFor(Glyph::Video), tileParent());
    m_library->setObjectName(QStringLiteral("libraryCard"));
    m_library->applyScale(m_scale);
    m_library->setCardColor(m_context.look.card);
    m_library->setValue(QStringLiteral("..."));
    QPointer<kit::CountTile> tile(m_library);
    m_libraryListener = coachDocuments(collections::kExercises, m_context.uid)
                            .listenCount(
                                this,
                                [tile](std::int64_t count) {
                                    if (tile)
                                        tile->setCount(count);
                                },
                                [tile](const cloud::CloudError&) {
                                    if (tile)
                                        tile->setValue(QStringLiteral("..."));
                                });
    m_cards << m_library;
}

// Counts unknown means a placeholder, sub-counts of zero and no tap. Counts known means the total
// and a tap that opens the details dialog.
void CoachHomeTab::showCounts(Card& card) {
    if (!card.tile)
        return;
    if (!card.counts) {
        card.tile->setValue(QStringLiteral("..."));
        showSplit(card);
        if (card.tile->isTappable())  // dropping the tap restyles the tile, which costs as much as making it
            card.tile->setOnTap({});
        return;
    }
    card.tile->setCount(card.counts->total);
    showSplit(card);
    Card* raw = &card;
    // The tap is set again on every update. Only its removal checks isTappable first, because of
    // the cost noted above.
    card.tile->setOnTap([this, raw] { showDetails(*raw); });
}

// Unknown counts show as zeros beside the translated sub-labels.
void CoachHomeTab::showSplit(Card& card) {
    // Players are active or frozen; plans still running or expired.
    const coach::SplitCount counts = card.counts.value_or(coach::SplitCount{});
    card.tile->setSplit(counts.first,
                        toolkit::tr(card.players ? QStringLiteral("label_active_person")
                                                 : QStringLiteral("status_active_green")),
                        counts.second,
                        toolkit::tr(card.players ? QStringLiteral("label_frozen_person")
                                                 : QStringLiteral("status_expired_red")));
}

// Found by the tile's object name, such as "playersCard". An unknown name and a card without
// counts both give nullopt.
std::optional<coach::SplitCount> CoachHomeTab::countsOf(const QString& cardName) const {
    for (const auto& card : m_statCards) {
        if (card->name == cardName)
            return card->counts;
    }
    return std::nullopt;
}

// Reached only from a card with counts. The dialog deletes itself when closed.
void CoachHomeTab::showDetails(const Card& card) {
    if (!card.counts)
        return;
    auto* dialog = new toolkit::OverlayDialog(this, m_scale);
    dialog->setObjectName(QStringLiteral("detailsDialog"));
    dialog->setAttribute(Qt::WA_DeleteOnClose);
    auto* title = tabsBoldLabel(
        toolkit::tr(QStringLiteral("details_dialog_title")) + QLatin1Char(' ') + toolkit::tr(card.titleKey),
        dialog, 20, m_scale);
    title->setObjectName(QStringLiteral("detailsTitle"));
    dialog->cardLayout()->addWidget(title);
    auto addRow = [&](const char* name, const QString& label, qint64 value, const QColor& color) {
        auto* row = new QHBoxLayout;
        auto* text = new QLabel(label, dialog);
        kit::setTextColor(text, color);
        auto* number = tabsBoldLabel(QString::number(value), dialog, 18, m_scale);
        number->setObjectName(QString::fromLatin1(name));
        kit::setTextColor(number, color);
        row->addWidget(text, 1);
        row->addWidget(number);
        dialog->cardLayout()->addLayout(row);
    };
    // The first row's label is the same for players and plans; only the second row's label depends
    // on the card's kind.
    addRow("firstCount", toolkit::tr(QStringLiteral("status_active_valid")), card.counts->first,
           kit::green(700));
    addRow("secondCount",
           toolkit::tr(card.players ? QStringLiteral("status_frozen") : QStringLiteral("status_expired")),
           card.counts->second, kit::red(700));
    auto* close = new QPushButton(kit::shownLabel(toolkit::tr(QStringLiteral("close"))), dialog);
    close->setObjectName(QStringLiteral("closeDetailsButton"));
    close->setStyleSheet(kit::textButtonStyle(m_context.look.primary, m_scale));
    connect(close, &QPushButton::clicked, dialog, &QDialog::accept);
    dialog->setButtons({close});
    dialog->open();
}

// Four cards per row on a tablet, otherwise two; called from the constructor and on each resize.
void CoachHomeTab::relayout() {
    const ScaleContext context = ScaleContext::of(this);
    placeInGrid(m_grid, QList<QWidget*>(m_cards.begin(), m_cards.end()), context.isTablet ? 4 : 2);
}

// The sub-labels are translated too, so showSplit runs again for every card.
void CoachHomeTab::retranslate() {
    m_subtitle->setText(toolkit::tr(QStringLiteral("coach_welcome_subtitle")));
    for (const auto& card : m_statCards) {
        if (card->tile) {
            card->tile->setLabel(toolkit::tr(card->titleKey));
            showSplit(*card);
        }
    }
    if (m_library)
        m_library->setLabel(toolkit::tr(QStringLiteral("nav_library")));
}

void CoachHomeTab::resizeEvent(QResizeEvent* event) {
    QWidget::resizeEvent(event);
    relayout();
}

// The null check skips retranslation while the labels do not exist yet.
void CoachHomeTab::changeEvent(QEvent* event) {
    if (event->type() == QEvent::LanguageChange && m_subtitle != nullptr)
        retranslate();
    QWidget::changeEvent(event);
}

// ---- players tab -----------------------------------------------------------------------------------------

CoachPlayersTab::CoachPlayersTab(const DashboardContext& context, QWidget* parent)
    : QWidget(parent), m_context(context) {
    setObjectName(QStringLiteral("playersTab"));
    m_scale = ScaleContext::of(this).scale;
    kit::setPageBackground(this, kit::white());
    auto* column = new QVBoxLayout(this);
    const int pad = kit::space(4, m_scale);
    column->setContentsMargins(pad, pad, pad, 0);
    m_search = new QLineEdit(this);
    m_search->setObjectName(QStringLiteral("searchField"));
    m_search->addAction(coach_icons::icon(Glyph::Search, kit::grey(600), 20), QLineEdit::LeadingPosition);
    m_search->setMinimumHeight(kit::px(44, m_scale));
    // The query is kept in lower case, as coach::matchesSearch expects. Setting it from here loops
    // back into setSearchQuery, which returns at its equality test.
    connect(m_search, &QLineEdit::textChanged, this, [this](const QString& text) {
        setSearchQuery(text.toLower());
        emit searchChanged(m_query);
    });
    column->addWidget(m_search);

    m_states = new QStackedWidget(this);
    m_loading = new kit::StatePage(kit::StatePage::Kind::Loading, m_states);
    m_loading->setObjectName(QStringLiteral("playersLoading"));
    m_empty = new kit::StatePage(kit::StatePage::Kind::Empty, m_states);
    m_empty->setObjectName(QStringLiteral("noPlayersState"));
    m_empty->setGlyph(painterFor(Glyph::Group));
    m_noMatch = new kit::StatePage(kit::StatePage::Kind::Empty, m_states);
    m_noMatch->setObjectName(QStringLiteral("noSearchResultsState"));
    m_noMatch->setGlyph(painterFor(Glyph::Search));
    m_listContent = new QWidget;
    m_listContent->setObjectName(QStringLiteral("playersList"));
    kit::setPageBackground(m_listContent, kit::white());
    auto* listColumn = new QVBoxLayout(m_listContent);
    listColumn->setContentsMargins(0, 0, 0, 0);
    m_grid = new QGridLayout;
    m_grid->setSpacing(kit::space(3, m_scale));
    listColumn->addLayout(m_grid);
    listColumn->addSpacing(kit::px(96, m_scale));  // room under the last card for the floating button
    listColumn->addStretch();
    m_listPage = scrollAround(m_states, m_listContent, "playersScroll");
    // LazyFill builds cards on demand by index through placeCard, so only the cards the view needs
    // are made.
    m_fill = new kit::LazyFill(
        m_listPage, [this](int index) { return placeCard(index); }, this);
    m_fill->setScale(m_scale);
    for (QWidget* page : {static_cast<QWidget*>(m_loading), static_cast<QWidget*>(m_empty),
                          static_cast<QWidget*>(m_noMatch), static_cast<QWidget*>(m_listPage)})
        m_states->addWidget(page);
    column->addWidget(m_states, 1);
    // The loading page stays until the first snapshot or error arrives.
    m_states->setCurrentWidget(m_loading);

    m_listener = cloud::Store::instance()
                     .collection(collections::kPlayers)
                     .where("coachId", cloud::Op::Equal, cloud::EncodableValue(m_context.uid.toStdString()))
                     .orderBy("joinedAt", true)
                     .listen(
                         this, [this](const cloud::QuerySnapshot& snapshot) { playersArrived(snapshot); },
                         [this](const cloud::CloudError& error) {
                             // An error counts as an arrival with no players, so the tab leaves
                             // its loading page and shows the empty state.
                             qWarning().noquote()
                                 << "Players query failed: " + QString::fromUtf8(error.what());
                             m_arrived = true;
                             m_players.clear();
                             showPlayers(true);
                         });
    retranslate();
}

// A query equal to the current one changes nothing. The field is rewritten only when its
// lower-cased text differs, so the user's own casing of the same query stays.
void CoachPlayersTab::setSearchQuery(const QString& query) {
    if (query == m_query)
        return;
    m_query = query;
    if (m_search->text().toLower() != query)
        m_search->setText(query);
    showPlayers(true);
}

// A new snapshot keeps the cards already built (startOver false), so the list holds its scroll
// position.
void CoachPlayersTab::playersArrived(const cloud::QuerySnapshot& snapshot) {
    m_arrived = true;
    m_players = snapshot.documents;
    showPlayers(false);
}

// The ids of the players that match the query, in the query's order.
QStringList CoachPlayersTab::shownPlayers() const {
    QStringList ids;
    ids.reserve(static_cast<int>(m_matches.size()));
    for (const std::size_t index : m_matches)
        ids << QString::fromStdString(m_players[index].id);
    return ids;
}

QWidget* CoachPlayersTab::cardOf(const QString& playerId) const {
    const auto found = m_cards.constFind(playerId);
    return found == m_cards.constEnd() ? nullptr : found->widget.data();
}

void CoachPlayersTab::dropCards(QHash<QString, Card>& cards) {
    for (auto& card : cards) {
        if (!card.widget)
            continue;
        // Out of the list at once; deleted once whatever signal it is sending has returned.
        card.widget->hide();
        // Detaching from the parent takes the card out of the grid and the scroll content
        // immediately, although the object lives until deleteLater runs.
        card.widget->setParent(nullptr);
        card.widget->deleteLater();
    }
    cards.clear();
}

// The current cards move to m_spare, where placeCard can take back any whose data has not changed.
// startOver drops them all first, so every card is built anew and the list scrolls to the top.
void CoachPlayersTab::showPlayers(bool startOver) {
    m_spare = std::move(m_cards);
    m_cards.clear();
    m_placed.clear();
    m_matches.clear();
    clearGrid(m_grid);
    // Read before the filler is reset or recounted, since it says how far the reader had got.
    const int builtBefore = startOver ? 0 : m_fill->built();
    if (startOver)
        dropCards(m_spare);
    for (std::size_t i = 0; i < m_players.size(); ++i) {
        if (coach::matchesSearch(m_players[i].data, m_query))
            m_matches.push_back(i);
    }
    const int count = static_cast<int>(m_matches.size());
    // No arrival yet shows loading, no players at all shows the empty page, players without a
    // match show the no-results page, and otherwise the list is shown.
    if (!m_arrived)
        m_states->setCurrentWidget(m_loading);
    else if (m_players.empty())
        m_states->setCurrentWidget(m_empty);
    else if (count == 0)
        m_states->setCurrentWidget(m_noMatch);
    else
        m_states->setCurrentWidget(m_listPage);

    if (startOver) {
        m_fill->reset(count);
        m_listPage->verticalScrollBar()->setValue(0);
    } else {
        // As many cards as were built stay built, so that the list keeps its place under the reader.
        // So do the unchanged cards just below them that new players pushed down.
        m_fill->setCount(count);
        // Worked example: with 10 cards built and a new player arriving first, the cards at
        // indexes 0–9 are placed. Placing then continues past 9 while the card at that index is an
        // unchanged spare, and stops at the first one that would be new.
        for (int i = 0; i < count; ++i) {
            const bool kept = m_spare.contains(
                QString::fromStdString(m_players[m_matches[static_cast<std::size_t>(i)]].id));
            if (i >= builtBefore && !kept)
                break;
            if (QWidget* card = placeCard(i))
                card->setVisible(true);
        }
    }
    // What is left in m_spare belongs to players that left the result or whose data changed; those
    // cards are deleted.
    dropCards(m_spare);
    // The list's height counts only the cards it now holds before more are built for the view.
    m_listContent->layout()->invalidate();
    m_listContent->layout()->activate();
    // After the layout has taken its new height, the filler is asked to build further cards beyond
    // those already placed.
    if (count > 0)
        m_fill->fillAhead();
}

// A card is built or reused only for an index inside the current matches. A card already placed
// for that player is returned unchanged.
QWidget* CoachPlayersTab::placeCard(int index) {
    if (index < 0 || index >= static_cast<int>(m_matches.size()))
        return nullptr;
    const cloud::DocumentSnapshot& player = m_players[m_matches[static_cast<std::size_t>(index)]];
    const QString id = QString::fromStdString(player.id);
    if (const auto placed = m_cards.constFind(id); placed != m_cards.constEnd())
        return placed->widget;  // placed already, ahead of the filler
    Card card;
    const auto spare = m_spare.find(id);
    // Reuse needs a live widget and data equal to the snapshot's. Any change in the stored fields
    // builds a new card.
    if (spare != m_spare.end() && spare->widget && spare->data == player.data) {
        card = std::move(*spare);  // unchanged: the same card serves
        m_spare.erase(spare);
    } else {
        card.widget = buildCard(player);
        card.data = player.data;
    }
    QWidget* widget = card.widget;
    m_cards.insert(id, std::move(card));
    m_placed << widget;
    const int perRow = columns();
    // The cell comes from the index, so with 2 columns index 5 lands in row 2, column 1.
    m_grid->addWidget(widget, index / perRow, index % perRow);
    return widget;
}

QWidget* CoachPlayersTab::buildCard(const cloud::DocumentSnapshot& player) {
    const cloud::EncodableValue& activeValue = player.get("isActive");
    // On a card, a missing or non-boolean isActive reads as active, whereas countPlayers counts it
    // in the second group.
    const bool active = !activeValue.is<bool>() || activeValue.as<bool>();
    // What players and other coaches typed shows as typed: plain text, cut to a length laid out at once.
    const QString name = shortened(coach::textField(player.data, "name"));
    const QString phone = shortened(coach::textField(player.data, "phone"));
    const QString photo = coach::textField(player.data, "profileUrl");
    std::optional<models::PlayerModel> record;
    try {
        // If the document cannot become a PlayerModel, record stays empty and the edit button and
        // tap below are not connected.
        record = models::PlayerModel::fromMap(player.data, QString::fromStdString(player.id));
    } catch (const std::exception&) {
        // The card still shows; its edit button and tap do nothing.
    }
    const QColor primary = m_context.look.primary;

    auto* card = new TappableFrame(m_listContent);
    card->setObjectName(QStringLiteral("playerCard"));
    card->setProperty("playerId", QString::fromStdString(player.id));
    card->setAttribute(Qt::WA_StyledBackground, true);
    card->setStyleSheet(kit::cardStyle(
        QStringLiteral("playerCard"),
        kit::CardLook{active ? kit::white() : kit::grey(200), kit::grey(300), 12, 1}, m_scale));
    auto* row = new QHBoxLayout(card);
    row->setContentsMargins(kit::space(3, m_scale), kit::space(3, m_scale), kit::space(3, m_scale),
                            kit::space(3, m_scale));

    const int avatarSize = kit::px(48, m_scale);
    auto* avatar = new QLabel(card);
    avatar->setObjectName(QStringLiteral("playerAvatar"));
    avatar->setFixedSize(avatarSize, avatarSize);
    avatar->setAlignment(Qt::AlignCenter);
    const QColor disc = active ? primary : kit::grey();
    const QString initial = coach::initialOf(name);
    avatar->setPixmap(avatarPicture(initial, disc, avatarSize, devicePixelRatioF()));
    // The initial avatar shows first. A loaded photo replaces it only if the label still exists
    // and the image is not null.
    if (!photo.isEmpty()) {
        QPointer<QLabel> view(avatar);
        loadImage(avatar, photo, [view, avatarSize](const QPixmap& picture) {
            if (!view || picture.isNull())
                return;
            view->setPixmap(kit::roundPicture(picture, avatarSize));
        });
    }
    row->addWidget(avatar);

    auto* texts = new QVBoxLayout;
    auto* nameLabel = new QLabel(name, card);
    nameLabel->setTextFormat(Qt::PlainText);
    nameLabel->setObjectName(QStringLiteral("playerName"));
    QFont nameFont = nameLabel->font();
    nameFont.setBold(true);
    nameFont.setStrikeOut(!active);
    nameLabel->setFont(nameFont);
    kit::setTextColor(nameLabel, active ? kit::black() : kit::grey(700));
    auto* second = new QLabel(active ? shortened(coach::textField(player.data, "goal"))
                                     : toolkit::tr(QStringLiteral("frozen_account")),
                              card);
    second->setObjectName(QStringLiteral("playerSecondLine"));
    second->setTextFormat(Qt::PlainText);
    kit::setTextColor(second, active ? kit::grey(700) : kit::red(700));
    auto* phoneRow = new QHBoxLayout;
    auto* phoneIcon = new QLabel(card);
    phoneIcon->setPixmap(
        coach_icons::glyph(Glyph::Phone, kit::grey(), kit::px(14, m_scale), devicePixelRatioF()));
    auto* phoneText = new QLabel(phone.isEmpty() ? toolkit::tr(QStringLiteral("no_phone")) : phone, card);
    phoneText->setObjectName(QStringLiteral("playerPhone"));
    phoneText->setTextFormat(Qt::PlainText);
    kit::setTextColor(phoneText, kit::grey(700));
    auto* phoneHolder = new QWidget(card);
    phoneHolder->setLayoutDirection(Qt::LeftToRight);  // numbers read left to right in both languages
    auto* phoneLayout = new QHBoxLayout(phoneHolder);
    phoneLayout->setContentsMargins(0, 0, 0, 0);
    // The row itself starts at the card's leading edge.
    if (layoutDirection() == Qt::RightToLeft)
        phoneLayout->addStretch();
    phoneLayout->addWidget(phoneIcon);
    phoneLayout->addWidget(phoneText);
    if (layoutDirection() != Qt::RightToLeft)
        phoneLayout->addStretch();
    phoneRow->addWidget(phoneHolder);
    // Arabic and Latin names alike start at the card's leading edge.
    const Qt::Alignment leading = Qt::AlignAbsolute | Qt::AlignVCenter |
                                  (layoutDirection() == Qt::RightToLeft ? Qt::AlignRight : Qt::AlignLeft);
    nameLabel->setAlignment(leading);
    second->setAlignment(leading);
    texts->addWidget(nameLabel);
    texts->addWidget(second);
    texts->addLayout(phoneRow);
    row->addLayout(texts, 1);

    auto* toggle = new kit::ToggleSwitch(card, m_scale);
    toggle->setObjectName(QStringLiteral("activeSwitch"));
    toggle->setChecked(active);
    const QString id = QString::fromStdString(player.id);
    // Each toggle writes to the store. The card changes only when the resulting snapshot brings
    // different data.
    connect(toggle, &QCheckBox::toggled, this, [this, id](bool on) { setActive(id, on); });
    row->addWidget(toggle);

    auto* edit = new QToolButton(card);
    edit->setObjectName(QStringLiteral("editPlayerButton"));
    edit->setAutoRaise(true);
    edit->setIcon(coach_icons::icon(Glyph::Edit, primary, kit::px(22, m_scale)));
    row->addWidget(edit);

    // The lambdas hold a copy of the model and a QPointer to the tab, so a tap after the tab is
    // gone pushes nothing.
    QPointer<CoachPlayersTab> self(this);
    const bool workouts = m_context.look.canManageWorkouts;
    const bool diets = m_context.look.canManageDiets;
    const bool supplements = m_context.look.canManageSupplements;
    // Pages opened from a card wear the same bar colour as the coach's home.
    const QColor bar = coach::homeBarColor(m_context.look);
    if (record) {
        const models::PlayerModel model = *record;
        connect(edit, &QToolButton::clicked, this, [self, model, bar] {
            if (auto* navigator = self ? toolkit::Navigator::of(self) : nullptr)
                navigator->push(playerFormPage(&model, bar));
        });
        card->setOnTap([self, model, workouts, diets, supplements, bar] {
            if (auto* navigator = self ? toolkit::Navigator::of(self) : nullptr)
                navigator->push(playerProfilePage(model, false, workouts, diets, supplements, bar));
        });
    }
    return card;
}

// Only the isActive field is updated. On success, nothing is changed locally; the live listener's
// next snapshot rebuilds the card.
QCoro::Task<> CoachPlayersTab::setActive(QString id, bool active) {
    QPointer<CoachPlayersTab> self(this);
    try {
        const cloud::DocumentReference player =
            cloud::Store::instance().collection(collections::kPlayers).doc(id.toStdString());
        cloud::EncodableMap fields{{cloud::EncodableValue("isActive"), cloud::EncodableValue(active)}};
        co_await player.update(std::move(fields));
    } catch (const std::exception& error) {
        // The tab may have been deleted while the update was awaited; in that case nothing more is
        // touched.
        if (!self)
            co_return;
        toolkit::MessageBar::show(
            this, toolkit::MessageKind::Error,
            toolkit::tr(QStringLiteral("freeze_failed"), {{QStringLiteral("error"), refusalText(error)}}));
        // The card is built again, so that its switch goes back to what the store holds.
        if (auto found = m_cards.find(id); found != m_cards.end())
            found->data.clear();
        showPlayers(false);
    }
}

// Two columns of player cards on a tablet, otherwise one.
int CoachPlayersTab::columns() const {
    return ScaleContext::of(this).isTablet ? 2 : 1;
}

// Only the cards already placed are laid out again; the filler adds the rest as the view needs
// them.
void CoachPlayersTab::relayout() {
    placeInGrid(m_grid, m_placed, columns());
}

void CoachPlayersTab::retranslate() {
    m_search->setPlaceholderText(toolkit::tr(QStringLiteral("search_player_hint")));
    m_empty->setText(toolkit::tr(QStringLiteral("no_players_call_to_action")));
    m_noMatch->setText(toolkit::tr(QStringLiteral("no_search_results")));
}

void CoachPlayersTab::resizeEvent(QResizeEvent* event) {
    QWidget::resizeEvent(event);
    const double scale = ScaleContext::of(this).scale;
    // A new scale means new pixel sizes everywhere, so the cards are rebuilt from the start; a
    // plain resize only re-lays out.
    if (scale != m_scale) {
        // The cards are made again at the window's new scale.
        m_scale = scale;
        m_search->setMinimumHeight(kit::px(44, m_scale));
        m_grid->setSpacing(kit::space(3, m_scale));
        m_fill->setScale(m_scale);
        showPlayers(true);
        return;
    }
    relayout();
}

void CoachPlayersTab::changeEvent(QEvent* event) {
    if (event->type() == QEvent::LanguageChange && m_search != nullptr) {
        retranslate();
        showPlayers(true);  // the cards' texts and direction
    }
    QWidget::changeEvent(event);
}

// ---- library tab -----------------------------------------------------------------------------------------

CoachLibraryTab::CoachLibraryTab(const DashboardContext& context, QWidget* parent)
    : QWidget(parent), m_context(context) {
    setObjectName(QStringLiteral("libraryTab"));
    m_scale = ScaleContext::of(this).scale;
    auto* outer = new QVBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    m_states = new QStackedWidget(this);
    m_loading = new kit::StatePage(kit::StatePage::Kind::Loading, m_states);
    m_loading->setObjectName(QStringLiteral("libraryLoading"));
    m_empty = new kit::StatePage(kit::StatePage::Kind::Empty, m_states);
    m_empty->setObjectName(QStringLiteral("libraryEmptyState"));
    m_empty->setGlyph(painterFor(Glyph::Video));
    m_content = new QWidget;
    m_content->setObjectName(QStringLiteral("libraryContent"));
    kit::setPageBackground(m_content, kit::white());
    m_column = new QVBoxLayout(m_content);
    const int pad = kit::space(4, m_scale);
    m_column->setContentsMargins(pad, pad, pad, pad);
    m_column->setSpacing(kit::space(4, m_scale));
    m_states->addWidget(m_loading);
    m_states->addWidget(m_empty);
    m_states->addWidget(scrollAround(m_states, m_content, "libraryScroll"));
    outer->addWidget(m_states);
    m_states->setCurrentWidget(m_loading);
    // The listener is kept in m_listener; each snapshot replaces the counts and rebuilds the whole
    // tab.
    m_listener =
        coachDocuments(collections::kExercises, m_context.uid)
            .listen(this, [this](const cloud::QuerySnapshot& snapshot) { exercisesArrived(snapshot); });
    m_empty->setText(toolkit::tr(QStringLiteral("library_empty")));
}

// The total and the muscle table both come from the same snapshot, so the header count and the
// tiles agree.
void CoachLibraryTab::exercisesArrived(const cloud::QuerySnapshot& snapshot) {
    m_arrived = true;
    m_total = static_cast<int>(snapshot.size());
    m_table = coach::muscleTable(snapshot.documents);
    rebuild();
}

void CoachLibraryTab::rebuild() {
    if (!m_arrived) {
        m_states->setCurrentWidget(m_loading);
        return;
    }
    if (m_total == 0) {
        // Index 1 is the empty page and index 2 the scroll page, following the order of addWidget
        // in the constructor.
        m_states->setCurrentIndex(1);
        return;
    }
    m_tiles.clear();
    // The old header, section title and grid are taken out of the column. A nested layout's items
    // are removed first, and each widget item's widget is deleted.
    while (QLayoutItem* item = m_column->takeAt(0)) {
        if (item->layout() != nullptr)
            clearGrid(static_cast<QGridLayout*>(item->layout()));
        delete item->widget();
        delete item;
    }
    // White text reads on the gym's colour at 4.5:1: a light primary takes its darker shade.
    const QColor primary = kit::readableUnderWhite(m_context.look.primary);

    auto* header = new TappableFrame(m_content);
    header->setObjectName(QStringLiteral("allExercisesCard"));
    header->setAttribute(Qt::WA_StyledBackground, true);
    header->setStyleSheet(kit::cardStyle(QStringLiteral("allExercisesCard"),
                                         kit::CardLook{primary, kit::transparent(), 16, 0}, m_scale));
    auto* headerRow = new QHBoxLayout(header);
    const int pad = kit::space(5, m_scale);
    headerRow->setContentsMargins(pad, pad, pad, pad);
    auto* headerTexts = new QVBoxLayout;
    auto* headerTitle =
        tabsBoldLabel(toolkit::tr(QStringLiteral("all_exercises_title")), header, 20, m_scale);
    kit::setTextColor(headerTitle, kit::white());
    auto* headerCount =
        new QLabel(toolkit::trCount(QStringLiteral("exercises_available_count"), m_total), header);
    headerCount->setObjectName(QStringLiteral("exerciseTotal"));
    kit::setTextColor(headerCount, kit::white());
    headerTexts->addWidget(headerTitle);
    headerTexts->addWidget(headerCount);
    headerRow->addLayout(headerTexts, 1);
    auto* apps = new QLabel(header);
    apps->setPixmap(coach_icons::glyph(Glyph::Apps, kit::white(), kit::px(36, m_scale), devicePixelRatioF()));
    headerRow->addWidget(apps);
    // The header opens the list with no muscle key, meaning all exercises, under a fixed title.
    header->setOnTap([this] { openList(std::nullopt, QStringLiteral("كل التمارين")); });
    m_column->addWidget(header);

    auto* section = tabsBoldLabel(toolkit::tr(QStringLiteral("available_sections")), m_content, 16, m_scale);
    section->setObjectName(QStringLiteral("sectionsTitle"));
    kit::setTextColor(section, kit::grey(800));
    m_column->addWidget(section);

    m_grid = new QGridLayout;
    m_grid->setSpacing(kit::space(3, m_scale));
    for (const auto& [key, count] : m_table) {
        auto* tile = new TappableFrame(m_content);
        tile->setObjectName(QStringLiteral("muscleTile"));
        tile->setProperty("muscleKey", key);
        tile->setAttribute(Qt::WA_StyledBackground, true);
        tile->setStyleSheet(kit::cardStyle(QStringLiteral("muscleTile"),
                                           kit::CardLook{kit::white(), kit::grey(300), 16, 1}, m_scale));
        // The maximum width matches the 160 used by relayout to count columns, so the tiles do not
        // grow past their grid cells.
        tile->setMaximumWidth(kit::px(160, m_scale));
        auto* column = new QVBoxLayout(tile);
        auto* icon = new QLabel(tile);
        icon->setPixmap(kit::glyphOnDisc(
            primary, kit::px(48, m_scale), devicePixelRatioF(),
            [primary](int size, qreal ratio) {
                return coach_icons::glyph(Glyph::Fitness, primary, size, ratio);
            },
            0.1));
        icon->setAlignment(Qt::AlignCenter);
        const QString label = models::muscleLabel(key);
        auto* name = tabsBoldLabel(label, tile, 14, m_scale);
        name->setObjectName(QStringLiteral("muscleLabel"));
        name->setAlignment(Qt::AlignCenter);
        auto* number = new QLabel(toolkit::trCount(QStringLiteral("label_exercises_count"), count), tile);
        number->setObjectName(QStringLiteral("muscleCount"));
        number->setAlignment(Qt::AlignCenter);
        kit::setTextColor(number, kit::grey(600));
        column->addWidget(icon);
        column->addWidget(name);
        column->addWidget(number);
        const QString muscle = key;
        // A tile opens the list filtered by its muscle key, titled with that muscle's label.
        tile->setOnTap([this, muscle, label] { openList(muscle, label); });
        m_tiles << tile;
    }
    m_column->addLayout(m_grid);
    m_column->addSpacing(kit::px(96, m_scale));
    m_column->addStretch();
    m_states->setCurrentIndex(2);
    relayout();
}

void CoachLibraryTab::relayout() {
    // The grid exists only once a snapshot with exercises has been shown.
    if (m_grid == nullptr)
        return;
    // Columns are the usable width divided by a tile plus its gap. For example, 360 usable pixels
    // with 160 + 12 per tile gives 2 columns; a narrow page still gets one.
    const int width = std::max(1, m_content->width() - kit::space(8, m_scale));
    const int columns = std::max(1, width / (kit::px(160, m_scale) + kit::space(3, m_scale)));
    placeInGrid(m_grid, m_tiles, columns);
}

void CoachLibraryTab::openList(const std::optional<QString>& muscleKey, const QString& title) {
    // Without a navigator above the tab, the tap opens nothing.
    if (auto* navigator = toolkit::Navigator::of(this))
        navigator->push(exerciseListPage(muscleKey, title));
}

void CoachLibraryTab::resizeEvent(QResizeEvent* event) {
    QWidget::resizeEvent(event);
    relayout();
}

void CoachLibraryTab::changeEvent(QEvent* event) {
    if (event->type() == QEvent::LanguageChange && m_empty != nullptr) {
        m_empty->setText(toolkit::tr(QStringLiteral("library_empty")));
        // The translated texts are set while the tiles are built, so a language change rebuilds
        // them instead of relabelling.
        rebuild();
    }
    QWidget::changeEvent(event);
}

}  // namespace torvel

#include "moc_coach_tabs.cpp"
