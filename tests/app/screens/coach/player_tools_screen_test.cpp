/*
 * Tests the coach's calorie calculator and the player tools screen. Value-parameterised suites
 * check three things: the seven rounded targets from calculateCalories, the single field error
 * readCalorieInput gives for each bad input, and that validatePlayerForm and readCalorieInput
 * accept and refuse the same figures. ToolsScreenTest opens a PlayerToolsScreen for a seeded
 * player p1 with age 30, weight 80, height 180 and male. It covers approving a goal, field errors,
 * saving measurements, a failed archive query and the width cap on wide windows.
 */
#include "app/screens/coach/player_tools_screen.h"

#include <QComboBox>
#include <QLineEdit>
#include <QStackedWidget>
#include <QTabWidget>

#include "app/screens/coach/calorie_calculator.h"
#include "app/screens/coach/player_account.h"
#include "app/utils/responsive_layout.h"
#include "platform/plugins/cloud_store/cloud_store_plugin.h"
#include "tests/app/screens/coach/player_fixture.h"
#include "tests/app/screens/picture_characters.h"

namespace {

namespace coach = torvel::coach;
using cloud::EncodableValue;

// One calculator case. The figures are given as typed text, factor is the activity multiplier, and
// shown holds the seven expected results in the order calculateCalories returns them.
struct CalorieCase {
    const char* name;
    QString age;
    QString weight;
    QString height;
    bool male;
    double factor;
    std::vector<qint64> shown;  // the seven rounded values
};

class CalorieTargets : public ::testing::TestWithParam<CalorieCase> {};

// Each result's kcal goes through roundedCalories before the comparison, so the expected values
// are whole numbers.
TEST_P(CalorieTargets, FollowTheEquationAndRoundHalvesAway) {
    const auto& c = GetParam();
    const auto reading = coach::readCalorieInput(c.age, c.weight, c.height, c.male, c.factor);
    ASSERT_TRUE(reading.input);
    std::vector<qint64> shown;
    for (const auto& result : coach::calculateCalories(*reading.input))
        shown.push_back(coach::roundedCalories(result.kcal));
    EXPECT_EQ(shown, c.shown);
}

// In every case the second value is the first times the factor, and the last five are the second
// shifted by −250, −500, −1000, +250 and +500. For male80kg the first value is 10·80 + 6.25·180 −
// 5·30 + 5 = 1780, and 1780·1.2 = 2136. For female60kg, 1345.25·1.55 = 2085.14 rounds to 2085.
INSTANTIATE_TEST_SUITE_P(
    Players, CalorieTargets,
    ::testing::Values(CalorieCase{"male80kg",
                                  QStringLiteral("30"),
                                  QStringLiteral("80.0"),
                                  QStringLiteral("180"),
                                  true,
                                  1.2,
                                  {1780, 2136, 1886, 1636, 1136, 2386, 2636}},
                      CalorieCase{"female60kg",
                                  QStringLiteral("25"),
                                  QStringLiteral("60"),
                                  QStringLiteral("165"),
                                  false,
                                  1.55,
                                  {1345, 2085, 1835, 1585, 1085, 2335, 2585}},
                      // The smallest figures in range: the hard cut would go below zero and stops at zero.
                      CalorieCase{"neverBelowZero",
                                  QStringLiteral("100"),
                                  QStringLiteral("20"),
                                  QStringLiteral("80"),
                                  false,
                                  1.2,
                                  {39, 47, 0, 0, 0, 297, 547}}),
    [](const auto& info) { return std::string(info.param.name); });

// One rejected input. field and key name the single error it must produce.
struct RejectCase {
    const char* name;
    QString age;
    QString weight;
    QString height;
    double factor;
    const char* field;
    const char* key;
};

class CalorieInputChecks : public ::testing::TestWithParam<RejectCase> {};

// Each case breaks exactly one figure, so exactly one error is expected and no input is read.
TEST_P(CalorieInputChecks, ReportWhichFieldFailsAndCalculateNothing) {
    const auto& c = GetParam();
    const auto reading = coach::readCalorieInput(c.age, c.weight, c.height, true, c.factor);
    EXPECT_FALSE(reading.input);
    ASSERT_EQ(reading.errors.size(), 1u);
    EXPECT_EQ(reading.errors[0].field, QString::fromLatin1(c.field));
    EXPECT_EQ(reading.errors[0].key, QString::fromLatin1(c.key));
}

// A fraction or a unit suffix fails as not a number, while −180 parses and fails on range. A
// factor of 1.3 is refused as an activity out of range.
INSTANTIATE_TEST_SUITE_P(
    Fields, CalorieInputChecks,
    ::testing::Values(RejectCase{"emptyAge", QString(), QStringLiteral("80"), QStringLiteral("180"), 1.2,
                                 "age", "val_required"},
                      RejectCase{"fractionalAge", QStringLiteral("30.5"), QStringLiteral("80"),
                                 QStringLiteral("180"), 1.2, "age", "val_not_number"},
                      RejectCase{"childAge", QStringLiteral("3"), QStringLiteral("80"), QStringLiteral("180"),
                                 1.2, "age", "val_out_of_range"},
                      RejectCase{"weightWithUnit", QStringLiteral("30"), QStringLiteral("80kg"),
                                 QStringLiteral("180"), 1.2, "weight", "val_not_number"},
                      RejectCase{"hugeWeight", QStringLiteral("30"), QStringLiteral("900"),
                                 QStringLiteral("180"), 1.2, "weight", "val_out_of_range"},
                      RejectCase{"negativeHeight", QStringLiteral("30"), QStringLiteral("80"),
                                 QStringLiteral("-180"), 1.2, "height", "val_out_of_range"},
                      RejectCase{"unknownActivity", QStringLiteral("30"), QStringLiteral("80"),
                                 QStringLiteral("180"), 1.3, "activity", "val_out_of_range"}),
    [](const auto& info) { return std::string(info.param.name); });

// The player form and the calculator take the same figures: whatever the form stores, the calculator
// reads, and what one refuses as out of range, so does the other.
struct FigureCase {
    const char* name;
    QString age;
    QString weight;
    QString height;
    bool accepted;
};

class FigureRanges : public ::testing::TestWithParam<FigureCase> {};

// The other form fields hold valid values, so only the three figures decide whether the form
// passes. Every calculator error must appear in the form's errors under the same field with the
// same key.
TEST_P(FigureRanges, AreTheSameInThePlayerFormAndTheCalculator) {
    const auto& c = GetParam();
    coach::PlayerFormInput form;
    form.name = QStringLiteral("Sami");
    form.phone = QStringLiteral("0770");
    form.email = QStringLiteral("sami@torvel.test");
    form.password = QStringLiteral("secret1");
    form.age = c.age;
    form.weight = c.weight;
    form.height = c.height;
    const auto formErrors = coach::validatePlayerForm(form, true);
    const auto reading = coach::readCalorieInput(c.age, c.weight, c.height, true, 1.2);
    EXPECT_EQ(formErrors.isEmpty(), c.accepted) << formErrors.keys().join(u',').toStdString();
    EXPECT_EQ(reading.input.has_value(), c.accepted);
    for (const auto& error : reading.errors)
        EXPECT_EQ(formErrors.value(error.field), error.key) << error.field.toStdString();
}

// The cases put age at 5 to 100, weight at 20 to 350 and height at 50 to 250, with both ends
// accepted. A fractional height such as 79.5 is allowed.
INSTANTIATE_TEST_SUITE_P(Bounds, FigureRanges,
                         ::testing::Values(FigureCase{"youngestAge", "5", "20", "50", true},
                                           FigureCase{"belowYoungestAge", "4", "60", "150", false},
                                           FigureCase{"childOfEight", "8", "30", "128", true},
                                           FigureCase{"oldestAge", "100", "350", "250", true},
                                           FigureCase{"aboveOldestAge", "101", "70", "170", false},
                                           FigureCase{"lightestBelow", "30", "19.9", "170", false},
                                           FigureCase{"heaviestAbove", "30", "350.1", "170", false},
                                           FigureCase{"shortHeight", "30", "40", "79.5", true},
                                           FigureCase{"belowShortest", "30", "40", "49.9", false},
                                           FigureCase{"aboveTallest", "30", "70", "250.5", false}),
                         [](const auto& info) { return std::string(info.param.name); });

// ---------------------------------------------------------------------------------------------------------

class ToolsScreenTest : public CoachFixture {
  protected:
    // These figures match the male80kg case at factor 1.2, so the screen's maintenance target is
    // 2136.
    torvel::PlayerToolsScreen* openTools() {
        seedPlayer("p1");
        m_navigator->push(new QWidget);
        auto* screen =
            new torvel::PlayerToolsScreen(QStringLiteral("p1"), 30, 80.0, 180.0, QStringLiteral("male"));
        m_navigator->push(screen);
        current();
        return screen;
    }
};

// Approving stores the number, the goal key and the label translated at that moment. After the
// switch to Arabic, the card is shown from the key in the new language, so it must differ from the
// stored English label.
TEST_F(ToolsScreenTest, ApprovingStoresTheGoalKeyAndShowsItInTheCurrentLanguage) {
    m_localization->setLocale(QStringLiteral("en"));
    auto* screen = openTools();
    EXPECT_EQ(find<QLineEdit>(screen, "weightField")->text(), QStringLiteral("80.0"));
    find<QPushButton>(screen, "calculateButton")->click();
    ASSERT_EQ(screen->results().size(), 7u);
    QFrame* maintenance = nullptr;
    ASSERT_TRUE(waitFor([&] {
        for (auto* row : screen->findChildren<QFrame*>(QStringLiteral("resultRow")))
            if (row->property("resultKey").toString() == QLatin1String("res_maintenance") && row->isVisible())
                maintenance = row;
        return maintenance != nullptr;
    }));
    maintenance->findChild<QPushButton*>(QStringLiteral("approveButton"))->click();
    ASSERT_TRUE(waitFor([&] { return document("players/p1").has("lastCalorieUpdate"); }));
    const auto stored = document("players/p1");
    EXPECT_EQ(stored.get("targetCalories"), EncodableValue(std::int64_t{2136}));
    EXPECT_EQ(stored.get("targetGoalKey"), EncodableValue("res_maintenance"));
    EXPECT_EQ(stored.get("targetGoalLabel"),
              EncodableValue(platform::toolkit::tr(QStringLiteral("res_maintenance")).toStdString()));
    EXPECT_TRUE(waitFor([&] { return find<QWidget>(screen, "approvedGoalCard")->isVisible(); }));

    m_localization->setLocale(QStringLiteral("ar"));
    EXPECT_TRUE(waitFor([&] {
        return find<QLabel>(screen, "approvedGoal")->text() ==
               platform::toolkit::tr(QStringLiteral("res_maintenance"));
    }));
    EXPECT_NE(find<QLabel>(screen, "approvedGoal")->text(),
              QString::fromStdString(*stored.get("targetGoalLabel").getIf<std::string>()));

    // The approved goal and its row are marked by a drawn tick, not a picture character.
    EXPECT_EQ(torvel::testing::pictureTextsIn(screen), std::string());
    EXPECT_FALSE(find<QLabel>(screen, "approvedGlyph")->pixmap().isNull());
    auto* mark = find<QLabel>(screen, "approvedMark");
    EXPECT_FALSE(mark->pixmap().isNull());
    EXPECT_FALSE(mark->accessibleName().isEmpty());
}

// The same "30.5" that the calculator rejects shows val_not_number under the age field, and no
// results are produced.
TEST_F(ToolsScreenTest, ANonNumberIsReportedUnderItsField) {
    auto* screen = openTools();
    find<QLineEdit>(screen, "ageField")->setText(QStringLiteral("30.5"));
    find<QPushButton>(screen, "calculateButton")->click();
    EXPECT_TRUE(screen->results().empty());
    EXPECT_TRUE(find<QLabel>(screen, "ageError")->isVisible());
    EXPECT_EQ(find<QLabel>(screen, "ageError")->text(),
              platform::toolkit::tr(QStringLiteral("val_not_number")));
}

// Each field gets "30 cm", "31 cm" and so on in field order. An empty hips field blocks the save
// and shows only its own error. Two spaces are then accepted and stored exactly as typed.
TEST_F(ToolsScreenTest, MeasurementsAreSavedAsTypedAndAllNineListed) {
    auto* screen = openTools();
    find<QTabWidget>(screen, "toolTabs")->setCurrentIndex(1);
    EXPECT_TRUE(waitFor([&] { return find<QLabel>(screen, "noMeasurementsText")->isVisible(); }));
    const auto& fields = torvel::measureFields();
    for (std::size_t i = 0; i < fields.size(); ++i)
        find<QLineEdit>(screen, (std::string(fields[i].key) + "Field").c_str())
            ->setText(QStringLiteral("%1 cm").arg(30 + i));
    find<QLineEdit>(screen, "hipsField")->clear();
    find<QPushButton>(screen, "saveMeasurementsButton")->click();
    QTest::qWait(200);
    EXPECT_TRUE(find<QLabel>(screen, "hipsError")->isVisible());
    EXPECT_FALSE(find<QLabel>(screen, "neckError")->isVisible());
    EXPECT_TRUE(query(cloud::Store::instance().doc("players/p1").collection("measurements")).empty());

    find<QLineEdit>(screen, "hipsField")->setText(QStringLiteral("  "));
    find<QPushButton>(screen, "saveMeasurementsButton")->click();
    ASSERT_TRUE(waitFor([&] {
        return query(cloud::Store::instance().doc("players/p1").collection("measurements")).size() == 1;
    }));
    const auto sets = query(cloud::Store::instance().doc("players/p1").collection("measurements"));
    // The saved set holds one more entry than the nine measurement fields. Afterwards the fields
    // are cleared, so neck shows empty.
    EXPECT_EQ(sets[0].data.size(), 10u);
    EXPECT_EQ(sets[0].get("hips"), EncodableValue("  "));
    EXPECT_EQ(sets[0].get("neck"), EncodableValue("30 cm"));
    EXPECT_TRUE(find<QLineEdit>(screen, "neckField")->text().isEmpty());
    ASSERT_TRUE(waitFor(
        [&] { return screen->findChildren<QLabel*>(QStringLiteral("measurementChip")).size() == 9; }));
    QStringList chips;
    for (auto* chip : screen->findChildren<QLabel*>(QStringLiteral("measurementChip")))
        chips << chip->text();
    for (const auto& field : fields)
        EXPECT_TRUE(
            chips.join(QLatin1Char('|')).contains(platform::toolkit::tr(QString::fromLatin1(field.labelKey))))
            << field.key;
    // The entry's header: a drawn history icon beside its date and the hint.
    auto* header = screen->findChild<QToolButton*>(QStringLiteral("measurementHeader"));
    ASSERT_NE(header, nullptr);
    EXPECT_FALSE(header->icon().isNull());
    EXPECT_TRUE(header->text().contains(platform::toolkit::tr(QStringLiteral("msg_click_details"))));
}

TEST_F(ToolsScreenTest, AFailedArchiveQueryShowsAnErrorNotASpinner) {
    seedPlayer("p1");
    // The store channel is cut before the screen opens, so the measurement query fails. The tab
    // must show its error text.
    m_messenger->hostSide().setMessageHandler(platform::plugins::kCloudStoreChannel, nullptr);
    m_navigator->push(new QWidget);
    auto* screen =
        new torvel::PlayerToolsScreen(QStringLiteral("p1"), 30, 80.0, 180.0, QStringLiteral("male"));
    m_navigator->push(screen);
    current();
    find<QTabWidget>(screen, "toolTabs")->setCurrentIndex(1);
    EXPECT_TRUE(waitFor([&] { return find<QLabel>(screen, "measurementsErrorText")->isVisible(); }));
}

// On a wide window the tools keep to a form's width in the middle; a tablet's width uses it all for its
// two columns.
TEST_F(ToolsScreenTest, TheToolsKeepToAFormsWidthOnWideWindows) {
    struct Case {
        QSize window;
        bool capped;
    };
    // A 1600×1000 window must cap the tabs at 720 scaled pixels, plus one of rounding, and centre
    // them within two pixels. An 800×600 window lets them use all but 40 pixels of the screen.
    for (const Case& c : {Case{QSize(1600, 1000), true}, Case{QSize(800, 600), false}}) {
        m_navigator->resize(c.window);
        auto* screen = openTools();
        QTest::qWait(100);
        auto* tabs = find<QTabWidget>(screen, "toolTabs");
        const double scale = torvel::ScaleContext::of(screen).scale;
        if (c.capped) {
            EXPECT_LE(tabs->width(), 720 * scale + 1);
            const QPoint centre = tabs->mapTo(screen, tabs->rect().center());
            EXPECT_NEAR(centre.x(), screen->width() / 2, 2) << "not centred";
        } else {
            EXPECT_GT(tabs->width(), screen->width() - 40);
        }
        // Popping the screen and finishing the transition lets the next case open a fresh screen
        // at the new window size.
        m_navigator->pop();
        m_navigator->finishTransitions();
    }
}

}  // namespace
