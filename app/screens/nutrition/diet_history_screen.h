#pragma once
// The staff view of every diet plan written for one player, newest first, ten at a time, each a
// collapsible card with its period, an active or expired badge, its meals and notes, and a button that
// copies the plan to another of the coach's players by opening the diet editor for him.

#include "app/screens/nutrition/plan_history_screen.h"

namespace torvel::nutrition {

class DietHistoryScreen : public PlanHistoryScreen {
    Q_OBJECT
  public:
    explicit DietHistoryScreen(QString playerId, bool readOnly = false, QWidget* parent = nullptr);

  protected:
    QWidget* buildCard(const cloud::DocumentSnapshot& document, double scale) override;
    void openEditor(const QString& playerId, const QString& playerName, const QString& planId) override;
};

}  // namespace torvel::nutrition
