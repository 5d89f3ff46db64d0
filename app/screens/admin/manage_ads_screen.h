#pragma once
// The super administrator's advertisement tab: every advertisement of the platform, live, as a grid of
// cards with a status switch, edit and delete; one dialog creates and edits them, and saving one with its
// push switch on sends it to its audience at once.

#include <qcoro/qcorotask.h>
#include <QList>
#include <QPointer>
#include <QString>
#include <QWidget>
#include <functional>
#include <optional>

#include "app/models/ad_model.h"
#include "app/screens/admin/ad_editor_dialog.h"
#include "app/screens/admin/ad_form.h"
#include "platform/plugins/cloud_store/client/document_store.h"

class QLabel;
class QListView;
class QStackedWidget;
class QToolButton;

namespace torvel {

class AdCardDelegate;
class AdListModel;
class Spinner;
namespace kit {
class StatePage;
}  // namespace kit

class ManageAdsScreen : public QWidget {
    Q_OBJECT
  public:
    explicit ManageAdsScreen(QWidget* parent = nullptr);

    // Tests fill and answer the dialog once it is open.
    using DialogDriver = std::function<void(AdEditorDialog*)>;
    static void setDialogDriverForTesting(DialogDriver driver);

    AdListModel* model() const { return m_model; }
    QListView* grid() const { return m_grid; }
    bool hasArrived() const { return m_arrived; }
    bool isSaving() const { return m_saving; }
    const ads::AdForm& form() const { return m_form; }
    const QList<GymChoice>& gymChoices() const { return m_gyms; }

    QCoro::Task<> openAdDialog(std::optional<models::AdModel> adToEdit = std::nullopt);
    QCoro::Task<> deleteAd(QString adId, QString imageUrl);
    QCoro::Task<> toggleAdStatus(QString adId, bool isActive);
    QCoro::Task<> fetchTenants();
    // The gym's branches; nothing when the gym is missing, the read fails or the screen has gone.
    QCoro::Task<std::optional<QStringList>> fetchBranches(QString tenantId);

  protected:
    void changeEvent(QEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;

  private:
    void listen();
    void retranslate();
    void relayout();
    void resetForm();
    void setSaving(bool saving);
    void showMessage(const QString& text, bool success);
    QCoro::Task<> save(std::optional<models::AdModel> adToEdit, QString pickedFile);
    // Runs to its end whether or not the screen stays; only the closing message needs it.
    static QCoro::Task<> sendTargetedNotification(QPointer<ManageAdsScreen> self, models::AdModel ad,
                                                  QString imageUrl, QString body);
    void onCardClicked(int row, int part);

    ads::AdForm m_form;
    QList<GymChoice> m_gyms;
    cloud::ListenerRegistration m_listener;
    bool m_arrived = false;
    bool m_saving = false;

    QWidget* m_topBar = nullptr;
    QLabel* m_title = nullptr;
    QToolButton* m_add = nullptr;
    Spinner* m_savingSpinner = nullptr;
    QStackedWidget* m_stack = nullptr;
    Spinner* m_loading = nullptr;
    QListView* m_grid = nullptr;
    kit::StatePage* m_empty = nullptr;  // in place of the grid while there is no advertisement
    AdListModel* m_model = nullptr;
    AdCardDelegate* m_delegate = nullptr;
};

}  // namespace torvel
