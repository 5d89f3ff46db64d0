#pragma once
// The frame the home screens share: an app bar with the screen's title, the language switch and sign-out,
// and a card that shows who is signed in and in which role. Each home screen names its texts and how it
// leaves on sign-out.

#include <qcoro/qcorotask.h>
#include <QWidget>

class QLabel;
class QToolButton;
class QFrame;

namespace torvel {

class SignedInHome : public QWidget {
    Q_OBJECT
  public:
    // How a home screen returns to sign-in: replacing itself (the administrators' homes) or pushing the
    // sign-in screen and removing every other route (coaches and players).
    enum class SignOutMove { Replace, PushAndRemoveAll };

    SignedInHome(const QString& objectName, const QString& titleKey, const QString& roleKey, SignOutMove move,
                 QWidget* parent = nullptr);

    QString shownEmail() const;

  public slots:
    // Signs out with the authentication client, then opens the sign-in screen.
    void signOut();

  protected:
    void changeEvent(QEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;

    // Signs out and returns to sign-in, once; `announce` first shows the session-ended notice in red.
    QCoro::Task<> endSession(bool announce);
    QCoro::Task<> signOutAndLeave();
    void setStatus(const QString& key);

  private:
    void retranslate();
    void applyScale();
    void leaveToLogin();

    QString m_titleKey;
    QString m_roleKey;
    QString m_statusKey = QStringLiteral("home_ready");
    SignOutMove m_move;
    bool m_leaving = false;
    QWidget* m_appBar = nullptr;
    QLabel* m_title = nullptr;
    QToolButton* m_language = nullptr;
    QToolButton* m_signOut = nullptr;
    QFrame* m_card = nullptr;
    QLabel* m_avatar = nullptr;
    QLabel* m_welcome = nullptr;
    QLabel* m_email = nullptr;
    QLabel* m_role = nullptr;
    QLabel* m_status = nullptr;
};

}  // namespace torvel
