#pragma once
// What the staff diet and supplement histories share: the page of a player's plans, newest first, loaded
// ten at a time as the list nears its end (also while it is too short to scroll), with an empty state, an
// error state for a failed page, collapsible cards in one column or two, and the sheet that copies a
// plan to another player.

#include <qcoro/qcorotask.h>
#include <QColor>
#include <QList>
#include <QString>
#include <QWidget>

#include "app/screens/nutrition/plan_history_pager.h"
#include "app/utils/app_icons.h"

class QGridLayout;
class QLabel;
class QPushButton;
class QScrollArea;
class QStackedWidget;
class QToolButton;

namespace torvel {

class AppBar;
class Spinner;

namespace kit {
class LazyFill;
class StatePage;
}  // namespace kit

namespace nutrition {

class CopyTargetSheet;

// The texts and colours of one kind of history.
struct HistoryLook {
    std::string collection;
    QString titleKey;
    QString emptyKey;
    QString logPrefix;
    QString copyDescriptionKey;
    QColor activeColor;
};

class PlanHistoryScreen : public QWidget {
    Q_OBJECT
  public:
    PlanHistoryPager& pager() { return m_pager; }
    const QString& playerId() const { return m_playerId; }
    // Cards built so far, those near the view (documents the record rejects take no room), and whether the
    // trailing spinner, the trailing error row and the empty or error page show.
    int shownCards() const;
    bool showsTrailingSpinner() const;
    bool showsTrailingError() const;
    bool showsEmptyPage() const;
    bool showsErrorPage() const;
    int columns() const { return m_columns; }
    QScrollArea* scrollArea() const { return m_scroll; }
    // The copy sheet open now, if any.
    CopyTargetSheet* copySheet() const { return m_sheet; }
    bool isReadOnly() const { return m_readOnly; }

    QCoro::Task<> refresh();
    QCoro::Task<> fetchNextPage();
    // Opens the copy sheet for the plan with this document id.
    void showSelectPlayerToCopyDialog(const QString& planId);

  protected:
    // `readOnly` (administrators and gym owners) offers no copy to another player.
    PlanHistoryScreen(QString playerId, HistoryLook look, bool readOnly, QWidget* parent);
    // The card of one document, or nullptr when its record cannot be read.
    virtual QWidget* buildCard(const cloud::DocumentSnapshot& document, double scale) = 0;
    // Pushes the editor for `playerId` with the plan `planId` as its source.
    virtual void openEditor(const QString& playerId, const QString& playerName, const QString& planId) = 0;

    void changeEvent(QEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;

    // The common frame of a card: badge, title with status chip, a period line; `content` folds open.
    QWidget* buildCardFrame(const QString& planId, const QString& titleKey, app_icons::Glyph badgeGlyph,
                            bool active, QWidget* period, QWidget* content, double scale);
    double scale() const { return m_scale; }

  private:
    // Builds the cards of newly loaded documents that come near the view, and places them.
    void rebuildCards();
    QWidget* buildNextCard(int index);
    void dropCards();
    // Puts the built cards and the trailing row into the grid; placeCards also updates the states.
    void layoutCards();
    void placeCards();
    void updateState();
    void maybeFetchMore();
    void applyScale();
    void retranslate();

    QString m_playerId;
    HistoryLook m_look;
    bool m_readOnly = false;
    PlanHistoryPager m_pager;
    QList<QWidget*> m_cards;  // one per built document, nullptr for a rejected one
    kit::LazyFill* m_fill = nullptr;
    int m_columns = 1;
    double m_scale = 0.0;
    CopyTargetSheet* m_sheet = nullptr;

    AppBar* m_bar = nullptr;
    QToolButton* m_refresh = nullptr;
    QStackedWidget* m_stack = nullptr;
    kit::StatePage* m_emptyPage = nullptr;
    kit::StatePage* m_errorPage = nullptr;
    QScrollArea* m_scroll = nullptr;
    QWidget* m_content = nullptr;
    QGridLayout* m_grid = nullptr;
    QWidget* m_trailing = nullptr;
    Spinner* m_trailingSpinner = nullptr;
    QLabel* m_trailingError = nullptr;
    QPushButton* m_trailingRetry = nullptr;
};

}  // namespace nutrition
}  // namespace torvel
