#pragma once
// The coach's own profile and settings, the last tab of his dashboard. It follows his staff record live
// and lets him change his photo, edit his name and phone, change his password (current password first,
// the new one twice), say whether his players may call him for help, choose the language, learn how to
// have his account deleted, reach the developer, open the privacy policy and sign out.

#include <qcoro/qcorotask.h>
#include <QPointer>
#include <QString>
#include <QWidget>

#include "platform/plugins/cloud_store/client/document_store.h"

class QCheckBox;
class QLabel;
class QStackedWidget;
class QPushButton;
class QVBoxLayout;

namespace torvel {

class Spinner;

class CoachProfileScreen : public QWidget {
    Q_OBJECT
  public:
    enum class Page { NotSignedIn, Loading, Profile };

    explicit CoachProfileScreen(QWidget* parent = nullptr);

    Page page() const { return m_page; }
    // Each operation has its own busy state.
    bool isSavingProfile() const { return m_savingProfile; }
    bool isChangingPassword() const { return m_changingPassword; }
    bool isPhotoBusy() const { return m_photoBusy; }

    // The operations behind the page's cards, for the dialogs and tests to reach.
    QCoro::Task<> saveProfile(QString name, QString phone);
    // Checks the three texts, then re-authenticates with the current password and sets the new one.
    // Answers the translation key of a check that failed (the dialog then stays open), or an empty text.
    QString checkPasswordChange(const QString& current, const QString& newPassword,
                                const QString& repeated) const;
    QCoro::Task<> changePassword(QString current, QString newPassword);
    QCoro::Task<> setAcceptingHelpRequests(bool accepting);
    QCoro::Task<> uploadProfilePicture(QString localFile);
    QCoro::Task<> deleteProfileImage(QString url);
    QCoro::Task<> showDeleteAccountContactDialog(QString tenantId);

  protected:
    void changeEvent(QEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;

  private:
    void recordArrived(const cloud::DocumentSnapshot& record);
    void rebuild();
    QWidget* buildSettingsTile(const char* name, int glyph, const QString& title, const QString& subtitle,
                               std::function<void()> onTap, bool isDestructive = false);
    QWidget* buildHelpRequestCard();
    QWidget* buildPhoto();
    void updatePhotoButton();
    void showEditProfileDialog();
    void showChangePasswordDialog();
    void showLanguageOptions();
    void showDeveloperInfo();
    void handleProfilePicture();
    QCoro::Task<> pickAndUploadImage();
    void launchPrivacyPolicy();
    QCoro::Task<> logout();
    void showError(const QString& text);

    QString m_uid;
    Page m_page = Page::Loading;
    double m_scale = 1.0;
    bool m_savingProfile = false;
    bool m_changingPassword = false;
    bool m_photoBusy = false;
    cloud::EncodableMap m_record;
    cloud::ListenerRegistration m_listener;
    QStackedWidget* m_pages = nullptr;
    QLabel* m_notSignedIn = nullptr;
    QWidget* m_profile = nullptr;
    QVBoxLayout* m_column = nullptr;
    QWidget* m_card = nullptr;
    QPushButton* m_camera = nullptr;
    Spinner* m_cameraSpinner = nullptr;
};

}  // namespace torvel
