#pragma once
// The gym owner's form for one coach of a branch: a new coach (his sign-in account, staff record and a
// copy of the branch's exercises) or an edit of name, phone and permissions. The permissions always
// follow the gym's feature switches; until they are known the form cannot be saved.

#include <qcoro/qcorotask.h>
#include <QString>
#include <QWidget>
#include <optional>

#include "app/screens/gym/coach_account.h"
#include "platform/plugins/cloud_store/client/document_store.h"

class QLabel;
class QLineEdit;
class QPushButton;
class QSpacerItem;
class QStackedWidget;
class QToolButton;

namespace torvel {

class AppBar;

class AddCoachScreen : public QWidget {
    Q_OBJECT
  public:
    AddCoachScreen(QString branch, QString tenantId, std::optional<QString> coachId = std::nullopt,
                   cloud::EncodableMap coachData = {}, QWidget* parent = nullptr);
    ~AddCoachScreen() override;

    bool isEditMode() const { return m_coachId.has_value(); }
    bool isLoading() const { return m_loading; }
    bool isSaving() const { return m_saving; }
    const std::optional<gym::CoachPermissions>& permissions() const { return m_permissions; }

  protected:
    void changeEvent(QEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;

  private:
    QCoro::Task<> fetchTenantPermissions();
    QCoro::Task<> submit();
    bool validate();
    void updateSaveButton();
    void retranslate();
    void applyScale();
    void alignFields();

    QString m_branch;
    QString m_tenantId;
    std::optional<QString> m_coachId;
    cloud::EncodableMap m_coachData;
    std::optional<gym::CoachPermissions> m_permissions;
    bool m_loading = true;
    bool m_saving = false;
    double m_scale = 1.0;

    AppBar* m_bar = nullptr;
    QStackedWidget* m_pages = nullptr;
    QWidget* m_form = nullptr;
    QLabel* m_icon = nullptr;
    QSpacerItem* m_saveGap = nullptr;
    QLineEdit* m_name = nullptr;
    QLineEdit* m_email = nullptr;
    QLineEdit* m_password = nullptr;
    QLineEdit* m_phone = nullptr;
    QLabel* m_nameLabel = nullptr;
    QLabel* m_emailLabel = nullptr;
    QLabel* m_passwordLabel = nullptr;
    QLabel* m_phoneLabel = nullptr;
    QLabel* m_nameError = nullptr;
    QLabel* m_emailError = nullptr;
    QLabel* m_passwordError = nullptr;
    QToolButton* m_eye = nullptr;
    QPushButton* m_save = nullptr;
    QLabel* m_note = nullptr;
    QLabel* m_unknown = nullptr;
    QPushButton* m_retry = nullptr;
};

}  // namespace torvel
