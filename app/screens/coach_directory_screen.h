#pragma once

#include <qcoro/qcorotask.h>
#include <QAbstractListModel>
#include <QList>
#include <QString>
#include <QVariantMap>
#include <QWidget>

#include "platform/plugins/cloud_store/client/document_store.h"

class QLabel;
class QListView;
class QPushButton;
class QStackedWidget;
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
};

CoachCard coachCardFrom(const cloud::DocumentSnapshot& document);
// The coaches of one gym, or of every gym when `tenantId` is empty.
cloud::Query coachesQuery(const QString& tenantId);
// "status • branch label: branch"
QString coachStatusLine(const CoachCard& coach);
// One column up to 600 logical pixels, two up to 900, three beyond.
int coachGridColumns(double width);
// The fields `_toggleStatus` writes.
cloud::EncodableMap coachStatusFields(bool isActive);
// Removes the stored photo when it is a download address of the file store (failures ignored), then the
// coach's staff document; throws when the document cannot be removed.
QCoro::Task<> deleteCoachDocuments(QString coachId, QString photoUrl);

class CoachListModel : public QAbstractListModel {
    Q_OBJECT
  public:
    enum Role { IdRole = Qt::UserRole + 1, ActiveRole, PhoneRole };
    using QAbstractListModel::QAbstractListModel;

    void setCoaches(QList<CoachCard> coaches);
    const QList<CoachCard>& coaches() const { return m_coaches; }

    int rowCount(const QModelIndex& parent = {}) const override;
    QVariant data(const QModelIndex& index, int role) const override;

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
    // The expanded card: the coach whose actions are shown, when any.
    void expand(int row);

    void toggleStatus(const QString& coachId, bool isActive);
    QCoro::Task<> deleteCoach(QString coachId, QString photoUrl);
    void openCoachProfile(const CoachCard& coach);

  protected:
    void changeEvent(QEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;

  private:
    void listen();
    void retranslate();
    void relayout();
    void refreshActions();
    const CoachCard* expandedCoach() const;

    QString m_tenantId;
    QString m_titleText;
    cloud::ListenerRegistration m_listener;
    bool m_arrived = false;
    bool m_failed = false;
    QString m_expandedId;

    QLabel* m_title = nullptr;
    QStackedWidget* m_stack = nullptr;
    QLabel* m_empty = nullptr;
    QListView* m_list = nullptr;
    CoachListModel* m_model = nullptr;
    QWidget* m_actions = nullptr;
    QPushButton* m_call = nullptr;
    QPushButton* m_chat = nullptr;
    QPushButton* m_freeze = nullptr;
    QPushButton* m_activate = nullptr;
    QPushButton* m_delete = nullptr;
    QPushButton* m_profile = nullptr;
};

}  // namespace torvel
