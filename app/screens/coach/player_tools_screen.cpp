/*
 * Runs the coach's tools for one player as two tabs: a calorie calculator and a body-measurements
 * form with an archive of earlier sets. The constructor builds both tabs, fills age, weight and
 * height from its arguments, then listens to the player document and to the player's measurements
 * collection. Each player snapshot lands in m_playerDoc and redraws the approved-goal card and the
 * result rows, so approving a result shows up only when the listener delivers the written target.
 * Calculating fills m_results; approving writes the target fields; saving adds a measurement set.
 * Language and scale changes redraw the translated and sized parts.
 */
#include "app/screens/coach/player_tools_screen.h"

#include <QBoxLayout>
#include <QComboBox>
#include <QEvent>
#include <QFrame>
#include <QGridLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPointer>
#include <QPushButton>
#include <QScrollArea>
#include <QStackedWidget>
#include <QTabWidget>
#include <QToolButton>
#include <exception>

#include "app/models/document_keys.h"
#include "app/screens/coach/coach_icons.h"
#include "app/screens/coach/coach_rules.h"
#include "app/screens/coach/player_values.h"
#include "app/services/refusal_text.h"
#include "app/utils/app_bar.h"
#include "app/utils/date_text.h"
#include "app/utils/kit/colors.h"
#include "app/utils/kit/drop_down.h"
#include "app/utils/kit/line_icons.h"
#include "app/utils/kit/metrics.h"
#include "app/utils/kit/scroll_page.h"
#include "app/utils/kit/shown_label.h"
#include "app/utils/kit/styles.h"
#include "app/utils/responsive_layout.h"
#include "app/utils/shared_callbacks.h"
#include "app/utils/shown_text.h"
#include "platform/toolkit/clock.h"
#include "platform/toolkit/localization.h"
#include "platform/toolkit/message_bar.h"

namespace torvel {

namespace toolkit = platform::toolkit;

namespace {

// Field names in the player document that hold the approved goal; saveTargetCalories writes all
// four, while storedTarget and rebuildApproved read them back.
constexpr char kTargetCalories[] = "targetCalories";
constexpr char kTargetGoalLabel[] = "targetGoalLabel";
constexpr char kTargetGoalKey[] = "targetGoalKey";
constexpr char kLastCalorieUpdate[] = "lastCalorieUpdate";

// Reference to the player's document in the players collection, keyed by the player id; the
// measurements collection hangs under it.
cloud::DocumentReference playerDocument(const QString& playerId) {
    return cloud::Store::instance().collection(models::collections::kPlayers).doc(playerId.toStdString());
}

// The tabs' width on wide windows, where each tab is one column: a form's width (STYLE.md).
constexpr double kToolsMaxContentWidth = 720;

// Wraps content in a frameless scroll area; widgetResizable lets the content follow the area's
// width, so only vertical scrolling is needed.
QScrollArea* scrolling(QWidget* content, QWidget* parent) {
    auto* scroll = new QScrollArea(parent);
    scroll->setWidgetResizable(true);
    scroll->setFrameShape(QFrame::NoFrame);
    scroll->setWidget(content);
    return scroll;
}

// The approved calorie target as a whole number. Integer values come back as they are, and real
// values are rounded with coach::roundedCalories. A document that does not exist, a missing field,
// or a field of another type yields no target, and then the approved card is hidden and no result
// row is marked.
std::optional<qint64> storedTarget(const cloud::DocumentSnapshot& doc) {
    if (!doc.exists)
        return std::nullopt;
    const auto& value = doc.get(kTargetCalories);
    if (const auto* whole = value.getIf<std::int64_t>())
        return *whole;
    if (const auto* real = value.getIf<double>())
        return coach::roundedCalories(*real);
    return std::nullopt;
}

// Error message shown in the message bar: the translated prefix followed by the refusal text
// derived from the exception.
QString toolsErrorText(const std::exception& error) {
    return toolkit::tr(QStringLiteral("error_prefix")) + refusalText(error);
}

}  // namespace

// The nine measurement fields in display order. Each pairs the key stored in a measurement
// document with the translation key of its label. The archive chips follow this order, and
// retranslate looks up m_measureLabels by these keys. buildMeasurementsTab creates its edits from
// its own list of the same names, so both lists have to change together.
const std::vector<MeasureField>& measureFields() {
    static const std::vector<MeasureField> fields{
        {"neck", "label_neck"},   {"shoulders", "label_shoulders"}, {"chest", "label_chest"},
        {"waist", "label_waist"}, {"arm_right", "label_arm_right"}, {"arm_left", "label_arm_left"},
        {"thigh", "label_thigh"}, {"calf", "label_calf"},           {"hips", "label_hips"}};
    return fields;
}

// Stores one measurement set as a new document in the player's measurements collection. The date
// is a server timestamp, and every field is stored as text exactly as typed. A field missing from
// values is stored as an empty string, because QMap::value then returns an empty QString. Failures
// from add propagate to the caller.
QCoro::Task<> saveMeasurementSet(QString playerId, QMap<QString, QString> values) {
    cloud::EncodableMap set;
    set[cloud::EncodableValue("date")] = cloud::FieldValue::serverTimestamp();
    for (const auto& field : measureFields())
        set[cloud::EncodableValue(field.key)] =
            cloud::EncodableValue(values.value(QString::fromLatin1(field.key)).toStdString());
    const cloud::CollectionReference sets =
        playerDocument(playerId).collection(models::collections::kMeasurements);
    co_await sets.add(std::move(set));
}

// The bar starts in the default home colour until setBarColor is called. A gender of exactly
// "female" preselects the second sex entry; any other value selects male.
PlayerToolsScreen::PlayerToolsScreen(QString playerId, qint64 age, double weight, double height,
                                     QString gender, QWidget* parent)
    : QWidget(parent), m_playerId(std::move(playerId)), m_gender(std::move(gender)) {
    setObjectName(QStringLiteral("playerToolsScreen"));
    setAttribute(Qt::WA_StyledBackground, true);
    kit::setPageBackground(this, kit::pageBackground());
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);
    m_bar = new AppBar(QString(), coach::homeBarColor(coach::StartUpData::defaults()), true, this);
    column->addWidget(m_bar);
    m_tabs = new QTabWidget(this);
    m_tabs->setObjectName(QStringLiteral("toolTabs"));
    m_tabs->addTab(buildCalculatorTab(), QString());
    m_tabs->addTab(buildMeasurementsTab(), QString());
    m_tabsRow = new QHBoxLayout;
    m_tabsRow->setContentsMargins(0, 0, 0, 0);
    m_tabsRow->addWidget(m_tabs);
    column->addLayout(m_tabsRow, 1);

    // The edits exist at this point because buildCalculatorTab registered them under these keys;
    // the values are prefilled before retranslate.
    m_calcFields.value(QStringLiteral("age"))->setText(QString::number(age));
    m_calcFields.value(QStringLiteral("weight"))->setText(coach::realText(weight));
    m_calcFields.value(QStringLiteral("height"))->setText(coach::realText(height));
    // retranslate has to come after both tabs are built because it dereferences their labels. It
    // also calls the rebuild methods while no snapshot has arrived, which leaves the archive on
    // its spinner page.
    retranslate();

    // Each snapshot replaces m_playerDoc and redraws the card and the result rows, so result
    // highlighting follows the stored target. On error the snapshot is reset and only the card is
    // redrawn; the result rows keep their marks until their next rebuild.
    m_playerListener = playerDocument(m_playerId)
                           .listen(
                               this,
                               [this](const cloud::DocumentSnapshot& snapshot) {
                                   m_playerDoc = snapshot;
                                   rebuildApproved();
                                   rebuildResults();
                               },
                               [this](const std::exception&) {
                                   m_playerDoc = cloud::DocumentSnapshot();
                                   rebuildApproved();
                               });
    // The archive is ordered by each set's server-set date field.
    const std::string dateKey = "date";
    const cloud::Query archive =
        playerDocument(m_playerId).collection(models::collections::kMeasurements).orderBy(dateKey, true);
    // A successful snapshot clears m_archiveFailed, so the archive recovers from an earlier error
    // as soon as data arrives again.
    m_archiveListener = archive.listen(
        this,
        [this](const cloud::QuerySnapshot& snapshot) {
            m_archiveFailed = false;
            m_measurements = snapshot.documents;
            rebuildArchive();
        },
        [this](const std::exception& error) {
            qWarning() << "measurements query failed:" << error.what();
            m_archiveFailed = true;
            rebuildArchive();
        });
}

void PlayerToolsScreen::setBarColor(const QColor& color) {
    m_bar->setBackground(color);
}

QColor PlayerToolsScreen::barColor() const {
    return m_bar->background();
}

// Builds the form and the results pane, each in its own scroll area, inside a box layout whose
// direction applyScale switches between stacked and side by side.
QWidget* PlayerToolsScreen::buildCalculatorTab() {
    auto* page = new QWidget(this);
    page->setObjectName(QStringLiteral("calculatorTab"));
    m_calcLayout = new QBoxLayout(QBoxLayout::TopToBottom, page);

    auto* left = new QWidget(page);
    auto* leftColumn = new QVBoxLayout(left);
    // The card showing the approved goal stays hidden until rebuildApproved finds a stored target.
    m_approvedCard = new QFrame(left);
    m_approvedCard->setObjectName(QStringLiteral("approvedGoalCard"));
    m_approvedCard->setStyleSheet(kit::cardStyle(m_approvedCard->objectName(),
                                                 kit::CardLook{kit::green(50), kit::green(), 12, 1}, 1.0));
    auto* cardColumn = new QVBoxLayout(m_approvedCard);
    m_approvedTitle = new QLabel(m_approvedCard);
    m_approvedTitle->setObjectName(QStringLiteral("approvedTitle"));
    m_approvedGoal = new QLabel(m_approvedCard);
    m_approvedGoal->setTextFormat(Qt::PlainText);  // a stored label shows as stored
    m_approvedGoal->setObjectName(QStringLiteral("approvedGoal"));
    m_approvedCalories = new QLabel(m_approvedCard);
    m_approvedCalories->setObjectName(QStringLiteral("approvedCalories"));
    auto* titleRow = new QHBoxLayout;
    m_approvedGlyph = new QLabel(m_approvedCard);
    m_approvedGlyph->setObjectName(QStringLiteral("approvedGlyph"));
    titleRow->addWidget(m_approvedGlyph);
    titleRow->addWidget(m_approvedTitle, 1);
    cardColumn->addLayout(titleRow);
    cardColumn->addWidget(m_approvedGoal);
    cardColumn->addWidget(m_approvedCalories);
    m_approvedCard->hide();
    leftColumn->addWidget(m_approvedCard);

    // Creates a label, an edit and a hidden error label, and registers each under the same key in
    // m_calcLabels, m_calcFields and m_calcErrors. The constructor, retranslate and
    // calculateCalories reach the widgets only through these keys.
    auto field = [&](const char* name, QWidget* parent) {
        const QString key = QString::fromLatin1(name);
        auto* box = new QWidget(parent);
        auto* boxColumn = new QVBoxLayout(box);
        boxColumn->setContentsMargins(0, 0, 0, 0);
        auto* label = new QLabel(box);
        m_calcLabels.insert(key, label);
        boxColumn->addWidget(label);
        auto* edit = new QLineEdit(box);
        edit->setObjectName(key + QStringLiteral("Field"));
        edit->setInputMethodHints(Qt::ImhFormattedNumbersOnly);
        m_calcFields.insert(key, edit);
        boxColumn->addWidget(edit);
        auto* error = new QLabel(box);
        error->setObjectName(key + QStringLiteral("Error"));
        kit::setTextColor(error, kit::red(700));
        error->hide();
        m_calcErrors.insert(key, error);
        boxColumn->addWidget(error);
        kit::clearErrorOnEdit(edit, error);
        return box;
    };
    auto* grid = new QGridLayout;
    grid->addWidget(field("age", left), 0, 0);
    auto* sexBox = new QWidget(left);
    auto* sexColumn = new QVBoxLayout(sexBox);
    sexColumn->setContentsMargins(0, 0, 0, 0);
    m_sexLabel = new QLabel(sexBox);
    sexColumn->addWidget(m_sexLabel);
    m_sex = new kit::DropDown(sexBox);
    m_sex->setObjectName(QStringLiteral("sexField"));
    // Items carry "male" and "female" as data and get their text in retranslate; calculateCalories
    // tests the data, not the shown text.
    m_sex->addItem(QString(), QStringLiteral("male"));
    m_sex->addItem(QString(), QStringLiteral("female"));
    m_sex->setCurrentIndex(m_gender == QLatin1String("female") ? 1 : 0);
    sexColumn->addWidget(m_sex);
    sexColumn->addStretch();
    grid->addWidget(sexBox, 0, 1);
    grid->addWidget(field("height", left), 1, 0);
    grid->addWidget(field("weight", left), 1, 1);
    leftColumn->addLayout(grid);
    m_activityLabel = new QLabel(left);
    leftColumn->addWidget(m_activityLabel);
    m_activity = new kit::DropDown(left);
    m_activity->setObjectName(QStringLiteral("activityField"));
    // Each activity item carries its factor as data. retranslate sets the text by index, so the
    // items must stay in the order of coach::activityLevels().
    for (const auto& level : coach::activityLevels())
        m_activity->addItem(QString(), level.factor);
    leftColumn->addWidget(m_activity);
    // This error label has no edit of its own, but it sits in m_calcErrors under "activity", so
    // calculateCalories shows and hides it like the field errors.
    auto* activityError = new QLabel(left);
    activityError->setObjectName(QStringLiteral("activityError"));
    kit::setTextColor(activityError, kit::red(700));
    activityError->hide();
    m_calcErrors.insert(QStringLiteral("activity"), activityError);
    leftColumn->addWidget(activityError);
    // The click lambda discards the returned task.
    m_calculate = new QPushButton(left);
    m_calculate->setObjectName(QStringLiteral("calculateButton"));
    connect(m_calculate, &QPushButton::clicked, this, [this] { calculateCalories(); });
    leftColumn->addWidget(m_calculate);
    leftColumn->addStretch();

    m_resultsBox = new QWidget(page);
    m_resultsBox->setObjectName(QStringLiteral("resultsBox"));
    m_resultsLayout = new QVBoxLayout(m_resultsBox);
    m_calcLayout->addWidget(scrolling(left, page), 1);
    m_calcLayout->addWidget(scrolling(m_resultsBox, page), 1);
    return page;
}

// Builds the measurement form and the archive pane. Their stretch is 4:3 when stacked; applyScale
// changes it to 2:3 on a tablet.
QWidget* PlayerToolsScreen::buildMeasurementsTab() {
    auto* page = new QWidget(this);
    page->setObjectName(QStringLiteral("measurementsTab"));
    m_measureLayout = new QBoxLayout(QBoxLayout::TopToBottom, page);
    auto* form = new QWidget(page);
    auto* formColumn = new QVBoxLayout(form);
    m_newHeading = new QLabel(form);
    formColumn->addWidget(m_newHeading);
    auto* grid = new QGridLayout;
    const char* order[] = {"neck",     "shoulders", "chest", "waist", "arm_right",
                           "arm_left", "thigh",     "calf",  "hips"};
    int index = 0;
    for (const char* name : order) {
        const QString key = QString::fromLatin1(name);
        auto* box = new QWidget(form);
        auto* boxColumn = new QVBoxLayout(box);
        boxColumn->setContentsMargins(0, 0, 0, 0);
        auto* label = new QLabel(box);
        m_measureLabels.insert(key, label);
        boxColumn->addWidget(label);
        auto* edit = new QLineEdit(box);
        edit->setObjectName(key + QStringLiteral("Field"));
        edit->setInputMethodHints(Qt::ImhFormattedNumbersOnly);
        m_measureFields.insert(key, edit);
        boxColumn->addWidget(edit);
        auto* error = new QLabel(box);
        error->setObjectName(key + QStringLiteral("Error"));
        kit::setTextColor(error, kit::red(700));
        error->hide();
        m_measureErrors.insert(key, error);
        boxColumn->addWidget(error);
        kit::clearErrorOnEdit(edit, error);
        // Two fields per row: index / 2 is the row and index % 2 the column. For example, "hips"
        // at index 8 lands in row 4, column 0, alone.
        grid->addWidget(box, index / 2, index % 2);
        ++index;
    }
    formColumn->addLayout(grid);
    m_saveMeasurements = new QPushButton(form);
    m_saveMeasurements->setObjectName(QStringLiteral("saveMeasurementsButton"));
    // The click lambda discards the returned task; the m_savingMeasurements guard inside stops a
    // second save while one is running.
    connect(m_saveMeasurements, &QPushButton::clicked, this, [this] { saveMeasurements(); });
    formColumn->addWidget(m_saveMeasurements);
    formColumn->addStretch();

    auto* archive = new QWidget(page);
    archive->setObjectName(QStringLiteral("measurementsArchive"));
    archive->setAttribute(Qt::WA_StyledBackground, true);
    archive->setStyleSheet(
        QStringLiteral("#measurementsArchive{background:%1;}").arg(kit::css(kit::grey(100))));
    auto* archiveColumn = new QVBoxLayout(archive);
    m_archiveHeading = new QLabel(archive);
    archiveColumn->addWidget(m_archiveHeading);
    // Stack pages in order: 0 spinner, 1 empty text, 2 error text, 3 scrolled list. rebuildArchive
    // selects pages 0 and 3 by index, so this order has to stay.
    m_archiveStack = new QStackedWidget(archive);
    m_archiveStack->addWidget(buildBusySpinner(archive));
    m_archiveEmpty = new QLabel(archive);
    m_archiveEmpty->setObjectName(QStringLiteral("noMeasurementsText"));
    m_archiveEmpty->setAlignment(Qt::AlignCenter);
    m_archiveStack->addWidget(m_archiveEmpty);
    m_archiveError = new QLabel(archive);
    m_archiveError->setObjectName(QStringLiteral("measurementsErrorText"));
    m_archiveError->setAlignment(Qt::AlignCenter);
    m_archiveError->setWordWrap(true);
    kit::setTextColor(m_archiveError, kit::red(700));
    m_archiveStack->addWidget(m_archiveError);
    m_archiveList = new QWidget(archive);
    m_archiveList->setObjectName(QStringLiteral("measurementsList"));
    m_archiveLayout = new QVBoxLayout(m_archiveList);
    m_archiveStack->addWidget(scrolling(m_archiveList, archive));
    archiveColumn->addWidget(m_archiveStack, 1);

    m_measureLayout->addWidget(scrolling(form, page), 4);
    m_measureLayout->addWidget(archive, 3);
    return page;
}

// Sets every translated text. Error labels keep their message key in the "messageKey" property so
// that a shown error is translated again; an empty key clears the text. The rebuild calls at the
// end redo the texts that are built into generated rows.
void PlayerToolsScreen::retranslate() {
    m_bar->setTitle(toolkit::tr(QStringLiteral("title_player_tools")));
    kit::setShownTabText(m_tabs, 0, toolkit::tr(QStringLiteral("tab_calorie_calc")));
    kit::setShownTabText(m_tabs, 1, toolkit::tr(QStringLiteral("tab_measurements")));
    m_calcLabels.value(QStringLiteral("age"))->setText(toolkit::tr(QStringLiteral("label_age")));
    m_calcLabels.value(QStringLiteral("height"))
        ->setText(toolkit::tr(QStringLiteral("label_height_cm_field")));
    m_calcLabels.value(QStringLiteral("weight"))
        ->setText(toolkit::tr(QStringLiteral("label_weight_kg_field")));
    m_sexLabel->setText(toolkit::tr(QStringLiteral("label_gender")));
    m_sex->setItemText(0, toolkit::tr(QStringLiteral("gender_male")));
    m_sex->setItemText(1, toolkit::tr(QStringLiteral("gender_female")));
    m_activityLabel->setText(toolkit::tr(QStringLiteral("label_activity_level")));
    for (int i = 0; i < static_cast<int>(coach::activityLevels().size()); ++i)
        m_activity->setItemText(i, toolkit::tr(QString::fromLatin1(coach::activityLevels()[i].key)));
    kit::setShownText(m_calculate, toolkit::tr(QStringLiteral("btn_calc_calories")));
    for (auto* errors : {&m_calcErrors, &m_measureErrors}) {
        for (QLabel* error : *errors) {
            const QString key = error->property("messageKey").toString();
            error->setText(key.isEmpty() ? QString() : toolkit::tr(key));
        }
    }
    m_newHeading->setText(toolkit::tr(QStringLiteral("title_new_measurements")));
    for (const auto& field : measureFields())
        m_measureLabels.value(QString::fromLatin1(field.key))
            ->setText(toolkit::tr(QString::fromLatin1(field.labelKey)));
    // The save button keeps its "saving" text when the language changes during a save.
    kit::setShownText(m_saveMeasurements,
                      toolkit::tr(m_savingMeasurements ? QStringLiteral("btn_saving")
                                                       : QStringLiteral("btn_save_measurements")));
    m_archiveHeading->setText(toolkit::tr(QStringLiteral("title_measurements_archive")));
    m_archiveEmpty->setText(toolkit::tr(QStringLiteral("msg_no_prev_measurements")));
    m_archiveError->setText(toolkit::tr(QStringLiteral("err_measurements_load")));
    rebuildApproved();
    rebuildResults();
    rebuildArchive();
}

// Returns early unless the scale or the tablet flag changed, so most resize events restyle
// nothing. On a tablet both tabs lay out side by side; otherwise they stack.
void PlayerToolsScreen::applyScale() {
    const ScaleContext context = ScaleContext::of(this);
    if (context.scale == m_scale && context.isTablet == m_tablet)
        return;
    m_scale = context.scale;
    m_tablet = context.isTablet;
    const double s = m_scale;
    m_bar->applyScale(s);
    m_calcLayout->setDirection(m_tablet ? QBoxLayout::LeftToRight : QBoxLayout::TopToBottom);
    m_measureLayout->setDirection(m_tablet ? QBoxLayout::LeftToRight : QBoxLayout::TopToBottom);
    m_measureLayout->setStretch(0, m_tablet ? 2 : 4);
    m_measureLayout->setStretch(1, 3);
    m_calculate->setMinimumHeight(kit::px(44, s));
    m_calculate->setStyleSheet(kit::filledButtonStyle(kit::indigo(700), s));
    m_saveMeasurements->setMinimumHeight(kit::px(44, s));
    m_saveMeasurements->setStyleSheet(kit::filledButtonStyle(kit::green(800), s));
    for (QLabel* heading : {m_newHeading, m_archiveHeading}) {
        QFont font = heading->font();
        font.setBold(true);
        font.setPixelSize(kit::px(17, s));
        heading->setFont(font);
    }
    // Result rows depend on the scale and on the tablet flag (the empty-state hint), so they are
    // rebuilt here.
    rebuildResults();
}

void PlayerToolsScreen::changeEvent(QEvent* event) {
    if (event->type() == QEvent::LanguageChange)
        retranslate();
    QWidget::changeEvent(event);
}

// applyScale runs first so that m_tablet and m_scale are current for the margin. On a tablet the
// cap is the full width, giving no margin. Otherwise, at scale 1 and width 1000 the cap is 720 and
// each side gets 140. A width of 600 gives -60, which is clamped to 0.
void PlayerToolsScreen::resizeEvent(QResizeEvent* event) {
    QWidget::resizeEvent(event);
    applyScale();
    // Side by side on a tablet's width; on wide windows one column of a form's width in the middle.
    const int cap = m_tablet ? width() : kit::px(kToolsMaxContentWidth, m_scale);
    const int side = std::max(0, (width() - cap) / 2);
    m_tabsRow->setContentsMargins(side, 0, side, 0);
}

// Validation comes from coach::readCalorieInput.
void PlayerToolsScreen::calculateCalories() {
    const coach::CalorieReading reading = coach::readCalorieInput(
        m_calcFields.value(QStringLiteral("age"))->text(),
        m_calcFields.value(QStringLiteral("weight"))->text(),
        m_calcFields.value(QStringLiteral("height"))->text(),
        m_sex->currentData().toString() == QLatin1String("male"), m_activity->currentData().toDouble());
    // Each error label takes the key of the last error reported for its field, or none, in which
    // case it is cleared and hidden. Labels without an error in this reading are therefore reset.
    for (auto it = m_calcErrors.begin(); it != m_calcErrors.end(); ++it) {
        QString key;
        for (const auto& error : reading.errors) {
            if (error.field == it.key())
                key = error.key;
        }
        it.value()->setProperty("messageKey", key);
        it.value()->setText(key.isEmpty() ? QString() : toolkit::tr(key));
        it.value()->setVisible(!key.isEmpty());
    }
    // With invalid input the function returns here, and the previous results and rows stay as they
    // were.
    if (!reading.input)
        return;
    m_results = coach::calculateCalories(*reading.input);
    // Result labels are translated once here and kept beside m_results. They stay in the language
    // in use when the calculation ran.
    m_resultLabels.clear();
    for (const auto& result : m_results)
        m_resultLabels.push_back(toolkit::tr(result.key));
    rebuildResults();
}

// Removes the old rows with deleteLater. The scale falls back to 1 before applyScale has run once.
void PlayerToolsScreen::rebuildResults() {
    while (QLayoutItem* item = m_resultsLayout->takeAt(0)) {
        if (item->widget() != nullptr)
            item->widget()->deleteLater();
        delete item;
    }
    const double s = m_scale > 0 ? m_scale : 1.0;
    // With no results, only a tablet shows the fill-in hint, because there the results pane sits
    // beside the form.
    if (m_results.empty()) {
        if (m_tablet) {
            auto* hint = new QLabel(toolkit::tr(QStringLiteral("msg_fill_data_calc")), m_resultsBox);
            hint->setObjectName(QStringLiteral("fillDataHint"));
            hint->setAlignment(Qt::AlignCenter);
            hint->setWordWrap(true);
            kit::setTextColor(hint, kit::grey(600));
            m_resultsLayout->addWidget(hint);
        }
        m_resultsLayout->addStretch();
        return;
    }
    auto* heading = new QLabel(toolkit::tr(QStringLiteral("title_suggested_results")), m_resultsBox);
    QFont bold = heading->font();
    bold.setBold(true);
    bold.setPixelSize(kit::px(17, s));
    heading->setFont(bold);
    m_resultsLayout->addWidget(heading);
    const std::optional<qint64> target = storedTarget(m_playerDoc);
    const QString maintenance = toolkit::tr(QStringLiteral("res_maintenance"));
    for (std::size_t i = 0; i < m_results.size(); ++i) {
        const auto& result = m_results[i];
        const QString label = m_resultLabels[i];
        const qint64 rounded = coach::roundedCalories(result.kcal);
        // A row counts as approved when the stored target equals this result's rounded calories.
        const bool approved = target && *target == rounded;
        auto* row = new QFrame(m_resultsBox);
        row->setObjectName(QStringLiteral("resultRow"));
        row->setProperty("resultKey", result.key);
        row->setProperty("approved", approved);
        // Approved rows get a green border of width 2. The maintenance row is recognised by
        // comparing its translated label with the translated "res_maintenance" and gets indigo.
        // All other rows are white.
        const kit::CardLook look = approved ? kit::CardLook{kit::green(50), kit::green(), 12, 2}
                                   : label == maintenance
                                       ? kit::CardLook{kit::indigo(50), kit::indigo(), 12, 1}
                                       : kit::CardLook{kit::white(), kit::grey(300), 12, 1};
        row->setStyleSheet(kit::cardStyle(QStringLiteral("resultRow"), look, s));
        auto* line = new QHBoxLayout(row);
        auto* texts = new QVBoxLayout;
        auto* title = new QLabel(label, row);
        QFont titleFont = title->font();
        titleFont.setBold(true);
        title->setFont(titleFont);
        texts->addWidget(title);
        auto* value = new QLabel(
            QString::number(rounded) + QLatin1Char(' ') + toolkit::tr(QStringLiteral("label_calories_unit")),
            row);
        value->setObjectName(QStringLiteral("resultValue"));
        texts->addWidget(value);
        line->addLayout(texts, 1);
        // While an approval is being saved, every row shows a spinner instead of a button, so no
        // second approval can start from the rows.
        if (m_approving) {
            line->addWidget(buildBusySpinner(row, 0.5));
        } else if (approved) {
            auto* check = new QLabel(row);
            check->setObjectName(QStringLiteral("approvedMark"));
            check->setPixmap(kit::lineGlyph(kit::LineGlyph::Tick, kit::green(700), kit::px(20, s),
                                            qMax<qreal>(2.0, row->devicePixelRatioF())));
            check->setAccessibleName(toolkit::tr(QStringLiteral("label_approved_goal")));
            line->addWidget(check);
        } else {
            auto* approve = new QPushButton(kit::shownLabel(toolkit::tr(QStringLiteral("btn_approve"))), row);
            approve->setObjectName(QStringLiteral("approveButton"));
            approve->setStyleSheet(kit::tonalButtonStyle(kit::indigo(), s));
            // Key, label and kcal are copied into the lambda because m_results can be replaced
            // before the button is clicked.
            const QString key = result.key;
            const double kcal = result.kcal;
            connect(approve, &QPushButton::clicked, this,
                    [this, key, label, kcal] { saveTargetCalories(key, label, kcal); });
            line->addWidget(approve);
        }
        m_resultsLayout->addWidget(row);
    }
    m_resultsLayout->addStretch();
}

// Hides the card when no target is stored. Otherwise it shows the title, with the update date only
// when lastCalorieUpdate holds a timestamp, then the goal and then the calories.
void PlayerToolsScreen::rebuildApproved() {
    const std::optional<qint64> target = storedTarget(m_playerDoc);
    m_approvedCard->setVisible(target.has_value());
    if (!target)
        return;
    QString title = toolkit::tr(QStringLiteral("label_approved_goal"));
    if (const auto* time = m_playerDoc.get(kLastCalorieUpdate).getIf<cloud::Timestamp>())
        title +=
            QStringLiteral(" (") +
            isolated(dateText(QDateTime::fromMSecsSinceEpoch(time->toMilliseconds()).toLocalTime().date())) +
            QLatin1Char(')');
    m_approvedTitle->setText(title);
    // The tick is sized to the title font's line height, so it matches the text at any scale.
    const int glyph = QFontMetrics(m_approvedTitle->font()).height();
    m_approvedGlyph->setPixmap(
        kit::lineGlyph(kit::LineGlyph::Tick, kit::green(700), glyph, qMax<qreal>(2.0, devicePixelRatioF())));
    // The goal shows in the current language when its key is stored; older targets keep their label.
    const QString key = coach::textAt(m_playerDoc.data, kTargetGoalKey);
    const QString label = coach::textAt(m_playerDoc.data, kTargetGoalLabel);
    const bool hasLabel = m_playerDoc.get(kTargetGoalLabel).getIf<std::string>() != nullptr;
    // A stored key is translated; without one, a stored label string is shown shortened; with
    // neither, the generic custom-goal text appears.
    m_approvedGoal->setText(!key.isEmpty() ? toolkit::tr(key)
                            : hasLabel     ? shortened(label)
                                           : toolkit::tr(QStringLiteral("label_goal_custom")));
    m_approvedCalories->setText(QString::number(*target) + QLatin1Char(' ') +
                                toolkit::tr(QStringLiteral("label_calories_unit")));
}

// Returns at once if an approval is already running. The QPointer detects that the screen was
// destroyed during the await, and the coroutine then returns without touching members. The card is
// not redrawn here; the player listener redraws it once the update is reflected.
QCoro::Task<> PlayerToolsScreen::saveTargetCalories(QString key, QString label, double kcal) {
    if (m_approving)
        co_return;
    QPointer<PlayerToolsScreen> self(this);
    m_approving = true;
    rebuildResults();
    cloud::EncodableMap fields;
    // The stored target is the rounded whole number, the same value rebuildResults compares
    // against when it marks the approved row.
    fields[cloud::EncodableValue(kTargetCalories)] =
        cloud::EncodableValue(static_cast<std::int64_t>(coach::roundedCalories(kcal)));
    fields[cloud::EncodableValue(kTargetGoalLabel)] = cloud::EncodableValue(label.toStdString());
    fields[cloud::EncodableValue(kTargetGoalKey)] = cloud::EncodableValue(key.toStdString());
    fields[cloud::EncodableValue(kLastCalorieUpdate)] = cloud::FieldValue::serverTimestamp();
    const cloud::DocumentReference reference = playerDocument(m_playerId);
    QString failure;
    try {
        co_await reference.update(std::move(fields));
    } catch (const std::exception& error) {
        failure = toolsErrorText(error);
    }
    if (!self)
        co_return;
    if (failure.isEmpty())
        toolkit::MessageBar::show(
            this, toolkit::MessageKind::Success,
            toolkit::tr(QStringLiteral("msg_goal_approved"), {{QStringLiteral("label"), isolated(label)}}));
    else
        toolkit::MessageBar::show(this, toolkit::MessageKind::Error, failure);
    m_approving = false;
    rebuildResults();
}

// Checks only that each field is non-empty; the text is stored as typed. Every field is checked,
// so all empty fields show their error at once, and nothing is saved until all nine are filled.
QCoro::Task<> PlayerToolsScreen::saveMeasurements() {
    if (m_savingMeasurements)
        co_return;
    QPointer<PlayerToolsScreen> self(this);
    QMap<QString, QString> values;
    bool complete = true;
    for (auto it = m_measureFields.begin(); it != m_measureFields.end(); ++it) {
        const bool empty = it.value()->text().isEmpty();
        QLabel* error = m_measureErrors.value(it.key());
        error->setProperty("messageKey", empty ? QStringLiteral("val_required") : QString());
        error->setText(empty ? toolkit::tr(QStringLiteral("val_required")) : QString());
        error->setVisible(empty);
        complete = complete && !empty;
        values.insert(it.key(), it.value()->text());
    }
    if (!complete)
        co_return;
    // The button is disabled and relabelled for the duration of the save, and m_savingMeasurements
    // makes retranslate keep the "saving" text.
    m_savingMeasurements = true;
    m_saveMeasurements->setEnabled(false);
    kit::setShownText(m_saveMeasurements, toolkit::tr(QStringLiteral("btn_saving")));
    QString failure;
    try {
        co_await saveMeasurementSet(m_playerId, values);
    } catch (const std::exception& error) {
        failure = toolsErrorText(error);
    }
    if (!self)
        co_return;
    // The fields are cleared only on success, so a failed save keeps the input for another try.
    // The new set appears through the archive listener.
    if (failure.isEmpty()) {
        for (QLineEdit* field : m_measureFields)
            field->clear();
        toolkit::MessageBar::show(this, toolkit::MessageKind::Success,
                                  toolkit::tr(QStringLiteral("msg_measurements_saved")));
    } else {
        toolkit::MessageBar::show(this, toolkit::MessageKind::Error, failure);
    }
    m_savingMeasurements = false;
    m_saveMeasurements->setEnabled(true);
    kit::setShownText(m_saveMeasurements, toolkit::tr(QStringLiteral("btn_save_measurements")));
}

// Pages are chosen in priority order: error, then spinner while no snapshot has arrived, then
// empty text, then the list. Only the list path rebuilds its entries.
void PlayerToolsScreen::rebuildArchive() {
    if (m_archiveFailed) {
        m_archiveStack->setCurrentWidget(m_archiveError);
        return;
    }
    if (!m_measurements) {
        m_archiveStack->setCurrentIndex(0);
        return;
    }
    if (m_measurements->empty()) {
        m_archiveStack->setCurrentWidget(m_archiveEmpty);
        return;
    }
    while (QLayoutItem* item = m_archiveLayout->takeAt(0)) {
        if (item->widget() != nullptr)
            item->widget()->deleteLater();
        delete item;
    }
    const double s = m_scale > 0 ? m_scale : 1.0;
    for (const auto& set : *m_measurements) {
        auto* entry = new QFrame(m_archiveList);
        entry->setObjectName(QStringLiteral("measurementEntry"));
        entry->setStyleSheet(kit::cardStyle(QStringLiteral("measurementEntry"), s));
        auto* entryColumn = new QVBoxLayout(entry);
        const auto* time = set.get("date").getIf<cloud::Timestamp>();
        // A set without a timestamp, such as one whose server date is not yet filled in, shows the
        // current clock time instead.
        const QDateTime when =
            time != nullptr ? QDateTime::fromMSecsSinceEpoch(time->toMilliseconds()) : toolkit::Clock::now();
        auto* header = new QToolButton(entry);
        header->setObjectName(QStringLiteral("measurementHeader"));
        header->setToolButtonStyle(Qt::ToolButtonTextBesideIcon);
        header->setAutoRaise(true);
        header->setIconSize(QSize(kit::px(18, s), kit::px(18, s)));
        header->setIcon(coach_icons::icon(coach_icons::Glyph::History, kit::grey(700), kit::px(18, s)));
        kit::setShownText(header, isolated(dateText(when.toLocalTime().date())) + QStringLiteral("  ·  ") +
                                      toolkit::tr(QStringLiteral("msg_click_details")));
        entryColumn->addWidget(header);
        auto* chips = new QWidget(entry);
        chips->setObjectName(QStringLiteral("measurementChips"));
        auto* chipGrid = new QGridLayout(chips);
        // Chips are laid out three per row: index / 3 is the row and index % 3 the column. For
        // example, "arm_right" at index 4 goes to row 1, column 1.
        int index = 0;
        for (const auto& field : measureFields()) {
            auto* chip = new QLabel(toolkit::tr(QString::fromLatin1(field.labelKey)) + QStringLiteral(": ") +
                                        isolated(shortened(coach::textAt(set.data, field.key))),
                                    chips);
            chip->setObjectName(QStringLiteral("measurementChip"));
            // Plain text, so stored values never render as rich text.
            chip->setTextFormat(Qt::PlainText);
            kit::makeChip(chip, kit::indigo(700), s);
            chipGrid->addWidget(chip, index / 3, index % 3);
            ++index;
        }
        // Details start collapsed, and each click on the header toggles that entry's chips.
        chips->hide();
        connect(header, &QToolButton::clicked, chips, [chips] { chips->setVisible(!chips->isVisible()); });
        entryColumn->addWidget(chips);
        m_archiveLayout->addWidget(entry);
    }
    m_archiveLayout->addStretch();
    // Page 3 is the scrolled list page added last in buildMeasurementsTab.
    m_archiveStack->setCurrentIndex(3);
}

}  // namespace torvel

#include "moc_player_tools_screen.cpp"
