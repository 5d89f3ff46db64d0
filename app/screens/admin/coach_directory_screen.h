#pragma once
// The coaches of one gym (or of every gym) for the super administrator, followed live: cards with the
// coach's photo, status and branch in a list or a grid by the window's width. The expanded card calls,
// chats, freezes or activates, deletes, and opens the coach's details.

#include <qcoro/qcorotask.h>
#include <QList>
#include <QString>
#include <QVariantMap>
#include <QWidget>

#include "app/screens/admin/directory_cards.h"
#include "app/utils/kit/icon_text_button.h"
#include "platform/plugins/cloud_store/client/document_store.h"

class QLabel;
class QListView;
class QPushButton;
class QStackedWidget;
class QToolButton;
class QWidget;

namespace torvel {

// One coach as a directory card shows him, with the card's defaults for missing keys.
struct CoachCard {
    QString id;
    QString name;
    QString phone;
    QString branch;
    QString email;
    QString profileUrl;
    bool isActive = true;
    // The document as it was read, handed to the coach's details.
    cloud::EncodableMap data;
};

CoachCard coachCardFrom(const cloud::DocumentSnapshot& document);
// The coaches of one gym, or of every gym when `tenantId` is empty.
cloud::Query coachesQuery(const QString& tenantId);
// "status • branch label: branch"
QString coachStatusLine(const CoachCard& coach);
// One column up to 600 logical pixels, two up to 900, three beyond.
int coachGridColumns(double width);
// The directory's title for a gym: "مدربين " and its name in Arabic, "<name> coaches" in English.
QString coachesListTitle(const QString& gymName);
// The fields `_toggleStatus` writes.
cloud::EncodableMap coachStatusFields(bool isActive);
// Removes the stored photo when it is a download address of the file store (failures ignored), then the
// coach's staff document; throws when the document cannot be removed.
QCoro::Task<> deleteCoachDocuments(QString coachId, QString photoUrl);

class AppBar;

// The coaches as the kit's expandable cards, with the expanded one marked.
class CoachListModel : public kit::ExpandableCardModel {
    Q_OBJECT
  public:
    explicit CoachListModel(QObject* parent = nullptr);

    void setCoaches(QList<CoachCard> coaches);
    const QList<CoachCard>& coaches() const { return m_coaches; }

    int rowCount(const QModelIndex& parent = {}) const override;
    QVariant data(const QModelIndex& index, int role) const override;

  protected:
    int cardCount() const override;
    QString cardId(int row) const override;
    QString cardPhotoUrl(int row) const override;

  private:
    QList<CoachCard> m_coaches;
};

class CoachesListScreen : public QWidget {
    Q_OBJECT
  public:
    explicit CoachesListScreen(const QString& tenantId, const QString& title, QWidget* parent = nullptr);

    CoachListModel* model() const { return m_model; }
    QListView* listView() const { return m_list; }
    bool hasArrived() const { return m_arrived; }
    // The expanded card: the coach whose actions are shown, when any (-1 folds it).
    void expand(int row);
    QWidget* actionsPanel() const { return m_actions; }

    void toggleStatus(const QString& coachId, bool isActive);
    QCoro::Task<> deleteCoach(QString coachId, QString photoUrl);
    void openCoachProfile(const CoachCard& coach);

  protected:
    void changeEvent(QEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;

  private:
    void listen();
    void retranslate();
    void applyScale();
    void relayout();
    void refreshActions();
    const CoachCard* expandedCoach() const;

    QString m_tenantId;
    QString m_titleText;
    cloud::ListenerRegistration m_listener;
    bool m_arrived = false;
    bool m_failed = false;
    double m_scale = 0.0;

    AppBar* m_bar = nullptr;
    QStackedWidget* m_stack = nullptr;
    QWidget* m_waiting = nullptr;
    QWidget* m_emptyPage = nullptr;
    QLabel* m_emptyIcon = nullptr;
    QLabel* m_empty = nullptr;
    kit::ExpandableCardList* m_list = nullptr;
    CoachListModel* m_model = nullptr;
    kit::ExpandableCardDelegate* m_delegate = nullptr;
    QWidget* m_actions = nullptr;
    QToolButton* m_call = nullptr;
    QToolButton* m_chat = nullptr;
    QToolButton* m_freeze = nullptr;
    QToolButton* m_activate = nullptr;
    QToolButton* m_delete = nullptr;
    kit::IconTextButton* m_profile = nullptr;
};

}  // namespace torvel
