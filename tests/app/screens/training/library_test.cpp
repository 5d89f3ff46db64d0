// The exercise library and the exercise editor on a real backend with its file store.

#include "tests/app/screens/training/training_fixture.h"

#include <QFile>
#include <QLabel>
#include <QLineEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QScrollArea>
#include <QScrollBar>
#include <QToolButton>

#include "app/screens/training/add_exercise_screen.h"
#include "app/screens/training/exercise_library.h"
#include "app/screens/training/exercise_rules.h"
#include "app/screens/training/exercises_list_screen.h"
#include "app/screens/training/training_widgets.h"
#include "platform/plugins/cloud_storage/client/storage.h"
#include "platform/plugins/cloud_storage/cloud_storage_plugin.h"
#include "platform/plugins/cloud_store/cloud_store_plugin.h"
#include "platform/plugins/file_selector/readable_files.h"
#include "platform/toolkit/clock.h"
#include "platform/toolkit/dialogs.h"
#include "platform/toolkit/message_bar.h"
#include "tests/app/screens/coach/held_calls.h"
#include "tests/support/wait_for.h"

namespace torvel::training {
namespace {

namespace toolkit = platform::toolkit;
using cloud::EncodableMap;
using cloud::EncodableValue;

class Library : public TrainingFixture {
  protected:
    void SetUp() override {
        TrainingFixture::SetUp();
        // If the base setup failed fatally, nothing more is set up.
        if (HasFatalFailure())
            return;
        // Each library test gets the file-store plugin and an initialized storage before any
        // reference is used.
        m_plugins.push_back(
            std::make_unique<platform::plugins::CloudStoragePlugin>(&m_messenger->hostSide(), m_backend));
        await(cloud::Storage::instance().initialize());
    }
    void TearDown() override {
        // The video picker is a static hook of the editor, and picks are recorded globally; both
        // are reset so that nothing carries over into the next test.
        AddExerciseScreen::setVideoPicker({});
        platform::plugins::ReadableFiles::forgetPicks();
        TrainingFixture::TearDown();
    }

    // The helper uploads fixed bytes as video/mp4 and returns the download URL that exercise
    // documents store.
    QString storeVideo(const QString& path) {
        const auto reference = cloud::Storage::instance().ref(path);
        await(reference.putData(QByteArray("video bytes"), "video/mp4"));
        return await(reference.downloadUrl());
    }

    // From now on the calls on `channel` wait until the test lets them go.
    template <typename Plugin>
    std::unique_ptr<HeldCalls> hold(const char* channel) {
        // The callback handed to HeldCalls removes every plugin of type Plugin from m_plugins and
        // adds a new one on the same host side and backend.
        return std::make_unique<HeldCalls>(*m_messenger, channel, [this] {
            std::erase_if(m_plugins,
                          [](const auto& plugin) { return dynamic_cast<Plugin*>(plugin.get()) != nullptr; });
            m_plugins.push_back(std::make_unique<Plugin>(&m_messenger->hostSide(), m_backend));
        });
    }

    // Any std::exception from reading the path counts as "absent", whatever its cause.
    bool pathExists(const QString& path) {
        try {
            await(cloud::Storage::instance().ref(path).getData());
            return true;
        } catch (const std::exception&) {
            return false;
        }
    }

    // The same check by URL; a URL that refFromUrl rejects also counts as absent.
    bool fileExists(const QString& url) {
        try {
            const auto reference = await(cloud::Storage::instance().refFromUrl(url));
            await(reference.getData());
            return true;
        } catch (const std::exception&) {
            return false;
        }
    }

    // An empty coach means the fixture's coach. videoUrl is always written, even as an empty
    // string, while targetMuscle is left out entirely when muscle is nullopt.
    void addExercise(const std::string& id, const QString& name, std::optional<QString> muscle,
                     const QString& video = {}, const QString& coach = {}) {
        EncodableMap data{{EncodableValue("name"), text(name)},
                          {EncodableValue("coachId"), text(coach.isEmpty() ? m_coachId : coach)},
                          {EncodableValue("videoUrl"), text(video)}};
        if (muscle)
            data[EncodableValue("targetMuscle")] = text(*muscle);
        setDocument("exercises/" + id, data);
    }

    // Waits until no page has been loading for a few turns (a page may start the next one by itself).
    void settle(ExercisesListScreen* screen) {
        QElapsedTimer clock;
        clock.start();
        for (int calm = 0; calm < 3 && clock.elapsed() < 10000;) {
            QTest::qWait(20);
            calm = screen->isLoading() ? 0 : calm + 1;
        }
    }

    ExercisesListScreen* openList(std::optional<QString> muscle = std::nullopt) {
        auto* screen = new ExercisesListScreen(muscle, "كل التمارين");
        m_navigator->push(screen);
        EXPECT_TRUE(testsupport::waitFor([&] { return !screen->isLoading(); }));
        // A short extra wait follows the first load before the screen is handed back.
        QTest::qWait(20);
        return screen;
    }

    // A file the coach picks; `sparseSize` makes it that long without writing it.
    QString picked(const QByteArray& bytes, const QString& name = "clip.mp4", qint64 sparseSize = -1) {
        // The file is written to the test directory. With sparseSize ≥ 0 it is then resized to
        // that length, so picked({}, "long.mp4", kMaxVideoBytes + 1) gives a file one byte over
        // the limit without writing its bytes. Finally the path is recorded as picked.
        const QString path = m_dir.filePath(name);
        QFile file(path);
        file.open(QIODevice::WriteOnly);
        file.write(bytes);
        file.close();
        if (sparseSize >= 0)
            QFile::resize(path, sparseSize);
        platform::plugins::ReadableFiles::recordPicked(path);
        return path;
    }

    QByteArray storedBytes(const QString& url) {
        return await(await(cloud::Storage::instance().refFromUrl(url)).getData());
    }

    AddExerciseScreen* openEditor(const std::string& id) {
        const auto document = this->document("exercises/" + id);
        // The editor is built from the exercise's current stored data and pushed over a plain
        // widget, so that closing the editor leaves something beneath it.
        auto* screen = new AddExerciseScreen(QString::fromStdString(id), document.data);
        m_navigator->push(new QWidget);
        m_navigator->push(screen);
        return screen;
    }

    void saveAndWait(AddExerciseScreen* screen) {
        // A save may close and delete the editor, so the QPointer ends the wait when the editor is
        // gone, or when it stops saving, within 10 s.
        QPointer<AddExerciseScreen> guard(screen);
        QTest::mouseClick(screen->findChild<QPushButton*>("saveExerciseButton"), Qt::LeftButton);
        QTest::qWaitFor([&] { return !guard || !guard->isSaving(); }, 10000);
        // The short wait lets the save's message be posted before callers read it.
        QTest::qWait(30);
    }

    QString videoOf(const std::string& id) {
        // The helper reads the stored videoUrl of the exercise as it is now.
        return QString::fromStdString(document("exercises/" + id).get("videoUrl").as<std::string>());
    }
};

TEST_F(Library, DeletingKeepsAVideoAnotherExerciseStillHolds) {
    // The script answers the delete confirmation dialogs in the order given.
    toolkit::DialogScript script;
    const QString shared = storeVideo("videos/shared_1.mp4");
    addExercise("mine", "Bench", "chest", shared);
    // "mine" and "copy" share one stored file; "copy" belongs to another coach, so the list shows
    // only "mine" and "linked".
    addExercise("copy", "Bench", "chest", shared, "otherCoach");
    addExercise("linked", "Fly", "chest", "https://video.example/fly");
    auto* screen = openList();
    ASSERT_EQ(screen->shownIds().size(), 2);
    struct Step {
        const char* id;
        QString video;
        bool fileAfter;
    };
    // Both deletions are confirmed. The shared file must survive because "copy" still points at
    // it, and "linked" is an outside address, not a stored file.
    for (const auto& step : {Step{"mine", shared, true}, Step{"linked", "https://video.example/fly", true}}) {
        script.answer(true);
        await(screen->deleteExercise(step.id, step.video));
        EXPECT_FALSE(document(std::string("exercises/") + step.id).exists) << step.id;
        EXPECT_EQ(messageText(), toolkit::tr("msg_delete_success"));
    }
    EXPECT_TRUE(fileExists(shared)) << "the other coach's copy still plays it";
    // Once the last holder goes, so does the file.
    await(deleteExercise("copy", shared));
    EXPECT_FALSE(document("exercises/copy").exists);
    EXPECT_FALSE(fileExists(shared));
    // A cancelled question deletes nothing.
    addExercise("kept", "Dips", "arm");
    // The next question is answered "no", so the exercise stays.
    script.answer(false);
    await(screen->deleteExercise("kept", ""));
    EXPECT_TRUE(document("exercises/kept").exists);
}

TEST_F(Library, MuscleListsShowWhatTheirTileCounts) {
    // Muscle values differ in case and surrounding spaces. The chest list must still count a, b
    // and c; d, which has no muscle, falls under "other"; f belongs to another coach and appears
    // in no list.
    addExercise("a", "A", "chest");
    addExercise("b", "B", " Chest ");
    addExercise("c", "C", "CHEST");
    addExercise("d", "D", std::nullopt);
    addExercise("e", "E", "back");
    addExercise("f", "F", "chest", {}, "otherCoach");
    struct Case {
        std::optional<QString> muscle;
        QStringList ids;
    };
    for (const auto& c : {Case{"chest", {"a", "b", "c"}}, Case{"other", {"d"}}, Case{"back", {"e"}},
                          Case{std::nullopt, {"a", "b", "c", "d", "e"}}}) {
        auto* screen = openList(c.muscle);
        auto ids = screen->shownIds();
        ids.sort();
        EXPECT_EQ(ids, c.ids) << c.muscle.value_or("all").toStdString();
        m_navigator->pop();
    }
}

TEST_F(Library, ListsReadOnWhileTheyCannotScrollAtEveryWindowSize) {
    // Sixty exercises of the coach, six of them for the chest, spread over the pages of twenty.
    const QList<int> chest{5, 25, 30, 45, 50, 58};
    QStringList chestIds, allIds;
    for (int i = 0; i < 60; ++i) {
        const QString id = QString("x%1").arg(i, 2, 10, QChar('0'));
        // Ids run x00 … x59; the six indices in chest get "chest" and all the rest "back".
        addExercise(id.toStdString(), QString("Move %1").arg(i), chest.contains(i) ? "chest" : "back");
        allIds << id;
        if (chest.contains(i))
            chestIds << id;
    }
    for (const QSize size : {QSize(800, 600), QSize(1000, 1000), QSize(1600, 2200)}) {
        const std::string label = std::to_string(size.width()) + "x" + std::to_string(size.height());
        m_navigator->resize(size);
        struct Case {
            std::optional<QString> muscle;
            QStringList ids;
        };
        // Each size is checked both on the chest list, whose six matches are spread across three
        // pages, and on the full list of sixty.
        for (const auto& c : {Case{QString("chest"), chestIds}, Case{std::nullopt, allIds}}) {
            auto* screen = openList(c.muscle);
            settle(screen);
            QScrollBar* bar = screen->findChild<QScrollArea*>("libraryList")->verticalScrollBar();
            // Pages remain only while the list reaches past the view: never a spinner out of reach.
            EXPECT_TRUE(!screen->hasMore() || bar->maximum() > 0)
                << label << " " << screen->shownIds().size();
            for (int round = 0; round < 10 && screen->hasMore(); ++round) {
                bar->setValue(bar->maximum());
                settle(screen);
            }
            QStringList shown = screen->shownIds();
            shown.sort();
            // The lists are compared sorted, so only which ids are shown counts, not their order.
            EXPECT_EQ(shown, c.ids) << label << " " << c.muscle.value_or("all").toStdString();
            EXPECT_FALSE(screen->hasMore()) << label;
            EXPECT_EQ(screen->findChild<QWidget*>("libraryMoreRing"), nullptr) << label;
            m_navigator->pop();
            QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        }
    }
}

TEST_F(Library, PagesOfTwentyAndOnlyTheLatestSearchShows) {
    // The first three exercises are "Bench 0" to "Bench 2" and the other 42 are "Row …": 45 in
    // all.
    for (int i = 0; i < 45; ++i)
        addExercise(QString("x%1").arg(i, 2, 10, QChar('0')).toStdString(),
                    i < 3 ? QString("Bench %1").arg(i) : QString("Row %1").arg(i), "back");
    auto* screen = openList();
    settle(screen);
    // The first page holds twenty; each scroll below adds one page, giving 40 and then 45.
    EXPECT_EQ(screen->shownIds().size(), 20);
    QScrollBar* bar = screen->findChild<QScrollArea*>("libraryList")->verticalScrollBar();
    for (int expected : {40, 45}) {
        bar->setValue(bar->maximum());
        settle(screen);
        EXPECT_EQ(screen->shownIds().size(), expected);
    }
    EXPECT_FALSE(screen->hasMore());

    // Two searches in a row: the first one's answer never lands in the second's list.
    auto* field = screen->findChild<QLineEdit*>("librarySearchField");
    // The second search is issued before the first can answer; only the Bench results may be
    // shown.
    field->setText("Row");
    screen->searchNow();
    field->setText("Bench");
    screen->searchNow();
    ASSERT_TRUE(testsupport::waitFor([&] { return !screen->isLoading(); }));
    // The wait gives a late answer to the "Row" search time to arrive and wrongly replace the
    // list.
    QTest::qWait(200);
    EXPECT_EQ(screen->shownIds(), (QStringList{"x00", "x01", "x02"}));
    // Case matters and only the start of the name counts.
    field->setText("bench");
    screen->searchNow();
    ASSERT_TRUE(testsupport::waitFor([&] { return !screen->isLoading(); }));
    // Lowercase "bench" matches none of the "Bench …" names.
    EXPECT_TRUE(screen->shownIds().isEmpty());
}

TEST_F(Library, EditorAcceptsOnlyWebLinks) {
    addExercise("e1", "Squat", "leg");
    struct Case {
        const char* link;
        bool stored;
    };
    // The refused cases come first, while e1's stored link is still empty, so a mismatch shows
    // nothing was written. Spaces around an accepted link are trimmed before it is stored.
    for (const auto& c :
         {Case{"javascript:alert(1)", false}, Case{"file:///etc/passwd", false},
          Case{"ftp://video.example/a.mp4", false}, Case{"video.example/a", false},
          Case{"  https://video.example/squat  ", true}, Case{"http://video.example/s", true}}) {
        auto* screen = openEditor("e1");
        screen->findChild<QLineEdit*>("videoLinkField")->setText(c.link);
        saveAndWait(screen);
        EXPECT_EQ(videoOf("e1") == QString::fromUtf8(c.link).trimmed(), c.stored) << c.link;
        if (!c.stored) {
            EXPECT_EQ(messageText(), toolkit::tr("err_video_link_scheme")) << c.link;
            // A refused save leaves the editor open, so it is popped here; in either case the
            // placeholder beneath it is popped next.
            m_navigator->pop();
        }
        m_navigator->pop();
    }
    // Launches check the scheme too.
    for (const char* refused : {"javascript:alert(1)", "file:///etc/passwd", "smb://host/share"})
        EXPECT_FALSE(isPlayableVideoAddress(refused)) << refused;
    EXPECT_TRUE(isPlayableVideoAddress("https://video.example/x"));
}

TEST_F(Library, AFailedUploadKeepsTheOldVideoAndSaysSo) {
    const QString old = storeVideo("videos/old_1.mp4");
    addExercise("e1", "Squat", "leg", old);
    AddExerciseScreen::setVideoPicker(
        []() -> QCoro::Task<QString> { co_return QStringLiteral("/nowhere/missing.mp4"); });
    auto* screen = openEditor("e1");
    await(screen->pickVideo());
    saveAndWait(screen);
    EXPECT_EQ(videoOf("e1"), old);
    EXPECT_TRUE(fileExists(old));
    EXPECT_EQ(latestMessage(), toolkit::tr("err_video_upload_kept"));
}

TEST_F(Library, ANewVideoReplacesTheOldOnlyAfterTheDocumentPointsAtIt) {
    const QString old = storeVideo("videos/old_1.mp4");
    // The name contains path parts and a slash. The new file's path is expected to begin
    // "videos/<uid>_Squat___deep_": "../../" is dropped and " / " becomes three underscores.
    addExercise("e1", "../../Squat / deep", "leg", old);
    const QString file = picked("new video");
    AddExerciseScreen::setVideoPicker([file]() -> QCoro::Task<QString> { co_return file; });
    auto* screen = openEditor("e1");
    await(screen->pickVideo());
    // Picking a file clears the link field.
    EXPECT_TRUE(screen->findChild<QLineEdit*>("videoLinkField")->text().isEmpty());
    saveAndWait(screen);
    const QString now = videoOf("e1");
    EXPECT_NE(now, old);
    EXPECT_TRUE(fileExists(now));
    // The old file is gone only once the document points at the new one.
    EXPECT_FALSE(fileExists(old));
    const auto reference = await(cloud::Storage::instance().refFromUrl(now));
    const QString uploader = cloud::Auth::instance().currentUser()->uid;
    EXPECT_TRUE(reference.path().startsWith("videos/" + uploader + "_Squat___deep_"))
        << reference.path().toStdString();
    EXPECT_EQ(latestMessage(), toolkit::tr("msg_exercise_updated"));
}

TEST_F(Library, AVideoUploadsWithAProgressBarWhileSavingWaits) {
    addExercise("e1", "Squat", "leg");
    // 5 MiB + 99 bytes; the pattern i % 251 lets the byte comparison at the end catch data that
    // was reordered or lost.
    QByteArray bytes(5 * 1024 * 1024 + 99, Qt::Uninitialized);
    for (qsizetype i = 0; i < bytes.size(); ++i)
        bytes[i] = static_cast<char>(i % 251);
    const QString file = picked(bytes);
    AddExerciseScreen::setVideoPicker([file]() -> QCoro::Task<QString> { co_return file; });
    auto* screen = openEditor("e1");
    await(screen->pickVideo());
    auto* bar = screen->findChild<QProgressBar*>("uploadProgress");
    auto* save = screen->findChild<QPushButton*>("saveExerciseButton");
    auto* text = screen->findChild<QLabel*>("uploadProgressText");
    struct Seen {
        int value;
        bool saveEnabled;
        QString text;
    };
    std::vector<Seen> seen;
    // Each progress value is recorded together with the save button's state and the label's text
    // at that moment.
    QObject::connect(bar, &QProgressBar::valueChanged, [&](int value) {
        seen.push_back({value, save->isEnabled(), text->text()});
    });
    saveAndWait(screen);

    ASSERT_FALSE(seen.empty());
    // At every step save stays disabled and the label shows the same percent as the bar. Values
    // strictly increase and end at 100.
    for (size_t i = 0; i < seen.size(); ++i) {
        EXPECT_FALSE(seen[i].saveEnabled) << "at " << seen[i].value << "%";
        EXPECT_EQ(seen[i].text, toolkit::tr("msg_video_upload_progress", {{"percent", seen[i].value}}));
        if (i > 0)
            EXPECT_GT(seen[i].value, seen[i - 1].value);
    }
    EXPECT_EQ(seen.back().value, 100);
    EXPECT_EQ(storedBytes(videoOf("e1")), bytes);
    EXPECT_EQ(latestMessage(), toolkit::tr("msg_exercise_updated"));
}

// The editor, opened from the list and closed while its save waits. Closed during the upload, nothing is
// saved and the uploaded file goes again; closed during the document write, the save finishes without the
// screen (the replaced video goes only when the document points at the new one). Nothing is shown for the
// closed editor, and the list under it stays.
TEST_F(Library, TheEditorClosedWhileItSavesShowsNothingAndLeavesNoStrayFile) {
    using platform::plugins::CloudStoragePlugin;
    using platform::plugins::CloudStorePlugin;
    // Each case stops one of the two channels. duringUpload picks the storage channel, otherwise
    // the document store. answered says whether the held call succeeds or fails, and saved says
    // whether the new video should end up stored.
    const struct {
        const char* name;
        bool duringUpload;  // else during the document write
        bool answered;
        bool saved;
    } cases[] = {
        {"upload answered", true, true, false},
        {"upload failed", true, false, false},
        {"write answered", false, true, true},
        {"write failed", false, false, false},
    };
    // The clock is fixed so that uploadPath, built here from the user's uid, "Squat" and now in
    // milliseconds, is the same path the editor uploads to.
    toolkit::ManualClock clock(QDateTime(QDate(2026, 3, 1), QTime(9, 0)));
    const QString uploadPath = videoStoragePath(cloud::Auth::instance().currentUser()->uid, "Squat",
                                                toolkit::Clock::now().toMSecsSinceEpoch());
    QByteArray bytes(2 * 1024 * 1024, Qt::Uninitialized);
    for (qsizetype i = 0; i < bytes.size(); ++i)
        bytes[i] = static_cast<char>(i % 241);
    const QString file = picked(bytes);
    AddExerciseScreen::setVideoPicker([file]() -> QCoro::Task<QString> { co_return file; });
    // Each case writes the old video and e1 again, and opens a fresh list and editor.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const QString old = storeVideo("videos/old_1.mp4");
        addExercise("e1", "Squat", "leg", old);
        auto* list = openList();
        QTest::mouseClick(
            list->findChild<QWidget*>("exerciseCard_e1")->findChild<QToolButton*>("editExerciseButton"),
            Qt::LeftButton);
        m_navigator->finishTransitions();
        QPointer<AddExerciseScreen> editor = qobject_cast<AddExerciseScreen*>(current());
        ASSERT_NE(editor, nullptr);
        await(editor->pickVideo());
        // The notice from picking is cleared, so a message found later could only come from the
        // closed editor's save.
        toolkit::MessageBar::of(m_navigator.get())->clear();  // the pick's own notice

        // Holding storage stops the save during its upload; holding the store stops it during the
        // document write.
        auto held = c.duringUpload ? hold<CloudStoragePlugin>(platform::plugins::kCloudStorageChannel)
                                   : hold<CloudStorePlugin>(platform::plugins::kCloudStoreChannel);
        QTest::mouseClick(editor->findChild<QPushButton*>("saveExerciseButton"), Qt::LeftButton);
        // A held call proves the save reached that channel before the editor is closed.
        ASSERT_TRUE(testsupport::waitFor([&] { return held->count() > 0; })) << "the save never waited";
        m_navigator->pop();
        m_navigator->finishTransitions();
        // The editor must really be destroyed before the held calls are released.
        ASSERT_TRUE(testsupport::waitFor([&] { return editor.isNull(); }));
        if (c.answered)
            held->answer();
        else
            held->fail();
        // The wait gives the save time to run to its end against the answer or the failure.
        QTest::qWait(400);

        EXPECT_EQ(current(), list);
        EXPECT_EQ(messageText(), QString());
        const QString now = videoOf("e1");
        EXPECT_EQ(now != old, c.saved);
        EXPECT_EQ(fileExists(old), !c.saved);
        // The uploaded file stays only when the document points at it.
        EXPECT_EQ(pathExists(uploadPath), c.saved) << "a file nothing points at stays";
        // Dropping the holder before the next case; the list is then popped.
        held.reset();
        m_navigator->pop();
        m_navigator->finishTransitions();
    }
}

TEST_F(Library, ATooLargeVideoIsRefusedWhenPickedAndTheOldVideoStays) {
    const QString old = storeVideo("videos/old_1.mp4");
    addExercise("e1", "Squat", "leg", old);
    const QString fitting = picked("a clip that fits", "fits.mp4");
    // The too-large file is sparse, one byte over kMaxVideoBytes.
    const QString tooLarge = picked({}, "long.mp4", kMaxVideoBytes + 1);
    QString answer;
    AddExerciseScreen::setVideoPicker([&answer]() -> QCoro::Task<QString> { co_return answer; });
    auto* screen = openEditor("e1");
    // Sizes in the message are whole mebibytes by integer division: the refused size is shown as
    // max / MiB + 1.
    const QString refusal =
        toolkit::tr("err_video_file_too_large",
                    {{"size", kMaxVideoBytes / (1024 * 1024) + 1}, {"max", kMaxVideoBytes / (1024 * 1024)}});
    // Refused over the stored video, and over a file picked before.
    struct Step {
        QString file;
        QString picked;
        QString message;
    };
    // Step 1 refuses the large file while nothing is picked. Step 2 picks the fitting file. Step 3
    // refuses the large file again, and the fitting file stays picked.
    for (const Step& step :
         {Step{tooLarge, "", refusal}, Step{fitting, fitting, toolkit::tr("msg_video_picked_gallery")},
          Step{tooLarge, fitting, refusal}}) {
        answer = step.file;
        await(screen->pickVideo());
        EXPECT_EQ(screen->pickedVideo(), step.picked) << step.file.toStdString();
        EXPECT_EQ(latestMessage(), step.message) << step.file.toStdString();
    }
    m_navigator->pop();

    // Saved after the refusal alone, the exercise keeps its video.
    screen = openEditor("e1");
    answer = tooLarge;
    await(screen->pickVideo());
    saveAndWait(screen);
    EXPECT_EQ(videoOf("e1"), old);
    EXPECT_TRUE(fileExists(old));
    EXPECT_EQ(latestMessage(), toolkit::tr("msg_exercise_updated"));
}

TEST_F(Library, ChipsTurnTheChartAndKeepOneMuscle) {
    addExercise("e1", "Hip thrust", "butt");
    auto* screen = openEditor("e1");
    // The stored muscle "butt" opens the chart on its back view.
    EXPECT_TRUE(screen->showsBackView());
    struct Case {
        const char* key;
        bool back;
    };
    // Each chip replaces the selection with its own muscle alone; only "back" and "arm" turn the
    // chart to the back.
    for (const auto& c : {Case{"chest", false}, Case{"leg", false}, Case{"back", true}, Case{"arm", true},
                          Case{"abs", false}, Case{"shoulder", false}}) {
        QTest::mouseClick(screen->findChild<QPushButton*>(QString("muscleChip_") + c.key), Qt::LeftButton);
        EXPECT_EQ(screen->showsBackView(), c.back) << c.key;
        EXPECT_EQ(screen->selectedMuscles(), QSet<QString>{c.key});
    }
    // A new exercise without a name or a muscle writes nothing.
    auto* fresh = new AddExerciseScreen;
    m_navigator->push(fresh);
    // Saving with no name shows the name error.
    saveAndWait(fresh);
    EXPECT_TRUE(fresh->findChild<QLabel*>("nameError")->isVisible());
    fresh->findChild<QLineEdit*>("exerciseNameField")->setText("  ");
    // With a name of spaces, the save is refused with the message asking for a muscle.
    saveAndWait(fresh);
    EXPECT_EQ(messageText(), toolkit::tr("msg_select_muscle_chart"));
    // Only e1 exists in the collection, so neither refused save wrote a document.
    EXPECT_EQ(await(cloud::Store::instance().collection("exercises").count()), 1);
}

}  // namespace
}  // namespace torvel::training
