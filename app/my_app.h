#pragma once
// The root of the application: the program's one navigator (reachable from anywhere as `navigatorKey()`),
// titled "Torvel", in the theme and the reading direction of the current language, opening on the splash
// screen. When start-up failed it opens on a page that says so instead.

#include <QString>

class QFrame;
class QLabel;

#include "app/server_unreachable_page.h"
#include "platform/toolkit/navigator.h"

namespace torvel {

class MyApp : public platform::toolkit::Navigator {
    Q_OBJECT
  public:
    static constexpr const char* kTitle = "Torvel";

    // Opens on the splash screen, or, with a start-up error, on the error page that shows it.
    explicit MyApp(const QString& startupError = QString(), QWidget* parent = nullptr);
    ~MyApp() override;

    // Opens on the splash screen while start-up still runs, the splash black until startIntro() (once the
    // theme and the translations are read): the splash goes on to the user's sign-in only once
    // finishStartUp() reports success; a failure replaces it with the error page.
    static MyApp* whileStartingUp();
    void startIntro();
    void finishStartUp(const QString& startupError);
    // Start-up found the gym network's server out of reach, with nothing kept here to work from: a page over
    // the splash says so and runs `attempt` again until the server answers (start-up then finishes as usual).
    void waitForServer(const QString& reason, ServerUnreachablePage::Attempt attempt);

  private:
    MyApp(QWidget* first, QWidget* parent);
};

// A finished-looking page for a start-up that failed: what happened and what to do, in the user's language,
// with the error itself underneath.
class StartupErrorPage : public QWidget {
    Q_OBJECT
  public:
    explicit StartupErrorPage(QString error, QWidget* parent = nullptr);

  protected:
    void changeEvent(QEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;

  private:
    void retranslate();
    void applyScale();

    QString m_error;
    QLabel* m_icon = nullptr;
    QLabel* m_title = nullptr;
    QLabel* m_body = nullptr;
    QLabel* m_details = nullptr;
    QFrame* m_card = nullptr;
};

}  // namespace torvel
