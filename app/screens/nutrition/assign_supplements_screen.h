#pragma once
// The coach's editor of one supplement plan for one player: supplements with a name, a dose and a timing,
// a duration and notes. The twin of the diet editor: the quota tested on opening and on saving, a local
// draft per player offered back, copies of an earlier plan (given, or the player's newest), and a save
// that writes a new `supplements` document counted against the gym's quota, then closes. The form and
// its flows are the plan editor's; this screen brings the supplement cards.

#include <QList>
#include <QString>
#include <optional>

#include "app/models/supplement_item.h"
#include "app/screens/nutrition/plan_editor_screen.h"

class QVBoxLayout;

namespace torvel::nutrition {

class AssignSupplementsScreen : public PlanEditorScreen {
    Q_OBJECT
  public:
    AssignSupplementsScreen(QString playerId, QString playerName,
                            std::optional<QString> sourcePlanId = std::nullopt, QWidget* parent = nullptr);
    ~AssignSupplementsScreen() override;

    const QList<models::SupplementItem>& items() const { return m_items; }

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
    void removeItem(int position);
    void setItems(const QList<models::SupplementItem>& items);

    QList<models::SupplementItem> m_items;
    QWidget* m_itemsBox = nullptr;
    QVBoxLayout* m_itemColumn = nullptr;
};

}  // namespace torvel::nutrition
