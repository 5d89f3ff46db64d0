#pragma once
// A stack of routes (screens) inside one host widget. The top route fills the host; a route pushed with a
// fade appears over 300 ms above the one it replaces, and fades out again when popped. A route that leaves
// the stack is deleted (later), so whatever it subscribed to ends with it. The floating message bar lives
// above the routes of this host.

#include <QList>
#include <QPointer>
#include <QVariant>
#include <QWidget>

class QVariantAnimation;

namespace platform::toolkit {

class MessageBar;

class Navigator : public QWidget {
    Q_OBJECT
  public:
    static constexpr int kFadeMilliseconds = 300;

    explicit Navigator(QWidget* parent = nullptr);
    ~Navigator() override;

    // Takes ownership of `screen` and shows it above the current route at once.
    void push(QWidget* screen);
    // Replaces the current route: the new one fades in above it, then the old one is deleted.
    void replaceWithFade(QWidget* screen);
    // Shows `screen` as the only route; every other route is deleted.
    void pushAndRemoveAll(QWidget* screen);
    // Removes the current route (fading it out if it came in with a fade); false when it is the last one.
    bool pop(const QVariant& result = {});

    bool canPop() const { return m_routes.size() > 1; }
    QWidget* currentScreen() const;
    int routeCount() const { return static_cast<int>(m_routes.size()); }
    QList<QWidget*> routes() const;

    // Whether a fade is still running; `finishTransitions` jumps every running fade to its end.
    bool isTransitioning() const { return !m_fades.isEmpty(); }
    void finishTransitions();

    // A screen that must not be left with Escape or the back button says so here.
    static void setBackAllowed(QWidget* screen, bool allowed);
    static bool isBackAllowed(const QWidget* screen);

    // The navigator that holds `widget` (the nearest one up its parents), else the root navigator.
    static Navigator* of(const QWidget* widget);

    // The floating message bar of this host, created on first use.
    MessageBar* messageBar();
    void setScale(double scale);
    double scale() const { return m_scale; }

  signals:
    void currentChanged(QWidget* screen);
    void popped(QWidget* screen, const QVariant& result);
    void transitionFinished();

  protected:
    void resizeEvent(QResizeEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;

  private:
    struct Route {
        QPointer<QWidget> screen;
        bool faded = false;
    };
    struct Fade {
        QVariantAnimation* animation = nullptr;
        QPointer<QWidget> target;    // the route whose opacity moves
        QPointer<QWidget> removing;  // deleted when the fade ends
    };

    void adopt(QWidget* screen);
    void startFade(QWidget* target, bool appearing, QWidget* removing);
    void removeRoute(QWidget* screen);
    void updateVisibility();
    void focusCurrent();
    void layoutRoutes();

    QList<Route> m_routes;
    QList<Fade> m_fades;
    QPointer<MessageBar> m_messageBar;
    double m_scale = 1.0;
};

// The root navigator of the program (set by the app root), so code without a screen can reach the top.
Navigator* navigatorKey();
void setNavigatorKey(Navigator* navigator);

}  // namespace platform::toolkit
