#pragma once
// The player's archive of finished (or deactivated) training programs; a card opens the program's days.

#include "app/screens/player/player_history_page.h"

namespace torvel::player {

class ProgramHistoryScreen : public HistoryPage {
    Q_OBJECT
  public:
    explicit ProgramHistoryScreen(QString playerId, QWidget* parent = nullptr);
};

// A read-only page of a program's training days, newest schedule first, shown until the training
// library's own program page is wired in.
class ProgramDaysPage : public QWidget {
    Q_OBJECT
  public:
    ProgramDaysPage(QString programId, QString title, QWidget* parent = nullptr);

  private:
    cloud::ListenerRegistration m_days;
};

}  // namespace torvel::player
