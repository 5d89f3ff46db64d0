/*
 * Manages a stack of screen widgets: each route is a child that fills the navigator, and only the
 * top one is normally visible. push and pop change the stack straight away, while replaceWithFade
 * and popping a faded route run opacity fades kept in m_fades. When a fade finishes it removes the
 * screen that is leaving. A screen that has been taken off the stack stays visible until its fade
 * ends, and the lazily created message bar is kept above every route. A root navigator set with
 * setNavigatorKey serves as the fallback for Navigator::of.
 */
#include "platform/toolkit/navigator.h"

#include <QApplication>
#include <QGraphicsOpacityEffect>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QVariantAnimation>

#include "platform/toolkit/message_bar.h"

namespace platform::toolkit {

namespace {

// Held through QPointer, so a destroyed root reads as null; the destructor also clears it.
QPointer<Navigator>& rootNavigator() {
    static QPointer<Navigator> root;
    return root;
}

// A dynamic property set on screens; when it is absent, going back is allowed.
constexpr const char* kBackAllowedProperty = "torvelBackAllowed";

}  // namespace

Navigator* navigatorKey() {
    return rootNavigator().data();
}

void setNavigatorKey(Navigator* navigator) {
    rootNavigator() = navigator;
}

Navigator::Navigator(QWidget* parent) : QWidget(parent) {
    setObjectName(QStringLiteral("navigator"));
    // ClickFocus lets the navigator hold focus itself when the top screen cannot, so Escape and
    // Back still reach keyPressEvent.
    setFocusPolicy(Qt::ClickFocus);
}

Navigator::~Navigator() {
    // The fades are children and die with this object; they must not call back into a half-destroyed one.
    for (const Fade& fade : std::as_const(m_fades)) {
        // Removes every connection from the animation to this object, including the lambdas that
        // use this object as their context.
        fade.animation->disconnect(this);
    }
    if (rootNavigator() == this) {
        rootNavigator() = nullptr;
    }
}

QWidget* Navigator::currentScreen() const {
    // Routes hold QPointers, so a screen deleted elsewhere shows up here as null.
    return m_routes.isEmpty() ? nullptr : m_routes.last().screen.data();
}

QList<QWidget*> Navigator::routes() const {
    QList<QWidget*> result;
    for (const Route& route : m_routes) {
        result.append(route.screen.data());
    }
    return result;
}

void Navigator::adopt(QWidget* screen) {
    // Reparents the screen, sizes it to fill the navigator and raises it above the existing
    // routes; updateVisibility then lifts the message bar above it.
    screen->setParent(this);
    screen->setGeometry(rect());
    screen->show();
    screen->raise();
}

void Navigator::push(QWidget* screen) {
    if (screen == nullptr) {
        return;
    }
    adopt(screen);
    // Marked unfaded, so a later pop removes it at once, without a fade.
    m_routes.append({screen, false});
    updateVisibility();
    focusCurrent();
    emit currentChanged(screen);
}

void Navigator::replaceWithFade(QWidget* screen) {
    if (screen == nullptr) {
        return;
    }
    // The old top leaves the stack now, but its widget is deleted only when the fade finishes.
    // While the fade runs it is no longer in m_routes, so it stays visible under the new screen.
    QWidget* old = m_routes.isEmpty() ? nullptr : m_routes.takeLast().screen.data();
    adopt(screen);
    // Marked faded, so a later pop fades it out again.
    m_routes.append({screen, true});
    startFade(screen, true, old);
    updateVisibility();
    focusCurrent();
    emit currentChanged(screen);
}

void Navigator::pushAndRemoveAll(QWidget* screen) {
    if (screen == nullptr) {
        return;
    }
    // Pending fades are completed first so that they remove their own widgets before the stack is
    // emptied.
    finishTransitions();
    const QList<Route> old = std::exchange(m_routes, {});
    for (const Route& route : old) {
        removeRoute(route.screen);
    }
    push(screen);
}

bool Navigator::pop(const QVariant& result) {
    if (!canPop()) {
        return false;
    }
    const Route route = m_routes.takeLast();
    // Emitted while the screen still exists; it is hidden here and deleted only later.
    emit popped(route.screen, result);
    if (route.faded && route.screen) {
        // Raised above the screen below so that it fades out on top of it. Passing it both as
        // target and as the screen to remove keeps the effect on until deletion.
        route.screen->raise();
        startFade(route.screen, false, route.screen);
    } else {
        removeRoute(route.screen);
    }
    updateVisibility();
    focusCurrent();
    emit currentChanged(currentScreen());
    return true;
}

void Navigator::startFade(QWidget* target, bool appearing, QWidget* removing) {
    auto* effect = new QGraphicsOpacityEffect(target);
    effect->setOpacity(appearing ? 0.0 : 1.0);
    target->setGraphicsEffect(effect);

    auto* animation = new QVariantAnimation(this);
    animation->setDuration(kFadeMilliseconds);
    animation->setStartValue(appearing ? 0.0 : 1.0);
    animation->setEndValue(appearing ? 1.0 : 0.0);
    animation->setEasingCurve(QEasingCurve::InOutCubic);
    QPointer<QGraphicsOpacityEffect> guardedEffect(effect);
    // The effect belongs to the target, which can be deleted before the animation ends; the
    // QPointer check skips the update in that case.
    connect(animation, &QVariantAnimation::valueChanged, this, [guardedEffect](const QVariant& value) {
        if (guardedEffect) {
            guardedEffect->setOpacity(value.toDouble());
        }
    });
    connect(animation, &QVariantAnimation::finished, this, [this, animation] {
        const auto it = std::find_if(m_fades.begin(), m_fades.end(),
                                     [animation](const Fade& fade) { return fade.animation == animation; });
        // The entry may already be gone, because finishTransitions can emit finished by hand; the
        // early return keeps a screen from being removed twice.
        if (it == m_fades.end()) {
            return;
        }
        const Fade fade = *it;
        m_fades.erase(it);
        // A widget painted through an effect loses sub-pixel text and nested effects: drop it when done.
        if (fade.target && fade.target != fade.removing) {
            fade.target->setGraphicsEffect(nullptr);
        }
        removeRoute(fade.removing);
        animation->deleteLater();
        updateVisibility();
        emit transitionFinished();
    });
    m_fades.append({animation, target, removing});
    animation->start();
}

void Navigator::finishTransitions() {
    // Each fade removes itself from the list when it finishes.
    while (!m_fades.isEmpty()) {
        // Jumping to the end can finish the animation and remove its entry. If the same animation
        // is still first, it is stopped and finished is emitted by hand, so each pass removes one
        // fade.
        QVariantAnimation* animation = m_fades.first().animation;
        animation->setCurrentTime(animation->duration());
        if (!m_fades.isEmpty() && m_fades.first().animation == animation) {
            animation->stop();
            emit animation->finished();
        }
    }
}

void Navigator::removeRoute(QWidget* screen) {
    if (screen == nullptr) {
        return;
    }
    screen->hide();
    // deleteLater leaves the widget alive through the signal or event that is currently being
    // handled.
    screen->deleteLater();
}

void Navigator::updateVisibility() {
    QWidget* top = currentScreen();
    for (const Route& route : std::as_const(m_routes)) {
        if (route.screen && route.screen != top) {
            // Screens below the top are hidden unless a fade is removing them.
            bool leaving = false;
            for (const Fade& fade : std::as_const(m_fades)) {
                leaving = leaving || fade.removing == route.screen;
            }
            route.screen->setVisible(leaving);
        }
    }
    if (top != nullptr) {
        top->setVisible(true);
    }
    if (m_messageBar) {
        // Raised on every update so that the message bar is never covered by a route that was
        // raised later.
        m_messageBar->raise();
    }
}

void Navigator::focusCurrent() {
    QWidget* top = currentScreen();
    if (top == nullptr) {
        return;
    }
    QWidget* focus = QApplication::focusWidget();
    // Focus that is already inside the top screen is kept.
    if (focus != nullptr && (focus == top || top->isAncestorOf(focus))) {
        return;
    }
    if (top->focusPolicy() != Qt::NoFocus) {
        top->setFocus();
    } else {
        // Falls back to the navigator itself so that back keys are still received.
        setFocus();
    }
}

void Navigator::layoutRoutes() {
    for (QObject* child : children()) {
        auto* widget = qobject_cast<QWidget*>(child);
        // Every child widget fills the navigator, screens that are fading out included. The
        // message bar is skipped because it places itself when it sees the host's resize.
        if (widget != nullptr && widget != m_messageBar) {
            widget->setGeometry(rect());
        }
    }
}

void Navigator::resizeEvent(QResizeEvent* event) {
    QWidget::resizeEvent(event);
    layoutRoutes();
}

void Navigator::setBackAllowed(QWidget* screen, bool allowed) {
    screen->setProperty(kBackAllowedProperty, allowed);
}

bool Navigator::isBackAllowed(const QWidget* screen) {
    const QVariant value = screen->property(kBackAllowedProperty);
    // A screen without the property counts as allowed.
    return !value.isValid() || value.toBool();
}

void Navigator::keyPressEvent(QKeyEvent* event) {
    const bool back = event->key() == Qt::Key_Escape || event->key() == Qt::Key_Back;
    if (back && canPop() && isBackAllowed(currentScreen())) {
        pop();
        event->accept();
        return;
    }
    QWidget::keyPressEvent(event);
}

void Navigator::mousePressEvent(QMouseEvent* event) {
    if (event->button() == Qt::BackButton && canPop() && isBackAllowed(currentScreen())) {
        pop();
        event->accept();
        return;
    }
    QWidget::mousePressEvent(event);
}

Navigator* Navigator::of(const QWidget* widget) {
    // The walk starts at the widget itself, so a Navigator passed in returns itself; with no
    // navigator among the ancestors it falls back to the root.
    for (const QWidget* w = widget; w != nullptr; w = w->parentWidget()) {
        if (auto* navigator = qobject_cast<Navigator*>(const_cast<QWidget*>(w))) {
            return navigator;
        }
    }
    return navigatorKey();
}

MessageBar* Navigator::messageBar() {
    if (!m_messageBar) {
        // Created on first use with the current scale, so a later setScale only needs to pass the
        // new value on.
        m_messageBar = new MessageBar(this);
        m_messageBar->setScale(m_scale);
    }
    return m_messageBar;
}

void Navigator::setScale(double scale) {
    m_scale = scale;
    if (m_messageBar) {
        m_messageBar->setScale(scale);
    }
}

}  // namespace platform::toolkit

#include "moc_navigator.cpp"
