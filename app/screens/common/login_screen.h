#pragma once
// Signs a user in with e-mail and password and sends him to the home screen of his role. Also offers the
// language switch and the link to the privacy policy. Opened by the splash screen and by every sign-out.

#include <qcoro/qcorotask.h>
#include <QUrl>
#include <QWidget>

class QFrame;
class QLabel;
class QLineEdit;
class QParallelAnimationGroup;
class QPushButton;
class QScrollArea;
class QToolButton;

namespace torvel {

class LogoBadge;
class SlideHolder;
class Spinner;

// The hosted privacy page on the maker's web host: https://<host>/privacy.html. A host written with its own
// scheme keeps it only when it is https or http; anything else gives an invalid address.
QUrl privacyPolicyUrl(const QString& webHost);

class LoginScreen : public QWidget {
    Q_OBJECT
  public:
    explicit LoginScreen(QWidget* parent = nullptr);
    ~LoginScreen() override;

    bool isBusy() const { return m_busy; }
    // Tells why he was signed out without asking for it (the translation key of the reason), in a message
    // that stays until he reads it or signs in, in the language he switches to.
    void tellWhySignedOut(const QString& reasonKey);

  protected:
    void changeEvent(QEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;
    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;

  private:
    QFrame* buildDarkTextField(QLineEdit* field, const QIcon& icon, bool obscured, QLabel* label,
                               QToolButton* trailing = nullptr);
    void retranslate();
    void setBusy(bool busy);
    void updatePasswordVisibility();
    void placeLanguageButton();
    QCoro::Task<> login();
    // Shows a failure that stays until it is read, in place of the last one about the same `topic`.
    void showFailure(const QString& text, const QString& topic);
    void navigate(QWidget* page);
    QCoro::Task<> launchPrivacyPolicy();

    QScrollArea* m_scroll = nullptr;
    SlideHolder* m_slide = nullptr;
    QWidget* m_content = nullptr;
    LogoBadge* m_logo = nullptr;
    QLabel* m_heading = nullptr;
    QLabel* m_subtitle = nullptr;
    QLineEdit* m_email = nullptr;
    QLabel* m_emailLabel = nullptr;
    QLineEdit* m_password = nullptr;
    QLabel* m_passwordLabel = nullptr;
    QToolButton* m_eye = nullptr;
    QPushButton* m_loginButton = nullptr;
    Spinner* m_spinner = nullptr;
    QLabel* m_agree = nullptr;
    QPushButton* m_privacy = nullptr;
    QLabel* m_credit = nullptr;
    QToolButton* m_language = nullptr;
    QParallelAnimationGroup* m_controller = nullptr;
    bool m_busy = false;
    bool m_passwordVisible = false;
    bool m_left = false;
    QString m_signOutReason;      // its translation key, while it is told
    QString m_signOutReasonText;  // as it was last shown
};

}  // namespace torvel
