/*
 * A coach's exercise library: it loads the signed-in user's exercise documents page by page, or by
 * name prefix while searching, and for a muscle list keeps only that muscle's exercises. Each
 * exercise is shown as a card in one or two columns, with actions to play its video, edit it,
 * delete it or add a new one. fetchExercises appends to m_loaded and advances m_lastDocument,
 * m_hasMore, m_isLoading and m_failed. startOver clears that state and bumps m_generation, which
 * makes any fetch still in flight drop its results. maybeFetchMore is fired by scrolling, range
 * changes, resizes and each finished page. rebuildCards recreates every card from m_loaded, and
 * showState picks the list or the empty-state page.
 */
#include "app/screens/training/exercises_list_screen.h"

#include <QEvent>
#include <QGridLayout>
#include <QLabel>
#include <QLineEdit>
#include <QMouseEvent>
#include <QPointer>
#include <QPushButton>
#include <QResizeEvent>
#include <QScrollArea>
#include <QScrollBar>
#include <QStackedWidget>
#include <QToolButton>
#include <QVBoxLayout>
#include <algorithm>

#include "app/screens/training/add_exercise_screen.h"
#include "app/screens/training/exercise_library.h"
#include "app/screens/training/exercise_rules.h"
#include "app/screens/training/training_widgets.h"
#include "app/utils/app_bar.h"
#include "app/utils/opener_bar.h"
#include "app/utils/app_icons.h"
#include "app/utils/kit/colors.h"
#include "app/utils/kit/lazy_fill.h"
#include "app/utils/kit/line_icons.h"
#include "app/utils/kit/metrics.h"
#include "app/utils/kit/state_page.h"
#include "app/utils/kit/styles.h"
#include "app/utils/responsive_layout.h"
#include "app/utils/shared_callbacks.h"
#include "app/utils/shown_text.h"
#include "platform/plugins/cloud_auth/client/auth.h"
#include "platform/toolkit/dialogs.h"
#include "platform/toolkit/localization.h"
#include "platform/toolkit/message_bar.h"
#include "platform/toolkit/navigator.h"

namespace torvel::training {

namespace toolkit = platform::toolkit;

namespace {

// A missing or null field gives nullopt, while a field that holds something other than text gives
// an empty string. tileMuscleKey therefore counts a non-text targetMuscle under "", not under
// "other".
std::optional<QString> optionalListText(const cloud::EncodableMap& map, const char* key) {
    const auto found = map.find(cloud::EncodableValue(key));
    if (found == map.end() || found->second.isNull())
        return std::nullopt;
    if (const auto* text = found->second.getIf<std::string>())
        return QString::fromStdString(*text);
    return QString();
}

// Both the missing case and the non-text case collapse to an empty string here.
QString textOf(const cloud::EncodableMap& map, const char* key) {
    return optionalListText(map, key).value_or(QString());
}

class TapCard : public QFrame {
  public:
    std::function<void()> onTap;
    using QFrame::QFrame;

  protected:
    // The tap fires only when the left button is released inside the card, so dragging off the
    // card cancels it. If no onTap is set, nothing happens.
    void mouseReleaseEvent(QMouseEvent* event) override {
        if (event->button() == Qt::LeftButton && rect().contains(event->position().toPoint()) && onTap)
            onTap();
        QFrame::mouseReleaseEvent(event);
    }
};

}  // namespace

ExercisesListScreen::ExercisesListScreen(std::optional<QString> targetMuscle, QString title, QWidget* parent)
    : QWidget(parent), m_targetMuscle(std::move(targetMuscle)), m_title(std::move(title)) {
    setObjectName(QStringLiteral("exercisesListScreen"));
    const auto user = cloud::Auth::instance().currentUser();
    m_coachId = user ? user->uid : QString();
    const auto context = ScaleContext::of(this);
    m_scale = context.scale;
    // The column count and scale are taken once here and re-evaluated in resizeEvent.
    m_twoColumns = context.isTablet;
    kit::setPageBackground(this, kit::grey(100));
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    m_bar = new AppBar(m_title, openerBarColor(kit::blue(700)), true, this);
    m_bar->applyScale(m_scale);
    layout->addWidget(m_bar);
    m_search = new QLineEdit(this);
    m_search->setObjectName(QStringLiteral("librarySearchField"));
    m_search->setMinimumHeight(kit::px(42, m_scale));
    m_search->addAction(app_icons::icon(app_icons::Glyph::Search, kit::grey(700), kit::px(20, m_scale)),
                        QLineEdit::LeadingPosition);
    auto* searchBox = new QWidget(this);
    auto* searchRow = new QHBoxLayout(searchBox);
    const int pad = kit::space(4, m_scale);
    searchRow->setContentsMargins(pad, kit::space(3, m_scale), pad, kit::space(2, m_scale));
    searchRow->addWidget(m_search);
    layout->addWidget(searchBox);
    // Each keystroke restarts the single-shot timer, so the search runs kSearchDelayMs after the
    // last change rather than on every character.
    m_searchTimer.setSingleShot(true);
    m_searchTimer.setInterval(kSearchDelayMs);
    connect(&m_searchTimer, &QTimer::timeout, this, [this] { searchNow(); });
    connect(m_search, &QLineEdit::textChanged, this, [this] { m_searchTimer.start(); });
    m_pages = new QStackedWidget(this);
    layout->addWidget(m_pages, 1);
    m_state = new kit::StatePage(kit::StatePage::Kind::Empty, m_pages);
    m_state->setObjectName(QStringLiteral("libraryState"));
    m_pages->addWidget(m_state);
    m_scroll = new QScrollArea(m_pages);
    m_scroll->setObjectName(QStringLiteral("libraryList"));
    m_scroll->setWidgetResizable(true);
    m_scroll->setFrameShape(QFrame::NoFrame);
    // Created without a parent: setWidget below hands it to the scroll area.
    m_cards = new QWidget;
    m_grid = new QGridLayout(m_cards);
    // The tall bottom margin leaves room below the last card, where the floating add button sits.
    m_grid->setContentsMargins(pad, 0, pad, kit::px(88, m_scale));
    m_grid->setSpacing(kit::space(3, m_scale));
    m_scroll->setWidget(m_cards);
    m_pages->addWidget(m_scroll);
    // A scroll near the end asks for the next page (and retries a failed one); so does a list too short to
    // scroll, whenever its extent changes.
    connect(m_scroll->verticalScrollBar(), &QScrollBar::valueChanged, this, [this] { maybeFetchMore(true); });
    connect(m_scroll->verticalScrollBar(), &QScrollBar::rangeChanged, this,
            [this] { maybeFetchMore(false); });
    auto* add = new QPushButton(this);
    add->setObjectName(QStringLiteral("addExerciseFab"));
    add->setFixedSize(kit::px(56, m_scale), kit::px(56, m_scale));
    add->setStyleSheet(kit::filledButtonStyle(kit::blue(700), m_scale));
    const int addIcon = kit::px(28, m_scale);
    add->setIcon(app_icons::icon(app_icons::Glyph::Add, kit::white(), addIcon));
    add->setIconSize(QSize(addIcon, addIcon));
    // With no id, the editor opens empty and creates a new exercise.
    connect(add, &QPushButton::clicked, this, [this] { openEditor(std::nullopt, {}); });
    m_addButton = add;
    retranslate();
    // The first page starts loading as soon as the screen exists. The task is not awaited.
    fetchExercises();
}

QStringList ExercisesListScreen::shownIds() const {
    QStringList ids;
    for (const auto& exercise : m_loaded)
        ids << QString::fromStdString(exercise.id);
    return ids;
}

void ExercisesListScreen::maybeFetchMore(bool byScroll) {
    // After a failure, only a real scroll retries. Range changes, resizes and the after-page timer
    // do not, so a failing load is not repeated on its own.
    if (m_isLoading || !m_hasMore || (m_failed && !byScroll))
        return;
    // Nothing loads while the empty-state page is shown or the screen is hidden.
    if (m_pages->currentWidget() != m_scroll || !isVisible())
        return;
    if (kit::nearContentEnd(m_scroll, kNextPageMargin))
        fetchExercises();
}

QCoro::Task<> ExercisesListScreen::fetchExercises() {
    // At most one fetch runs at a time, and none runs once the library has ended.
    if (m_isLoading || !m_hasMore)
        co_return;
    // The screen may be deleted or restarted while a query is awaited. The pointer and the
    // generation snapshot detect both cases after each co_await.
    QPointer<ExercisesListScreen> self(this);
    const int generation = m_generation;
    const QString search = m_searchQuery;
    m_isLoading = true;
    // With m_isLoading set, showState switches to the list page even while it is still empty.
    showState();
    auto base = cloud::Store::instance()
                    .collection("exercises")
                    .where("coachId", cloud::Op::Equal, cloud::EncodableValue(m_coachId.toStdString()));
    QList<cloud::DocumentSnapshot> found;
    std::optional<cloud::DocumentSnapshot> last = m_lastDocument;
    bool more = true;
    try {
        if (!search.isEmpty()) {
            const std::string from = search.toStdString();
            // A prefix range on the name: U+F8FF sorts after ordinary characters, so "Sq" matches
            // "Squat" but not "squat". This branch reads everything at once and does not apply the
            // muscle filter.
            const std::string to = (search + QChar(0xF8FF)).toStdString();
            const auto query = base.orderBy("name")
                                   .startAt(cloud::EncodableList{cloud::EncodableValue(from)})
                                   .endAt(cloud::EncodableList{cloud::EncodableValue(to)});
            const cloud::QuerySnapshot result = co_await query.get();
            for (const auto& document : result.documents)
                found << document;
            more = false;
        } else {
            // Pages of the coach's exercises in the store's order; a muscle list keeps what its tile counts
            // and reads on until it has something to show or the library ends.
            while (more && found.isEmpty()) {
                auto query = base.limit(kPageSize);
                if (last)
                    query = query.startAfterDocument(*last);
                const cloud::QuerySnapshot page = co_await query.get();
                // startOver has already reset m_isLoading for the new list, so an outdated read
                // just stops here without touching any state.
                if (!self || generation != m_generation)
                    co_return;
                // The cursor advances even when none of the page's documents match the muscle, so
                // the next read moves on past them.
                if (!page.empty())
                    last = page.documents.back();
                // A short page marks the end. A full page keeps `more` set even when it happens to
                // be the last one, which costs one extra empty read later.
                more = page.size() == static_cast<std::size_t>(kPageSize);
                for (const auto& document : page.documents) {
                    if (!m_targetMuscle ||
                        tileMuscleKey(optionalListText(document.data, "targetMuscle")) == *m_targetMuscle)
                        found << document;
                }
                // The whole library list takes one page per call. Only a muscle list keeps
                // reading.
                if (!m_targetMuscle)
                    break;
            }
        }
    } catch (const std::exception& error) {
        qDebug() << "Error fetching exercises: " << error.what();
        // A failure in an outdated fetch is ignored. On a current one, m_loaded is left as it was
        // and only the failure is recorded.
        if (self && generation == m_generation) {
            m_isLoading = false;
            m_failed = true;  // tried again on the next scroll near the end, or a refresh
            showState();
        }
        co_return;
    }
    // A search or a refresh meanwhile: these documents belong to the list it replaced.
    if (!self || generation != m_generation)
        co_return;
    // The cursor, the documents and the flags are committed together, and only for the current
    // generation.
    m_lastDocument = last;
    m_loaded << found;
    m_hasMore = more;
    m_isLoading = false;
    m_failed = false;
    rebuildCards();
    showState();
    // A page that leaves the list too short to scroll is followed by the next one.
    QTimer::singleShot(0, this, [this] { maybeFetchMore(false); });
}

// Bumping the generation makes fetches still in flight drop their results. Clearing m_isLoading
// lets a new fetch start at once, without waiting for the old one.
void ExercisesListScreen::startOver() {
    ++m_generation;
    m_loaded.clear();
    m_lastDocument.reset();
    m_hasMore = true;
    m_isLoading = false;
    m_failed = false;
    rebuildCards();
}

// Runs on the timer's timeout and starts a fresh list for the current field text.
void ExercisesListScreen::searchNow() {
    m_searchTimer.stop();
    m_searchQuery = m_search->text();
    startOver();
    fetchExercises();
}

QCoro::Task<> ExercisesListScreen::refresh() {
    // Only the query used for loading is cleared; the search field keeps its text.
    m_searchQuery.clear();
    startOver();
    co_await fetchExercises();
}

QCoro::Task<> ExercisesListScreen::deleteExercise(QString exerciseId, QString videoUrl) {
    QPointer<ExercisesListScreen> self(this);
    const QString title = toolkit::tr(QStringLiteral("dialog_delete_title"));
    const QString question = toolkit::tr(QStringLiteral("dialog_delete_exercise_confirm"));
    const QString yes = toolkit::tr(QStringLiteral("tooltip_delete"));
    const QString no = toolkit::tr(QStringLiteral("btn_cancel"));
    // The dialog texts and the scale are read before the await, because the screen may be gone
    // afterwards.
    const double scale = m_scale;
    const bool confirmed =
        co_await toolkit::confirm(this, title, question, yes, no, scale, toolkit::ConfirmTone::Destructive);
    if (!self || !confirmed)
        co_return;
    const std::string id = exerciseId.toStdString();
    // The card is removed before the store is asked to delete, so the list updates at once.
    m_loaded.removeIf([&](const cloud::DocumentSnapshot& document) { return document.id == id; });
    rebuildCards();
    showState();
    // The namespace qualifier calls the free function from exercise_library, not this member of
    // the same name.
    const ExerciseDeletion result = co_await training::deleteExercise(exerciseId, videoUrl);
    if (!self)
        co_return;
    if (!result.error.isEmpty()) {
        toolkit::MessageBar::show(
            this, toolkit::MessageKind::Error,
            toolkit::tr(QStringLiteral("err_delete_exercise"), {{QStringLiteral("error"), result.error}}));
        // If the document survived, a reload brings its card back. If only the video failed, the
        // card stays removed and just the error is shown.
        if (!result.documentDeleted)
            refresh();
        co_return;
    }
    toolkit::MessageBar::show(this, toolkit::MessageKind::Success,
                              toolkit::tr(QStringLiteral("msg_delete_success")));
}

void ExercisesListScreen::openEditor(std::optional<QString> exerciseId, cloud::EncodableMap data) {
    auto* editor = exerciseId ? new AddExerciseScreen(*exerciseId, data) : new AddExerciseScreen();
    QPointer<ExercisesListScreen> self(this);
    // The list reloads whenever the editor is destroyed, whether or not anything was saved. The
    // pointer guards against the list being gone by then.
    connect(editor, &QObject::destroyed, this, [self] {
        if (self)
            self->refresh();
    });
    toolkit::Navigator::of(this)->push(editor);
}

QWidget* ExercisesListScreen::buildCard(const cloud::DocumentSnapshot& exercise) {
    const QString id = QString::fromStdString(exercise.id);
    // Missing or non-text fields become empty strings, so a card can show an empty name.
    const QString name = textOf(exercise.data, "name");
    const QString video = textOf(exercise.data, "videoUrl");
    const QString notes = textOf(exercise.data, "notes");
    auto* card = new TapCard(m_cards);
    card->setObjectName(QStringLiteral("exerciseCard_") + id);
    card->setCursor(Qt::PointingHandCursor);
    card->setStyleSheet(kit::cardStyle(card->objectName(), m_scale));
    // The video link is captured when the card is built, and an exercise without one gets a
    // warning instead.
    card->onTap = [this, video, name] {
        if (video.isEmpty())
            toolkit::MessageBar::show(this, toolkit::MessageKind::Warning,
                                      toolkit::tr(QStringLiteral("msg_no_video_available")));
        else
            openExerciseVideo(this, video, name);
    };
    auto* row = new QHBoxLayout(card);
    const int pad = kit::space(3, m_scale);
    row->setContentsMargins(pad, pad, pad, pad);
    auto* badge = new QLabel(card);
    badge->setObjectName(QStringLiteral("videoBadge"));
    badge->setAlignment(Qt::AlignCenter);
    badge->setFixedSize(kit::px(44, m_scale), kit::px(44, m_scale));
    const int badgeGlyph = kit::px(20, m_scale);
    // The badge shows whether a video exists: a blue plus on a light blue circle without one, a
    // red play glyph on a light red circle with one.
    badge->setPixmap(video.isEmpty() ? app_icons::glyph(app_icons::Glyph::Add, kit::blue(), badgeGlyph, 2.0)
                                     : kit::lineGlyph(kit::LineGlyph::Play, kit::red(), badgeGlyph, 2.0));
    badge->setStyleSheet(QStringLiteral("background: %1; border-radius: %2px; border: none;")
                             .arg(kit::css(video.isEmpty() ? kit::blue(50) : kit::red(50)))
                             .arg(kit::px(22, m_scale)));
    row->addWidget(badge);
    auto* texts = new QVBoxLayout;
    auto* title = new QLabel(name, card);
    QFont bold = title->font();
    bold.setBold(true);
    bold.setPixelSize(kit::px(16, m_scale));
    title->setFont(bold);
    title->setStyleSheet(QStringLiteral("border: none;"));
    alignReadingStart(title);
    texts->addWidget(title);
    // The muscle is labelled through libraryMuscleLabel, so only exact keys and "neck" are
    // translated.
    auto* muscle = new QLabel(toolkit::tr(QStringLiteral("label_muscle_prefix")) + QLatin1Char(' ') +
                                  isolated(libraryMuscleLabel(textOf(exercise.data, "targetMuscle"))),
                              card);
    muscle->setObjectName(QStringLiteral("muscleLine"));
    muscle->setStyleSheet(QStringLiteral("border: none;"));
    kit::setTextColor(muscle, kit::grey(700));
    texts->addWidget(muscle);
    if (!notes.isEmpty()) {
        auto* note = new QLabel(card);
        note->setStyleSheet(QStringLiteral("border: none;"));
        kit::setTextColor(note, kit::grey(600));
        note->setText(
            note->fontMetrics().elidedText(notes.simplified(), Qt::ElideRight, kit::px(260, m_scale)));
        texts->addWidget(note);
    }
    row->addLayout(texts, 1);
    auto* edit = new QToolButton(card);
    edit->setObjectName(QStringLiteral("editExerciseButton"));
    const int toolIcon = kit::px(20, m_scale);
    edit->setIcon(app_icons::icon(app_icons::Glyph::Edit, kit::orange(800), toolIcon));
    edit->setIconSize(QSize(toolIcon, toolIcon));
    edit->setToolTip(toolkit::tr(QStringLiteral("tooltip_edit")));
    edit->setAccessibleName(edit->toolTip());
    edit->setStyleSheet(QStringLiteral("border: none;"));
    // A copy of the data is captured, so the editor opens with this build's snapshot of the
    // document.
    const cloud::EncodableMap data = exercise.data;
    connect(edit, &QToolButton::clicked, this, [this, id, data] { openEditor(id, data); });
    row->addWidget(edit);
    auto* remove = new QToolButton(card);
    remove->setObjectName(QStringLiteral("deleteExerciseButton"));
    remove->setIcon(app_icons::icon(app_icons::Glyph::Delete, kit::red(700), toolIcon));
    remove->setIconSize(QSize(toolIcon, toolIcon));
    remove->setToolTip(toolkit::tr(QStringLiteral("tooltip_delete")));
    remove->setAccessibleName(remove->toolTip());
    remove->setStyleSheet(QStringLiteral("border: none;"));
    connect(remove, &QToolButton::clicked, this, [this, id, video] { deleteExercise(id, video); });
    row->addWidget(remove);
    return card;
}

void ExercisesListScreen::rebuildCards() {
    // Each old card is hidden and unparented before deleteLater, so it vanishes immediately
    // instead of lingering until the event loop deletes it.
    while (auto* item = m_grid->takeAt(0)) {
        if (auto* widget = item->widget()) {
            widget->hide();
            widget->setParent(nullptr);
            widget->deleteLater();
        }
        delete item;
    }
    const int columns = m_twoColumns ? 2 : 1;
    int cell = 0;
    for (const auto& exercise : m_loaded) {
        // Cards fill rows left to right. For example, with 2 columns the fifth card (cell 4) goes
        // to row 2, column 0.
        m_grid->addWidget(buildCard(exercise), cell / columns, cell % columns);
        ++cell;
    }
    if (m_hasMore) {
        auto* ring = buildBusySpinner(m_cards, m_scale);
        ring->setObjectName(QStringLiteral("libraryMoreRing"));
        // The row index is cards divided by columns, rounded up, so the spinner goes on the first
        // row after the cards and spans every column. With 5 cards and 2 columns, (5+1)/2 = 3.
        m_grid->addWidget(ring, (cell + columns - 1) / columns, 0, 1, columns, Qt::AlignCenter);
    }
    // A stretch on the row after the content pushes the cards to the top when there are few of
    // them.
    m_grid->setRowStretch(m_grid->rowCount(), 1);
}

void ExercisesListScreen::showState() {
    // The list page shows whenever there are cards or a load is running. An empty list that failed
    // or finished falls through to the empty-state page.
    if (!m_loaded.isEmpty() || m_isLoading) {
        m_pages->setCurrentWidget(m_scroll);
        return;
    }
    m_state->setGlyph({});
    // The message depends on the view: a search with no hits, the whole library being empty, or a
    // muscle list with nothing in it.
    QString key = QStringLiteral("msg_no_exercises_section");
    if (!m_searchQuery.isEmpty())
        key = QStringLiteral("msg_no_search_results");
    else if (!m_targetMuscle)
        key = QStringLiteral("msg_library_empty");
    m_state->setText(toolkit::tr(key));
    // Outside a search the empty page offers a refresh. In a search the action is cleared, since a
    // refresh would drop the query.
    if (m_searchQuery.isEmpty())
        m_state->setAction(toolkit::tr(QStringLiteral("btn_refresh")), [this] { refresh(); });
    else
        m_state->setAction(QString(), {});
    m_pages->setCurrentWidget(m_state);
}

void ExercisesListScreen::retranslate() {
    // The title was given by the opener and is set as passed, without translation.
    m_bar->setTitle(m_title);
    m_search->setPlaceholderText(toolkit::tr(QStringLiteral("hint_search_exercise_name")));
    m_addButton->setToolTip(toolkit::tr(QStringLiteral("title_add_exercise")));
    m_addButton->setAccessibleName(m_addButton->toolTip());
    // Cards are rebuilt because their muscle prefix and tooltips come from translations.
    rebuildCards();
    showState();
}

void ExercisesListScreen::changeEvent(QEvent* event) {
    if (event->type() == QEvent::LanguageChange && m_bar != nullptr)
        retranslate();
    if (event->type() == QEvent::LayoutDirectionChange && m_addButton != nullptr)
        resizeEvent(nullptr);
    QWidget::changeEvent(event);
}

void ExercisesListScreen::resizeEvent(QResizeEvent* event) {
    // The call from changeEvent passes no event, so the base handler is skipped.
    if (event != nullptr)
        QWidget::resizeEvent(event);
    // The add button stays at the list's reading-end corner.
    const int margin = kit::space(4, m_scale);
    // In right-to-left layouts the reading end is the left side, so the button sits at the left
    // margin.
    const int x = layoutDirection() == Qt::RightToLeft ? margin : width() - m_addButton->width() - margin;
    m_addButton->move(x, height() - m_addButton->height() - margin);
    m_addButton->raise();
    const auto context = ScaleContext::forWidth(width());
    // Cards are rebuilt only when the column mode changes or the scale moves by more than 0.01, so
    // ordinary resizes do not recreate them.
    if (context.isTablet != m_twoColumns || qAbs(context.scale - m_scale) > 0.01) {
        m_twoColumns = context.isTablet;
        m_scale = context.scale;
        m_bar->applyScale(m_scale);
        m_state->applyScale(m_scale);
        rebuildCards();
    }
    // A taller view may leave the list short of its end.
    QTimer::singleShot(0, this, [this] { maybeFetchMore(false); });
}

}  // namespace torvel::training

#include "moc_exercises_list_screen.cpp"
