#pragma once
// The sheet that copies a plan to another player: the signed-in coach's players, live, without the
// player whose history is shown, searched by name or phone. Choosing one closes the sheet and hands the
// player's id and name to the caller.

#include <QColor>
#include <QList>
#include <QString>
#include <functional>

#include "platform/plugins/cloud_store/client/document_store.h"
#include "platform/toolkit/dialogs.h"

class QLabel;
class QLineEdit;
class QListWidget;
class QStackedWidget;

namespace torvel {
class Spinner;
}

namespace torvel::nutrition {

class CopyTargetSheet : public platform::toolkit::OverlayDialog {
    Q_OBJECT
  public:
    // `descriptionKey` explains the copy; `accent` tints the placeholder avatars. `chosen` gets the
    // player's document id and name (the default name when he has none).
    CopyTargetSheet(QWidget* parent, QString excludedPlayerId, QString descriptionKey, QColor accent,
                    double scale, std::function<void(QString, QString)> chosen);

    // The players listed now, by document id, in list order.
    QStringList shownPlayerIds() const;
    bool hasArrived() const { return m_arrived; }
    QString emptyText() const;
    // Chooses the listed player with this id, as a tap on his row does.
    void choose(const QString& playerId);

  private:
    struct Player {
        QString id;
        QString name;
        QString phone;
        QString goal;
        QString photo;
        bool named = false;
    };
    void rebuild();

    QString m_excluded;
    QColor m_accent;
    double m_scale;
    std::function<void(QString, QString)> m_chosen;
    QList<Player> m_players;
    QString m_search;
    bool m_arrived = false;
    cloud::ListenerRegistration m_listener;

    QLineEdit* m_searchField = nullptr;
    QStackedWidget* m_stack = nullptr;
    QListWidget* m_list = nullptr;
    QLabel* m_empty = nullptr;
};

}  // namespace torvel::nutrition
