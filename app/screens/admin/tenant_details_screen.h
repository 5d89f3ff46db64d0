#pragma once
// One gym as the super administrator sees it: the owner and his contact details, live counts of the gym's
// coaches and players, the three plan quotas with what is left of each, and the branches. The top bar
// renews the package (new maxima, optionally the used counters back to 0) once the gym's stored document
// has arrived; until then the record handed in is only a preview and its quotas are not the stored ones.

#include <QPointer>
#include <QWidget>
#include <functional>
#include <vector>

#include "app/models/tenant_model.h"
#include "app/utils/app_icons.h"
#include "platform/plugins/cloud_store/client/document_store.h"
#include "platform/toolkit/dialogs.h"

class QCheckBox;
class QFrame;
class QGridLayout;
class QLabel;
class QLineEdit;
class QPushButton;
class QScrollArea;
class QToolButton;
class QVBoxLayout;

namespace torvel {

class AppBar;
class GymLogoView;
namespace kit {
class CountTile;
}

// Columns of the activity grid: 4 wider than 1100, 3 wider than 600, else 2.
int activityGridColumns(double width);

// The package renewal: three maxima and the reset choice, written with one update of the gym document.
class QuotaManagementDialog : public platform::toolkit::OverlayDialog {
    Q_OBJECT
  public:
    QuotaManagementDialog(QWidget* parent, const models::TenantModel& shown, double scale);

    QLineEdit* field(int index) const { return m_fields[index]; }
    QCheckBox* resetBox() const { return m_reset; }
    QPushButton* saveButton() const { return m_save; }
    QLabel* errorLabel() const { return m_error; }

  private:
    QWidget* buildQuotaInput(const QString& label, QLineEdit* field, app_icons::Glyph glyph, double scale);
    QCoro::Task<> save();

    models::TenantModel m_shown;
    QLineEdit* m_fields[3] = {};
    QCheckBox* m_reset = nullptr;
    QLabel* m_resetLabel = nullptr;
    QPushButton* m_save = nullptr;
    QLabel* m_error = nullptr;
    bool m_saving = false;
};

class TenantDetailsScreen : public QWidget {
    Q_OBJECT
  public:
    explicit TenantDetailsScreen(const models::TenantModel& tenant, QWidget* parent = nullptr);
    ~TenantDetailsScreen() override;

    const models::TenantModel& shownTenant() const { return m_shown; }
    bool storedDocumentArrived() const { return m_storedArrived; }
    QuotaManagementDialog* quotaDialog() const { return m_quotaDialog; }
    void showQuotaManagementDialog();

  protected:
    void changeEvent(QEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;

  private:
    void listen();
    void documentArrived(const cloud::DocumentSnapshot& snapshot);
    void rebuild();
    void retranslate();
    // Every size at `scale`, the cards' included; called whenever the window's scale changes.
    void applyScale(double scale);
    void styleHeader();
    void relayout();
    QWidget* buildContactRow(const QPixmap& glyph, const QString& text, const QString& copyText,
                             const QString& name);
    kit::CountTile* buildDetailedStatStream(const QString& labelKey, const char* collection,
                                            app_icons::Glyph glyph, const QColor& color,
                                            std::function<void()> onTap, bool isCoach);
    kit::CountTile* buildQuotaCard(const QString& labelKey, app_icons::Glyph glyph, const QColor& color,
                                   qint64 used, qint64 max);
    kit::CountTile* buildStatCardSimple(const QString& labelKey, const QString& value);
    static void showSplit(kit::CountTile* card, qint64 total, qint64 inactive);
    void openDirectory(bool coaches);

    models::TenantModel m_shown;
    bool m_storedArrived = false;
    cloud::ListenerRegistration m_gymListener;
    std::vector<cloud::ListenerRegistration> m_countListeners;
    double m_scale = 1.0;

    AppBar* m_bar = nullptr;
    QToolButton* m_renew = nullptr;
    QScrollArea* m_scroll = nullptr;
    QWidget* m_content = nullptr;
    QVBoxLayout* m_column = nullptr;
    QFrame* m_header = nullptr;
    GymLogoView* m_logo = nullptr;
    QLabel* m_ownerName = nullptr;
    QVBoxLayout* m_contactRows = nullptr;
    QLabel* m_activityHeading = nullptr;
    QGridLayout* m_grid = nullptr;
    QList<kit::CountTile*> m_cards;
    kit::CountTile* m_coachesCard = nullptr;
    kit::CountTile* m_playersCard = nullptr;
    QLabel* m_branchesHeading = nullptr;
    QLabel* m_branchesBadge = nullptr;
    QVBoxLayout* m_branchList = nullptr;
    QPointer<QuotaManagementDialog> m_quotaDialog;
};

}  // namespace torvel
