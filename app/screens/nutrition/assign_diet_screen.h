#pragma once
// The coach's editor of one diet plan for one player: free-text meals, a duration and notes. It tests the
// gym's diet quota when it opens and again when it saves, keeps the form as a local draft per player and
// offers it back, copies an earlier diet (given, or the player's newest), and saves a new `diets`
// document counted against the quota, then closes. The form and its flows are the plan editor's; this
// screen brings the meal rows.

#include <QList>
#include <QString>
#include <QStringList>
#include <optional>

#include "app/screens/nutrition/plan_editor_screen.h"

class QLabel;
class QPlainTextEdit;
class QToolButton;
class QVBoxLayout;

namespace torvel::nutrition {

class AssignDietScreen : public PlanEditorScreen {
    Q_OBJECT
  public:
    AssignDietScreen(QString playerId, QString playerName, std::optional<QString> sourceDietId = std::nullopt,
                     QWidget* parent = nullptr);
    ~AssignDietScreen() override;

    // The meal texts as typed, in screen order.
    QStringList mealTexts() const;

  protected:
    void addRow() override;
    void rebuildRows() override;
    bool rowsAreBlank() const override;
    QString encodeDraft(const QString& duration, const QString& notes) const override;
    std::optional<FormFill> readDraft(const QString& stored) override;
    FormFill copiedPlan(const cloud::EncodableMap& plan) override;
    FormFill newestPlan(const cloud::EncodableMap& plan) override;
    PlanDocument keptRows() const override;

  private:
    void removeMeal(int position);
    void setMeals(const QStringList& meals);
    void appendMealRow(const QString& text);

    QVBoxLayout* m_mealColumn = nullptr;
    QList<QPlainTextEdit*> m_mealFields;
    QList<QLabel*> m_mealLabels;
    QList<QToolButton*> m_mealRemovers;
};

}  // namespace torvel::nutrition
