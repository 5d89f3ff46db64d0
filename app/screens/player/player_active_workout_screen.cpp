/*
 * Shows one training day of a program while the player trains, from a live query on the day
 * document whose dayIndex equals the day number. onDay turns that document's exercises list into
 * records, groups them by position and calls rebuild, which is the one path that draws the cards.
 * A tick writes or deletes timestamps in the document's completionTimes map and changes no local
 * state, so its effect appears only when the listener delivers the next snapshot to onDay. Coach
 * availability, help requests and video lookups are coroutines that keep a QPointer to the screen
 * and check it after each wait, because the screen can close meanwhile.
 */
#include "app/screens/player/player_active_workout_screen.h"

#include <QDebug>
#include <QEvent>
#include <QGuiApplication>
#include <QHBoxLayout>
#include <QLabel>
#include <QPointer>
#include <QPushButton>
#include <QScrollArea>
#include <QVBoxLayout>

#include "app/models/record_error.h"
#include "app/screens/common/video_player_screen.h"
#include "app/services/push_envelope.h"
#include "app/utils/app_bar.h"
#include "app/utils/kit/colors.h"
#include "app/utils/kit/icon_text_button.h"
#include "app/utils/kit/line_icons.h"
#include "app/utils/kit/metrics.h"
#include "app/utils/kit/offline_sign.h"
#include "app/utils/kit/scroll_page.h"
#include "app/utils/kit/shown_label.h"
#include "app/utils/kit/styles.h"
#include "app/utils/responsive_layout.h"
#include "platform/plugins/cloud_auth/client/auth.h"
#include "platform/toolkit/clock.h"
#include "platform/toolkit/dialogs.h"
#include "platform/toolkit/localization.h"
#include "platform/toolkit/message_bar.h"
#include "platform/toolkit/navigator.h"

namespace torvel {

namespace toolkit = platform::toolkit;
using platform::engine::EncodableList;
using platform::engine::Timestamp;

namespace {

// Looks the key up in the app's translations after reading it as Latin-1.
QString workoutText(const char* key) {
    return toolkit::tr(QString::fromLatin1(key));
}

// The player's document found by the signed-in account's e-mail, or none.
QCoro::Task<std::optional<cloud::DocumentSnapshot>> findSignedInPlayer() {
    const auto& user = cloud::Auth::instance().currentUser();
    // With no signed-in account there is nothing to look up, so no query is made.
    if (!user)
        co_return std::nullopt;
    const std::string email = user->email.toStdString();
    // Matches on the exact e-mail text; if several player documents share it, the one the query
    // returns first is used.
    auto query =
        cloud::Store::instance().collection("players").where("email", cloud::Op::Equal, email).limit(1);
    const cloud::QuerySnapshot players = co_await query.get();
    if (players.empty())
        co_return std::nullopt;
    co_return players.documents.front();
}

// gymId is copied from the player's tenantId field, and the timestamp is filled in by the server
// when the write lands, not by the device clock.
cloud::EncodableMap helpRequestDocument(const cloud::DocumentSnapshot& player, const QString& playerName,
                                        const QString& exerciseName) {
    auto key = [](const char* name) { return cloud::EncodableValue(std::string(name)); };
    return {{key("gymId"), player::textOf(player.data, "tenantId").toStdString()},
            {key("coachId"), player::textOf(player.data, "coachId").toStdString()},
            {key("playerId"), player.id},
            {key("playerName"), playerName.toStdString()},
            {key("exerciseName"), exerciseName.toStdString()},
            {key("status"), std::string("pending")},
            {key("timestamp"), cloud::FieldValue::serverTimestamp()}};
}

}  // namespace

// Builds the fixed frame first (title bar, offline sign, empty label, scroll page) and only then
// starts the live query, whose callbacks fill that frame.
PlayerActiveWorkoutScreen::PlayerActiveWorkoutScreen(QString programId, int dayNumber, QString dayTitle,
                                                     QWidget* parent)
    : QWidget(parent),
      m_programId(std::move(programId)),
      m_dayNumber(dayNumber),
      m_dayTitle(std::move(dayTitle)) {
    setObjectName(QStringLiteral("playerActiveWorkoutScreen"));
    kit::setPageBackground(this, kit::grey(100));
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    // A white title bar with the day's title in near-black.
    m_appBar = new AppBar(player::shownText(m_dayTitle), kit::white(), true, this);
    m_appBar->setInk(kit::grey(900));
    column->addWidget(m_appBar);
    // The ticks made here are saves: whether they wait for the server shows where they are made.
    column->addWidget(new kit::OfflineSign(this));
    // Hidden until a snapshot arrives with no day document; it takes the same stretch as the
    // scroll page.
    m_empty = new QLabel(this);
    m_empty->setObjectName(QStringLiteral("noExercisesFound"));
    m_empty->setAlignment(Qt::AlignCenter);
    m_empty->setVisible(false);
    column->addWidget(m_empty, 1);
    // One column of exercises, at most the kit's form width on wide windows, centred.
    const kit::ScrollPage page = kit::makeScrollPage(this, QStringLiteral("exerciseHolder"),
                                                     QStringLiteral("exerciseGroups"), kit::grey(100));
    kit::capContentWidth(page, kit::kFormWidth);
    m_list = page.content;
    m_listColumn = new QVBoxLayout(m_list);
    column->addWidget(page.scroll, 1);

    // dayIndex is compared as a 64-bit integer, so day 3 matches a stored 3; limit 1 keeps a
    // single document even if several share the index.
    auto day = cloud::Store::instance()
                   .collection("programs/" + m_programId.toStdString() + "/daily_workouts")
                   .where("dayIndex", cloud::Op::Equal, std::int64_t(m_dayNumber))
                   .limit(1);
    // The registration lives in m_dayQuery with this screen as context. A failed query is shown as
    // an empty day: onDay receives an empty snapshot, clears everything and shows the empty label.
    m_dayQuery = day.listen(
        this, [this](const cloud::QuerySnapshot& snapshot) { onDay(snapshot); },
        [this](const cloud::CloudError& error) {
            qDebug().noquote() << "Active workout query failed: " + QString::fromUtf8(error.what());
            onDay(cloud::QuerySnapshot{});
        });
    // Started without waiting; m_acceptsHelp stays false, with no help buttons, until this
    // coroutine sets it and redraws.
    checkCoachAvailability();
}

// Each snapshot replaces the exercises, ticks and path completely, so a document that has
// disappeared leaves nothing behind and toggleGroup then refuses to write.
void PlayerActiveWorkoutScreen::onDay(const cloud::QuerySnapshot& snapshot) {
    m_loaded = true;
    m_exercises.clear();
    m_completions.clear();
    m_dayPath.clear();
    if (!snapshot.empty()) {
        const auto& day = snapshot.documents.front();
        m_dayPath = day.path;
        const auto& list = day.get("exercises");
        // A missing or non-list exercises field gives a day with no cards, yet the empty label
        // stays hidden because the snapshot itself was not empty.
        if (list.is<EncodableList>()) {
            for (const auto& entry : list.as<EncodableList>()) {
                // An entry that is not a map is read as an empty map, and one that fromMap rejects
                // becomes a default exercise, so every stored entry keeps its position; the
                // completion keys depend on those positions.
                try {
                    m_exercises << models::WorkoutExercise::fromMap(entry.is<player::EncodableMap>()
                                                                        ? entry.as<player::EncodableMap>()
                                                                        : player::EncodableMap{});
                } catch (const models::RecordError& error) {
                    qDebug().noquote() << "Unreadable exercise entry: " + QString::fromUtf8(error.what());
                    m_exercises << models::WorkoutExercise();
                }
            }
        }
        // Only a map counts; any other value leaves every group unticked.
        const auto& times = day.get("completionTimes");
        if (times.is<player::EncodableMap>())
            m_completions = times.as<player::EncodableMap>();
    }
    m_empty->setVisible(snapshot.empty());
    // Each group is a list of positions into m_exercises, not of copies.
    m_groups = player::groupExercises(m_exercises);
    rebuild();
}

// A group counts as done only when every one of its exercises has a Timestamp under its key that
// tickCounts still accepts at the current clock; one missing, non-timestamp or expired entry
// leaves the whole group undone.
bool PlayerActiveWorkoutScreen::groupDone(const QList<int>& group) const {
    for (int position : group) {
        const QString key = player::completionKey(m_exercises.at(position).exerciseId, position);
        auto it = m_completions.find(cloud::EncodableValue(key.toStdString()));
        if (it == m_completions.end() || !it->second.is<Timestamp>() ||
            !player::tickCounts(it->second.as<Timestamp>(), toolkit::Clock::now()))
            return false;
    }
    return true;
}

void PlayerActiveWorkoutScreen::toggleGroup(int index) {
    // Does nothing for an index outside the groups or before a day document has been loaded.
    if (index < 0 || index >= m_groups.size() || m_dayPath.empty())
        return;
    const auto group = m_groups.at(index);
    // The whole group flips together: when all its ticks count, every key is deleted; otherwise
    // every key gets the current time, including the ones that were already ticked.
    const bool done = groupDone(group);
    cloud::EncodableMap fields;
    for (int position : group) {
        const QString key = player::completionKey(m_exercises.at(position).exerciseId, position);
        const auto now = toolkit::Clock::now();
        // The dotted name updates a single entry of completionTimes without rewriting the rest of
        // the map. The time is stored as seconds plus nanoseconds taken from the milliseconds, so
        // 250 ms becomes 250000000.
        fields[cloud::EncodableValue("completionTimes." + key.toStdString())] =
            done ? cloud::FieldValue::deleteField()
                 : cloud::EncodableValue(Timestamp{now.toSecsSinceEpoch(), int(now.time().msec()) * 1000000});
    }
    auto day = cloud::Store::instance().doc(m_dayPath);
    // An immediately called coroutine takes the reference and the fields by value, so the write
    // does not depend on the screen staying open; a failure is only logged.
    [](cloud::DocumentReference target, cloud::EncodableMap update) -> QCoro::Task<> {
        try {
            co_await target.update(std::move(update));
        } catch (const std::exception& error) {
            qDebug().noquote() << "Tick update failed: " + QString::fromUtf8(error.what());
        }
    }(day, std::move(fields));
}

void PlayerActiveWorkoutScreen::rebuild() {
    // Removes every card and the trailing stretch; the stretch item has no widget, so deleting its
    // widget does nothing. The tick connections go away with their cards.
    while (auto* item = m_listColumn->takeAt(0)) {
        delete item->widget();
        delete item;
    }
    // The text is set here rather than in the constructor, so a language change, which also calls
    // rebuild, translates it again.
    m_empty->setText(workoutText("no_exercises_found"));
    const double scale = ScaleContext::of(this).scale;
    for (int i = 0; i < m_groups.size(); ++i) {
        auto* card = buildGroupCard(m_groups.at(i), groupDone(m_groups.at(i)), scale);
        // The tick is found by its object name and bound to index i; these indexes hold until the
        // next rebuild, which replaces every card.
        auto* tick = card->findChild<QPushButton*>(QStringLiteral("groupTick"));
        connect(tick, &QPushButton::clicked, this, [this, i] { toggleGroup(i); });
        m_listColumn->addWidget(card);
    }
    m_listColumn->addStretch();
    // Margins and spacing are applied again on each rebuild so they follow the current scale.
    m_listColumn->setContentsMargins(kit::px(16, scale), kit::px(16, scale), kit::px(16, scale),
                                     kit::px(16, scale));
    m_listColumn->setSpacing(kit::px(12, scale));
}

QWidget* PlayerActiveWorkoutScreen::buildGroupCard(const QList<int>& group, bool done, double scale) {
    auto* card = new QFrame(m_list);
    card->setObjectName(QStringLiteral("exerciseGroupCard"));
    // A done group gets a light green background with a green border, while an open one is white
    // with no border.
    card->setProperty("done", done);
    card->setStyleSheet(
        QStringLiteral("#exerciseGroupCard { background: %1; border: %2; border-radius: %3px; }")
            .arg(
                kit::css(done ? kit::green(50) : kit::white()),
                done ? QStringLiteral("1px solid %1").arg(kit::css(kit::green(500))) : QStringLiteral("none"))
            .arg(kit::px(16, scale)));
    auto* row = new QHBoxLayout(card);
    auto* column = new QVBoxLayout();
    row->addLayout(column, 1);
    // The type shown for the group is taken from its first exercise.
    const QString groupType = m_exercises.at(group.front()).type;
    // The chip uses one colour at three strengths: faint for the background, full for the text and
    // half for the border.
    auto chipStyle = [scale](const QColor& color) {
        return QStringLiteral(
                   "background: %1; color: %2; border: 1px solid %3; border-radius: %4px; padding: %5px;")
            .arg(kit::css(color, 0.1), kit::css(color), kit::css(color, 0.5))
            .arg(kit::px(8, scale))
            .arg(kit::px(4, scale));
    };
    // A group of several exercises shows a single chip for the group's type, while a lone exercise
    // shows its own chip only when showsTypeChip allows it.
    if (group.size() > 1) {
        auto* chip =
            new QLabel(QStringLiteral("≣ ") + toolkit::tr(QStringLiteral("type_") + groupType), card);
        chip->setObjectName(QStringLiteral("groupTypeChip"));
        chip->setStyleSheet(chipStyle(player::setTypeColor(groupType)));
        column->addWidget(chip, 0, Qt::AlignLeading);
    }
    for (int k = 0; k < group.size(); ++k) {
        const auto& exercise = m_exercises.at(group.at(k));
        if (group.size() == 1 && player::showsTypeChip(exercise.type)) {
            auto* chip = new QLabel(toolkit::tr(QStringLiteral("type_") + exercise.type), card);
            chip->setObjectName(QStringLiteral("exerciseTypeChip"));
            chip->setStyleSheet(chipStyle(player::setTypeColor(exercise.type)));
            column->addWidget(chip, 0, Qt::AlignLeading);
        }
        auto* line = new QHBoxLayout();
        // The name is placed in the page's direction and shown as plain text, so markup in stored
        // names is never rendered.
        auto* name = new QLabel(player::inPageDirection(player::shownText(exercise.exerciseName),
                                                        QGuiApplication::layoutDirection()),
                                card);
        name->setObjectName(QStringLiteral("exerciseName"));
        name->setTextFormat(Qt::PlainText);
        name->setWordWrap(true);
        name->setStyleSheet(QStringLiteral("color: %1; font-weight: bold; font-size: %2px;")
                                .arg(kit::css(done ? kit::green(900) : kit::grey(900)))
                                .arg(kit::px(16, scale)));
        line->addWidget(name, 1);
        const int iconSize = kit::px(16, scale);
        auto* video = new kit::IconTextButton(kit::shownLabel(workoutText("video_btn")), card);
        video->setObjectName(QStringLiteral("videoButton"));
        video->setStyleSheet(kit::tonalButtonStyle(kit::blue(700), scale));
        video->setTextColor(kit::blue(700));
        video->setIcon(kit::lineGlyphIcon(kit::LineGlyph::Play, kit::blue(700), iconSize));
        video->setIconSize(QSize(iconSize, iconSize));
        // Copied out so the lambdas keep plain values and not a reference into m_exercises, which
        // onDay clears.
        const QString id = exercise.exerciseId;
        const QString exerciseName = exercise.exerciseName;
        connect(video, &QPushButton::clicked, this,
                [this, id, exerciseName] { playExerciseVideo(id, exerciseName); });
        line->addWidget(video);
        // Help buttons appear only after checkCoachAvailability has found the coach accepting
        // requests.
        if (m_acceptsHelp) {
            auto* help = new kit::IconTextButton(kit::shownLabel(workoutText("help_btn")), card);
            help->setObjectName(QStringLiteral("helpButton"));
            help->setStyleSheet(kit::tonalButtonStyle(kit::orange(800), scale));
            help->setTextColor(kit::orange(800));
            help->setIcon(kit::lineGlyphIcon(kit::LineGlyph::Hand, kit::orange(800), iconSize));
            help->setIconSize(QSize(iconSize, iconSize));
            connect(help, &QPushButton::clicked, this, [this, exerciseName] { requestHelp(exerciseName); });
            line->addWidget(help);
        }
        column->addLayout(line);
        // Shows the number of sets and then the reps: for reps 12, 10 and 8 it reads "3 <sets
        // word>  |  12 - 10 - 8".
        auto* info =
            new QLabel(QStringLiteral("%1 %2  |  %3")
                           .arg(exercise.repsPerSet.size())
                           .arg(workoutText("sets_count"),
                                player::isolatedText(exercise.repsPerSet.join(QStringLiteral(" - ")))),
                       card);
        info->setObjectName(QStringLiteral("exerciseInfo"));
        info->setTextFormat(Qt::PlainText);
        info->setStyleSheet(chipStyle(kit::blueGrey(700)));
        column->addWidget(info, 0, Qt::AlignLeading);
        if (!exercise.notes.isEmpty()) {
            auto* notes =
                new kit::GlyphLabel(kit::LineGlyph::Note, player::isolatedText(exercise.notes), card);
            notes->label()->setObjectName(QStringLiteral("exerciseNotes"));
            notes->setColor(kit::grey(800));
            column->addWidget(notes);
        }
        // Dividers go only between exercises, never after the last one.
        if (k + 1 < group.size()) {
            auto* divider = new QFrame(card);
            divider->setFrameShape(QFrame::HLine);
            column->addWidget(divider);
        }
    }
    auto* tick = new QPushButton(card);
    // rebuild finds this button by this object name to connect it, so the name must stay.
    tick->setObjectName(QStringLiteral("groupTick"));
    const int tickSize = kit::px(24, scale);
    tick->setIcon(kit::lineGlyphIcon(kit::LineGlyph::Tick, done ? kit::white() : kit::grey(500), tickSize));
    tick->setIconSize(QSize(tickSize, tickSize));
    tick->setToolTip(workoutText("tooltip_mark_done"));
    tick->setAccessibleName(tick->toolTip());
    tick->setCursor(Qt::PointingHandCursor);
    tick->setFixedSize(kit::px(44, scale), kit::px(44, scale));
    tick->setStyleSheet(
        QStringLiteral("QPushButton { background: %1; color: %2; border: 2px solid %3; border-radius: %4px; "
                       "font-weight: bold; font-size: %5px; }")
            .arg(kit::css(done ? kit::green(600) : kit::grey(200)),
                 kit::css(done ? kit::white() : kit::grey(500)),
                 kit::css(done ? kit::green(600) : kit::grey(400)))
            .arg(kit::px(10, scale))
            .arg(kit::px(22, scale)));
    row->addWidget(tick, 0, Qt::AlignVCenter);
    return card;
}

// Reads the signed-in player's coach document. Help buttons are shown unless the coach's
// isAcceptingHelpRequests field is false. A missing player, an empty coachId or a missing coach
// document end the check and leave them hidden; errors are only logged.
QCoro::Task<> PlayerActiveWorkoutScreen::checkCoachAvailability() {
    QPointer<PlayerActiveWorkoutScreen> self(this);
    try {
        const auto player = co_await findSignedInPlayer();
        if (!self || !player)
            co_return;
        const QString coachId = player::textOf(player->data, "coachId");
        if (coachId.isEmpty())
            co_return;
        auto coachRef = cloud::Store::instance().collection("users").doc(coachId.toStdString());
        const cloud::DocumentSnapshot coach = co_await coachRef.get();
        if (!self || !coach.exists)
            co_return;
        const auto& accepting = coach.get("isAcceptingHelpRequests");
        // A missing field, or one that is not a bool, counts as accepting.
        self->m_acceptsHelp = accepting.is<bool>() ? accepting.as<bool>() : true;
        self->rebuild();
    } catch (const std::exception& error) {
        qDebug().noquote() << "Coach availability not read: " + QString::fromUtf8(error.what());
    }
}

namespace {

// What a help request says while it goes and when it is through: the later word takes the place of the
// earlier one.
void tellHelpRequest(const QWidget* context, toolkit::MessageKind kind, const QString& text,
                     int durationMs = toolkit::Message::kDefaultDurationMs) {
    auto* bar = toolkit::MessageBar::of(context);
    // With no message bar above the widget, nothing is shown.
    if (bar == nullptr)
        return;
    toolkit::Message message;
    message.kind = kind;
    message.text = text;
    message.durationMs = durationMs;
    message.topic = QStringLiteral("help-request");
    bar->showMessage(message);
}

}  // namespace

// Checks the signed-in account, shows a short loading message, finds the player, stores the
// request, and then tries to push it to the coach.
QCoro::Task<> PlayerActiveWorkoutScreen::requestHelp(QString exerciseName) {
    QPointer<PlayerActiveWorkoutScreen> self(this);
    try {
        if (!cloud::Auth::instance().currentUser()) {
            toolkit::MessageBar::show(this, toolkit::MessageKind::Error, workoutText("error_not_logged_in"));
            co_return;
        }
        tellHelpRequest(this, toolkit::MessageKind::Success, workoutText("help_request_loading"), 800);
        // The request goes on when the screen closes meanwhile; only its messages need the screen.
        const auto player = co_await findSignedInPlayer();
        // Without a player document it ends quietly after the loading message.
        if (!player)
            co_return;
        const auto tenantId = player::optionalTextOf(player->data, "tenantId");
        const auto coachId = player::optionalTextOf(player->data, "coachId");
        // Both ids must be present; either one missing stops the request before anything is
        // stored.
        if (!tenantId || !coachId) {
            if (self)
                tellHelpRequest(self, toolkit::MessageKind::Warning,
                                workoutText("error_connection_data_missing"));
            co_return;
        }
        // A missing name falls back to a fixed default name.
        const QString playerName = player::textOf(player->data, "name", QStringLiteral("لاعب"));
        auto requests = cloud::Store::instance().collection("help_requests");
        // If the store fails, control goes to the outer catch, which only logs; the player sees
        // the loading message alone.
        co_await requests.add(helpRequestDocument(*player, playerName, exerciseName));
        // "Sent" only once the push reached the coach's device; a request stored but not pushed shows the
        // loading message alone.
        try {
            auto coachRef = cloud::Store::instance().collection("users").doc(coachId->toStdString());
            const cloud::DocumentSnapshot coach = co_await coachRef.get();
            // A missing coach document or an empty token leaves the request stored with no push
            // sent.
            const QString token = coach.exists ? player::textOf(coach.data, "fcm_token") : QString();
            if (token.isEmpty())
                co_return;
            const QByteArray envelope = push::helpRequestEnvelope(playerName, exerciseName);
            const QStringList tokens{token};
            // One token is sent, so only the first status is read; anything other than 200, or no
            // status at all, gives no "sent" message.
            const QList<int> statuses = co_await push::sendPush(tokens, envelope);
            if (self && statuses.value(0) == 200)
                tellHelpRequest(self, toolkit::MessageKind::Success, workoutText("help_request_sent"));
        } catch (const std::exception& error) {
            qDebug().noquote() << "Help request push failed: " + QString::fromUtf8(error.what());
        }
    } catch (const std::exception& error) {
        qDebug().noquote() << "Help request failed: " + QString::fromUtf8(error.what());
    }
}

QCoro::Task<> PlayerActiveWorkoutScreen::playExerciseVideo(QString exerciseId, QString exerciseName) {
    QPointer<PlayerActiveWorkoutScreen> self(this);
    // The progress dialog is held through a QPointer because it may be destroyed before the
    // lookups return.
    QPointer<toolkit::ProgressDialog> dialog(
        toolkit::ProgressDialog::start(this, workoutText("loading"), ScaleContext::of(this).scale));
    try {
        // An exercise without an id goes to the catch, which shows the connection error.
        if (exerciseId.isEmpty())
            throw std::runtime_error("exercise without an id");
        QString address;
        auto exerciseRef = cloud::Store::instance().collection("exercises").doc(exerciseId.toStdString());
        const cloud::DocumentSnapshot exercise = co_await exerciseRef.get();
        if (exercise.exists)
            address = player::textOf(exercise.data, "videoUrl");
        // When the id finds no document, or one with no address, it falls back to the first
        // exercise whose name equals the trimmed name exactly.
        if (address.isEmpty()) {
            const std::string name = exerciseName.trimmed().toStdString();
            auto byName = cloud::Store::instance()
                              .collection("exercises")
                              .where("name", cloud::Op::Equal, name)
                              .limit(1);
            const cloud::QuerySnapshot found = co_await byName.get();
            if (!found.empty())
                address = player::textOf(found.documents.front().data, "videoUrl");
        }
        if (!self)
            co_return;
        if (dialog)
            dialog->finish();
        // An address opens the video screen; no address leaves a persistent error message instead.
        if (!address.isEmpty()) {
            if (auto* navigator = toolkit::Navigator::of(self))
                navigator->push(new VideoPlayerScreen(address, exerciseName, std::nullopt));
        } else {
            // It stays until it is dismissed or its refresh is pressed, which only draws the page again.
            if (auto* bar = toolkit::MessageBar::of(self)) {
                toolkit::Message message;
                message.kind = toolkit::MessageKind::Error;
                message.text = workoutText("no_video_found");
                message.persistent = true;
                message.actionText = workoutText("btn_refresh");
                // The action keeps its own QPointer, so pressing refresh after the screen has
                // closed does nothing.
                message.action = [screen = QPointer<PlayerActiveWorkoutScreen>(self)] {
                    if (screen)
                        screen->rebuild();
                };
                bar->showMessage(message);
            }
        }
    } catch (const std::exception& error) {
        qDebug().noquote() << "Video lookup failed: " + QString::fromUtf8(error.what());
        // Even on failure the dialog is finished only while the screen still exists.
        if (!self)
            co_return;
        if (dialog)
            dialog->finish();
        toolkit::MessageBar::show(self, toolkit::MessageKind::Error,
                                  QStringLiteral("check your connection and try again."), 4000);
    }
}

void PlayerActiveWorkoutScreen::changeEvent(QEvent* event) {
    // Cards carry translated labels, so a language change draws them again.
    if (event->type() == QEvent::LanguageChange)
        rebuild();
    QWidget::changeEvent(event);
}

void PlayerActiveWorkoutScreen::resizeEvent(QResizeEvent* event) {
    QWidget::resizeEvent(event);
    // Rescales the title bar after the base handler has applied the new size.
    m_appBar->applyScale(ScaleContext::of(this).scale);
}

}  // namespace torvel

#include "moc_player_active_workout_screen.cpp"
