/*
 * Fills the shared plan editor with diet settings and supplies its meal rows, each a text box with
 * a numbered label and a remove button. Three parallel lists hold each row's field, label and
 * button in screen order, and every add or remove changes all three together. Rows are created and
 * deleted one widget at a time, while rebuildRows only renumbers, renames and restyles the rows
 * that exist. The editor calls back here to turn the meal texts into a draft string or a diet
 * document and to fill rows from a draft or an earlier diet.
 */
#include "app/screens/nutrition/assign_diet_screen.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPlainTextEdit>
#include <QToolButton>
#include <QVBoxLayout>

#include "app/models/diet_model.h"
#include "app/screens/nutrition/editor_parts.h"
#include "app/screens/nutrition/nutrition_rules.h"
#include "app/utils/kit/colors.h"
#include "app/utils/kit/line_icons.h"
#include "app/utils/kit/metrics.h"
#include "app/utils/kit/styles.h"
#include "platform/toolkit/localization.h"
#include "platform/toolkit/theme.h"

namespace torvel::nutrition {

namespace toolkit = platform::toolkit;
using toolkit::Theme;

namespace {

// Diet settings for the shared editor: green colours, the diet draft key, and the diet screen's
// object names and text keys; unlike the supplement setup it asks for draft save failures to be
// logged, and both log prefixes are the same text.
PlanEditorSetup dietSetup() {
    PlanEditorSetup setup;
    setup.kind = PlanKind::Diets;
    setup.collection = "diets";
    setup.draftKey = &dietDraftKey;
    setup.logsDraftSaveFailure = true;
    setup.accent = kit::green(800);
    setup.durationBorder = kit::green(200);
    setup.endDateColor = kit::green(900);
    setup.names = {.screen = "assignDietScreen",
                   .title = "dietTitle",
                   .formHolder = "dietFormHolder",
                   .form = "dietForm",
                   .copyLast = "copyLastDietButton",
                   .add = "addMealButton",
                   .save = "saveDietButton"};
    setup.keys = {.title = "title_assign_diet",
                  .quotaExceeded = "err_quota_exceeded_diet",
                  .draftQuestion = "draft_diet_desc",
                  .copied = "msg_diet_cloned_success",
                  .noPrevious = "msg_no_prev_diet",
                  .copiedLast = "msg_diet_copied",
                  .noRows = "msg_fill_one_meal",
                  .saved = "msg_diet_saved",
                  .endsAt = "msg_diet_ends_at",
                  .copyLastButton = "btn_copy_last_diet",
                  .addButton = "btn_add_another_meal",
                  .notesLabel = "label_general_notes",
                  .saveButton = "btn_save_diet"};
    setup.copyFailedLog = QStringLiteral("خطأ بجلب الدايت: ");
    setup.lastFailedLog = QStringLiteral("خطأ بجلب الدايت: ");
    return setup;
}

}  // namespace

AssignDietScreen::AssignDietScreen(QString playerId, QString playerName, std::optional<QString> sourceDietId,
                                   QWidget* parent)
    : PlanEditorScreen(dietSetup(), std::move(playerId), std::move(playerName), parent) {
    m_mealColumn = new QVBoxLayout;
    placeRows(m_mealColumn);
    // The first row is added before start runs, and without calling rowsChanged, because its text
    // is set before textChanged is connected.
    appendMealRow(QString());
    applyScale();
    retranslate();
    refresh();
    start(sourceDietId);
}

AssignDietScreen::~AssignDietScreen() = default;

QStringList AssignDietScreen::mealTexts() const {
    QStringList texts;
    for (const QPlainTextEdit* field : m_mealFields)
        texts.append(field->toPlainText());
    return texts;
}

void AssignDietScreen::addRow() {
    appendMealRow(QString());
    rebuildRows();
}

void AssignDietScreen::removeMeal(int position) {
    // Ignores positions out of range, including the -1 that indexOf gives for an unlisted field,
    // and never removes the last row. The row's label and button are its children and go with it,
    // so they are only dropped from their lists. Example: of three meals, removing position 1
    // leaves two rows relabelled 1 and 2.
    if (position < 0 || position >= m_mealFields.size() || m_mealFields.size() < 2)
        return;
    m_mealFields.takeAt(position)->parentWidget()->deleteLater();
    m_mealLabels.removeAt(position);
    m_mealRemovers.removeAt(position);
    rebuildRows();
    rowsChanged();
}

bool AssignDietScreen::rowsAreBlank() const {
    // Blank means exactly one row with no text at all; a row of spaces or two empty rows count as
    // filled.
    return m_mealFields.size() == 1 && m_mealFields.front()->toPlainText().isEmpty();
}

QString AssignDietScreen::encodeDraft(const QString& duration, const QString& notes) const {
    return encodeDietDraft(duration, notes, mealTexts());
}

std::optional<PlanEditorScreen::FormFill> AssignDietScreen::readDraft(const QString& stored) {
    const std::optional<DietDraft> draft = decodeDietDraft(stored);
    if (!draft)
        return std::nullopt;
    // The editor runs this callback later; a draft without meals leaves the rows as they are, and
    // an empty meal list becomes one blank row.
    return FormFill{draft->duration, draft->notes, [this, meals = draft->meals] {
                        if (meals)
                            setMeals(meals->isEmpty() ? QStringList{QString()} : *meals);
                    }};
}

PlanEditorScreen::FormFill AssignDietScreen::copiedPlan(const cloud::EncodableMap& plan) {
    const DietForm form = dietFormFrom(plan);
    return FormFill{form.duration, form.notes, [this, meals = form.meals] { setMeals(meals); }};
}

PlanEditorScreen::FormFill AssignDietScreen::newestPlan(const cloud::EncodableMap& plan) {
    (void)models::DietModel::fromMap(plan);
    return copiedPlan(plan);
}

PlanEditorScreen::PlanDocument AssignDietScreen::keptRows() const {
    // Only meals that keptMeals keeps are saved; with none an empty PlanDocument is returned,
    // otherwise a function that builds the diet document from the saved plan and these meals,
    // captured now.
    const QStringList meals = keptMeals(mealTexts());
    if (meals.isEmpty())
        return {};
    return [meals](const SavedPlan& plan) {
        return dietDocument(plan.playerId, plan.coachId, plan.gymId, plan.start, plan.days, meals,
                            plan.notes);
    };
}

void AssignDietScreen::setMeals(const QStringList& meals) {
    // The old rows are deleted later, but the lists are cleared at once, so every later lookup
    // sees only the new rows; at least one row is always left.
    for (QPlainTextEdit* field : m_mealFields)
        field->parentWidget()->deleteLater();
    m_mealFields.clear();
    m_mealLabels.clear();
    m_mealRemovers.clear();
    for (const QString& meal : meals)
        appendMealRow(meal);
    if (m_mealFields.isEmpty())
        appendMealRow(QString());
    rebuildRows();
}

void AssignDietScreen::appendMealRow(const QString& text) {
    auto* row = new QWidget(form());
    auto* rowLayout = new QHBoxLayout(row);
    rowLayout->setContentsMargins(0, 0, 0, 0);
    auto* fieldColumn = new QVBoxLayout;
    auto* label = new QLabel(row);
    auto* field = new QPlainTextEdit(row);
    field->setPlainText(text);
    field->setTabChangesFocus(true);
    fieldColumn->addWidget(label);
    fieldColumn->addWidget(field);
    rowLayout->addLayout(fieldColumn, 1);
    auto* remove = new QToolButton(row);
    remove->setCursor(Qt::PointingHandCursor);
    rowLayout->addWidget(remove, 0, Qt::AlignBottom);
    connect(field, &QPlainTextEdit::textChanged, this, [this] { rowsChanged(); });
    // The button looks up its field's position at click time, so it removes the right row after
    // earlier rows are gone.
    connect(remove, &QToolButton::clicked, this, [this, field] { removeMeal(m_mealFields.indexOf(field)); });
    m_mealColumn->addWidget(row);
    m_mealFields.append(field);
    m_mealLabels.append(label);
    m_mealRemovers.append(remove);
}

// Numbers the meal rows, names them for tests, and scales and colours them.
void AssignDietScreen::rebuildRows() {
    const double scale = this->scale();
    // Names and labels come from list position, so after a removal they close up again, e.g.
    // mealField0 and mealField1.
    for (int i = 0; i < m_mealFields.size(); ++i) {
        QPlainTextEdit* field = m_mealFields[i];
        field->setObjectName(QStringLiteral("mealField%1").arg(i));
        field->setFont(Theme::bodyLarge(scale));
        field->setStyleSheet(editorFieldStyle(scale));
        fitLines(field, 2);
        m_mealLabels[i]->setFont(Theme::labelLarge(scale));
        m_mealLabels[i]->setText(toolkit::tr(QStringLiteral("label_meal_number"),
                                             {{QStringLiteral("num"), QString::number(i + 1)}}));
        QToolButton* remove = m_mealRemovers[i];
        remove->setObjectName(QStringLiteral("removeMealButton%1").arg(i));
        remove->setToolTip(toolkit::tr(QStringLiteral("tooltip_delete_meal")));
        remove->setStyleSheet(kit::textButtonStyle(kit::red(700), scale));
        remove->setIcon(kit::lineGlyphIcon(kit::LineGlyph::Close, kit::red(700), kit::px(20, scale)));
        remove->setIconSize(QSize(kit::px(20, scale), kit::px(20, scale)));
        remove->setAccessibleName(remove->toolTip());
        remove->setMinimumSize(kit::px(40, scale), kit::px(40, scale));
        // Buttons show only with two or more rows, matching the guard in removeMeal.
        remove->setVisible(m_mealFields.size() >= 2);
    }
}

}  // namespace torvel::nutrition

#include "moc_assign_diet_screen.cpp"
