// The generic content list: card titles and dates from the candidate keys, and the live list.

#include <QLabel>
#include <QListView>
#include <QtTest/QTest>

#include "app/screens/common/generic_list_screen.h"
#include "platform/toolkit/navigator.h"
#include "tests/app/services/media_backend.h"
#include "tests/support/wait_for.h"

namespace {

using cloud::EncodableMap;
using cloud::EncodableValue;
using cloud::Timestamp;

// Without a translator a translated text reads as its key.
struct CardCase {
    // Case name, also used as the suffix of the generated test's name.
    const char* name;
    // Document whose fields are handed to the card functions.
    EncodableMap data;
    const char* title;
    // Expected date line; "" means no line is shown.
    const char* dateLine;
};

class Card : public ::testing::TestWithParam<CardCase> {};

// For the title, a null name is skipped (NullNameFallsToTitle gives "T"), but a null programName
// is still chosen and gives "" (NullPlanNameStillChosen). The date line uses the first date key in
// the functions' own order, not the document's: joinedAt beats createdAt. If that key cannot be
// read as a date, there is no line, even when a later key holds a valid one.
TEST_P(Card, TakesTheFirstCandidateKeys) {
    EXPECT_EQ(torvel::genericCardTitle(GetParam().data), QString::fromUtf8(GetParam().title));
    EXPECT_EQ(torvel::genericCardDateLine(GetParam().data), QString::fromUtf8(GetParam().dateLine));
}

// Builds the timestamp at local noon, so converting it back to a local date gives the same
// calendar day.
Timestamp localNoon(int year, int month, int day) {
    return Timestamp::fromMilliseconds(QDateTime(QDate(year, month, day), QTime(12, 0)).toMSecsSinceEpoch());
}

INSTANTIATE_TEST_SUITE_P(
    Documents, Card,
    ::testing::Values(
        CardCase{"Player",
                 {{"name", "Ali"}, {"joinedAt", "2024-03-05T14:07:09.120"}},
                 "Ali",
                 "label_date_joined: 2024-03-05"},
        CardCase{"ProgramByTitle",
                 {{"title", "Push day"}, {"startDate", "2024-01-31T00:00:00.000"}},
                 "Push day",
                 "label_date_started: 2024-01-31"},
        CardCase{"NullNameFallsToTitle", {{"name", EncodableValue()}, {"title", "T"}}, "T", ""},
        CardCase{"PlanNameByKey", {{"dietName", "Cut"}, {"planName", "Other"}}, "Cut", ""},
        CardCase{"NullPlanNameStillChosen", {{"programName", EncodableValue()}, {"planName", "P"}}, "", ""},
        CardCase{"NoTitleKeys",
                 {{"assignedDate", localNoon(2023, 12, 1)}},
                 "label_untitled",
                 "label_date_assigned: 2023-12-01"},
        CardCase{"DefaultProgramTitle", {{"title", "default_program_title"}}, "default_program_title", ""},
        CardCase{"TimestampDate",
                 {{"name", "A"}, {"createdAt", localNoon(2024, 2, 29)}},
                 "A",
                 "label_date_added: 2024-02-29"},
        CardCase{"FirstDateKeyWins",
                 {{"name", "A"}, {"createdAt", "2020-01-01"}, {"joinedAt", "2021-06-07"}},
                 "A",
                 "label_date_joined: 2021-06-07"},
        CardCase{"UnparsableDateGivesNoLine",
                 {{"name", "A"}, {"joinedAt", "yesterday"}, {"createdAt", "2020-01-01"}},
                 "A",
                 ""},
        CardCase{
            "NumberDateGivesNoLine", {{"name", "A"}, {"startDate", std::int64_t{1700000000000}}}, "A", ""},
        CardCase{"DateOnlyText",
                 {{"name", "A"}, {"startDate", "2024-07-09"}},
                 "A",
                 "label_date_started: 2024-07-09"}),
    [](const auto& info) { return std::string(info.param.name); });

// 23:30 local time sits close to midnight, so the Timestamp and the offset-free text only agree on
// 2024-03-05 if both are read in local time.
TEST(CardDate, TimestampAndLocalIsoTextShowTheSameDay) {
    const QDateTime moment(QDate(2024, 3, 5), QTime(23, 30));
    EncodableMap stamped{{"joinedAt", Timestamp::fromMilliseconds(moment.toMSecsSinceEpoch())}};
    EncodableMap text{{"joinedAt", moment.toString("yyyy-MM-ddTHH:mm:ss.zzz").toStdString()}};
    EXPECT_EQ(torvel::genericCardDate(stamped).date, QString("2024-03-05"));
    EXPECT_EQ(torvel::genericCardDate(text).date, QString("2024-03-05"));
}

// Writes documents straight into the programs collection that the screen under test watches.
class GenericList : public MediaBackend {
  protected:
    void add(EncodableMap data) {
        await(cloud::Store::instance().collection("programs").add(std::move(data)));
    }
};

// Only documents whose coachId is c1 are listed; the c2 document stays out. A third c1 document
// added after the screen is shown appears without a reload.
TEST_F(GenericList, FollowsTheMatchingDocumentsLive) {
    add({{"coachId", "c1"}, {"title", "Legs"}, {"startDate", "2024-01-02T08:00:00.000"}});
    add({{"coachId", "c2"}, {"title", "Other coach"}});
    add({{"coachId", "c1"}, {"name", "Arms"}, {"profileUrl", ""}});

    platform::toolkit::Navigator navigator;
    navigator.resize(800, 600);
    navigator.show();
    // Arguments after the title: the collection to list, then the field and value it filters on.
    auto* screen = new torvel::GenericContentListScreen("Programs", "programs", "coachId",
                                                        EncodableValue("c1"), QIcon(), Qt::blue);
    navigator.push(screen);
    auto* model = screen->model();
    // Rows arrive asynchronously, so the test waits for the count instead of reading it right
    // after push.
    ASSERT_TRUE(testsupport::waitFor([&] { return model->rowCount() == 2; }));
    QStringList titles;
    for (int i = 0; i < model->rowCount(); ++i)
        titles << model->index(i).data(torvel::GenericContentListModel::TitleRole).toString();
    // Sorted because only which titles appear is checked, not their row order.
    titles.sort();
    EXPECT_EQ(titles, QStringList({"Arms", "Legs"}));
    EXPECT_TRUE(screen->findChild<QListView*>("contentList")->isVisible());

    add({{"coachId", "c1"}, {"title", "Back"}});
    EXPECT_TRUE(testsupport::waitFor([&] { return model->rowCount() == 3; }));
}

// With no matching documents, the emptyState widget becomes visible and shows the untranslated key
// msg_no_data_registered.
TEST_F(GenericList, ShowsTheEmptyStateWithoutDocuments) {
    platform::toolkit::Navigator navigator;
    navigator.resize(800, 600);
    navigator.show();
    auto* screen = new torvel::GenericContentListScreen("Players", "players", "coachId",
                                                        EncodableValue("nobody"), QIcon(), Qt::red);
    navigator.push(screen);
    auto* empty = screen->findChild<QWidget*>("emptyState");
    ASSERT_NE(empty, nullptr);
    EXPECT_TRUE(testsupport::waitFor([&] { return empty->isVisible(); }));
    EXPECT_EQ(screen->findChild<QLabel*>("emptyText")->text(), QString("msg_no_data_registered"));
}

}  // namespace
