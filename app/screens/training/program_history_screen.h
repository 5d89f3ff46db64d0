#pragma once
// Every training program of one player, newest start first, in pages of 10: each card shows the program's
// dates and whether it runs, opens its schedule, and (for the coach) copies it to another of his players.

#include <qcoro/qcorotask.h>
#include <QList>
#include <QString>
#include <QWidget>
#include <optional>

#include "platform/plugins/cloud_store/client/document_store.h"

class QGridLayout;
class QScrollArea;
class QStackedWidget;

namespace torvel {
class AppBar;
namespace kit {
class LazyFill;
class StatePage;
}  // namespace kit
}  // namespace torvel

namespace torvel::training {

class ProgramHistoryScreen : public QWidget {
    Q_OBJECT
  public:
    static constexpr int kPageSize = 10;
    // The next page is read once the view comes this near the end of the list.
    static constexpr int kNextPageMargin = 200;

    // `readOnly` (administrators and gym owners) hides the copy to another player.
    explicit ProgramHistoryScreen(QString playerId, bool readOnly = false, QWidget* parent = nullptr);

    int programCount() const { return static_cast<int>(m_programs.size()); }
    QStringList programIds() const;
    bool hasMore() const { return m_hasMore; }
    bool isLoading() const { return m_isLoading; }

    // The operations as the list runs them.
    QCoro::Task<> fetchPrograms();
    QCoro::Task<> refresh();
    QCoro::Task<> showSelectPlayerToCopyDialog(QString programId);

  protected:
    void changeEvent(QEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;

  private:
    QWidget* buildProgramCard(const cloud::DocumentSnapshot& program);
    // Drops every card and builds those of the loaded programs near the view again.
    void rebuildCards();
    // Builds the cards of newly loaded programs as they come near the view.
    void appendCards();
    QWidget* buildNextCard(int index);
    // Puts the spinner of the next page after the last card, and the stretch below them.
    void placeTail();
    // `byScroll`: the reader moved the list, which also retries a page that failed.
    void maybeFetchMore(bool byScroll);
    void showState();
    void retranslate();

    QString m_playerId;
    bool m_readOnly;
    QList<cloud::DocumentSnapshot> m_programs;
    std::optional<cloud::DocumentSnapshot> m_lastDocument;
    bool m_isLoading = false;
    bool m_hasMore = true;
    bool m_failed = false;
    int m_generation = 0;  // a refresh starts a new one; pages of an older one are dropped
    double m_scale = 1.0;
    bool m_twoColumns = false;

    AppBar* m_bar = nullptr;
    QStackedWidget* m_pages = nullptr;
    kit::StatePage* m_state = nullptr;
    QScrollArea* m_scroll = nullptr;
    QWidget* m_cards = nullptr;
    QGridLayout* m_grid = nullptr;
    QWidget* m_ring = nullptr;  // while more pages may come
    int m_placed = 0;           // cards in the grid
    kit::LazyFill* m_fill = nullptr;
};

}  // namespace torvel::training
