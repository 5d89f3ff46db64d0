#pragma once
// The first screen: a short intro on black, a wait of three seconds, then the user's sign-in resumes. With
// nobody signed in it goes to the sign-in screen; otherwise the account's documents decide which home screen
// opens. It always leaves by replacing itself, so the screen it opens is the only route.

#include <qcoro/qcorotask.h>
#include <QTimer>
#include <QWidget>

#include "platform/plugins/cloud_auth/client/auth.h"

class QLabel;
class QParallelAnimationGroup;

namespace torvel {

enum class HomeScreen;
class LogoBadge;

class SplashScreen : public QWidget {
    Q_OBJECT
  public:
    static constexpr int kWaitMilliseconds = 3000;
    static constexpr int kIntroMilliseconds = 2500;

    // Later: the page paints black, as the intro's first frame does, and builds the intro (its logo, texts,
    // fonts and animation) only when startIntro() is called, so that it can be the window's first frame
    // before the theme and the translations are read.
    enum class Intro { Now, Later };

    explicit SplashScreen(QWidget* parent = nullptr);
    explicit SplashScreen(Intro intro, QWidget* parent = nullptr);
    ~SplashScreen() override;

    // Builds the intro and starts it, and the wait after which the user's sign-in resumes; once only.
    void startIntro();

    // Tests shorten the wait; 0 or less restores three seconds.
    static void setWaitMillisecondsForTesting(int milliseconds);

    // The page a home screen value stands for, newly built.
    static QWidget* buildHome(HomeScreen home);

    // Start-up still runs behind the splash: the user's sign-in resumes once the wait is over and
    // startUpFinished() has been called, whichever comes last.
    void waitForStartUp() { m_startingUp = true; }
    void startUpFinished();

  protected:
    void changeEvent(QEvent* event) override;
    void paintEvent(QPaintEvent* event) override;

  private:
    void retranslate();
    QCoro::Task<> checkUser();
    QCoro::Task<> checkUserRole(cloud::User user);
    void navigateWithFade(QWidget* page);

    LogoBadge* m_logo = nullptr;
    QLabel* m_title = nullptr;
    QLabel* m_tagline = nullptr;
    QWidget* m_progress = nullptr;
    QParallelAnimationGroup* m_controller = nullptr;
    // Resumes the sign-in once the wait is over and start-up has finished.
    void resumeWhenReady();

    QTimer m_wait;
    bool m_waited = false;
    bool m_startingUp = false;
    bool m_left = false;
};

}  // namespace torvel
