#pragma once
// The staff view of every supplement plan written for one player, newest first, ten at a time, each a
// collapsible card with its period, an active or expired badge, its numbered supplements with dose and
// timing, its notes, and a button that copies the plan to another of the coach's players.

#include "app/screens/nutrition/plan_history_screen.h"

namespace torvel::nutrition {

class SupplementHistoryScreen : public PlanHistoryScreen {
    Q_OBJECT
  public:
    explicit SupplementHistoryScreen(QString playerId, bool readOnly = false, QWidget* parent = nullptr);

  protected:
    QWidget* buildCard(const cloud::DocumentSnapshot& document, double scale) override;
    void openEditor(const QString& playerId, const QString& playerName, const QString& planId) override;
};

}  // namespace torvel::nutrition
