/*
 * Keeps one floating message bar per host and shows one message at a time. showMessage either
 * presents a message at once or queues it, and dismiss hands over to the next one in the queue.
 * Placement works out a rectangle at the bottom of the host, raised above the declared clear
 * areas. Two file-wide registries are shared by every bar: the list of live bars and the list of
 * clear areas. A single event filter on those areas asks every bar over them to place itself
 * again. Time comes from Clock, and a timer together with Clock's moved signal both lead to
 * checkDeadline.
 */
#include "platform/toolkit/message_bar.h"

#include <QDebug>
#include <QEvent>
#include <QHBoxLayout>
#include <QLabel>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QPushButton>
#include <QToolButton>
#include <algorithm>

#include "platform/toolkit/clock.h"
#include "platform/toolkit/localization.h"
#include "platform/toolkit/navigator.h"
#include "platform/toolkit/theme.h"

namespace platform::toolkit {

namespace {

// Every bar alive, and the widgets they keep clear of.
QList<MessageBar*>& bars() {
    // Filled by each constructor and emptied by each destructor, so the clear-area watcher only
    // walks bars that still exist.
    static QList<MessageBar*> all;
    return all;
}

// Held through QPointer so a destroyed widget turns into null instead of dangling; keepClearOf
// prunes those nulls.
QList<QPointer<QWidget>>& clearAreas() {
    static QList<QPointer<QWidget>> areas;
    return areas;
}

// Tells the bars to find their place again when a declared widget shows, hides, moves or changes size.
class ClearAreaWatcher : public QObject {
  public:
    // Every bar's constructor assigns this callback. The lambda captures nothing and walks all
    // bars, so each assignment leaves the same behaviour.
    std::function<void(QWidget*)> onChange;

  protected:
    // Answers false, so the watched widget still gets each event. ParentChange is included because
    // reparenting can move the widget into or out of a host.
    bool eventFilter(QObject* watched, QEvent* event) override {
        switch (event->type()) {
            case QEvent::Show:
            case QEvent::Hide:
            case QEvent::Move:
            case QEvent::Resize:
            case QEvent::ParentChange:
                if (onChange)
                    onChange(static_cast<QWidget*>(watched));
                break;
            default:
                break;
        }
        return false;
    }
};

ClearAreaWatcher* clearAreaWatcher() {
    // Created on first use and shared by every declared widget; each one has it installed as its
    // event filter.
    static ClearAreaWatcher* watcher = new ClearAreaWatcher();
    return watcher;
}

// A thin cross, drawn in white, for the close button.
QIcon closeIcon(int size) {
    // Drawn at twice the size with a device pixel ratio of 2, so the logical size stays `size` and
    // the coordinates below are logical. For size 20 the pen is max(1.5, 2.0) = 2.0 wide, and the
    // strokes run from 5.6 to 14.4.
    QPixmap picture(size * 2, size * 2);
    picture.setDevicePixelRatio(2.0);
    picture.fill(Qt::transparent);
    QPainter painter(&picture);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(QPen(Qt::white, std::max(1.5, size / 10.0), Qt::SolidLine, Qt::RoundCap));
    const qreal inset = size * 0.28;
    painter.drawLine(QPointF(inset, inset), QPointF(size - inset, size - inset));
    painter.drawLine(QPointF(size - inset, inset), QPointF(inset, size - inset));
    return QIcon(picture);
}

// Cuts at kMaxShownLength UTF-16 units and appends U+2026. If unit 599 is a high surrogate, the
// cut moves back to 599 so the surrogate pair is not split; a 601-unit text then shows 599 units
// plus the ellipsis.
QString shownText(const QString& text) {
    if (text.size() <= MessageBar::kMaxShownLength)
        return text;
    qsizetype cut = MessageBar::kMaxShownLength;
    if (text.at(cut - 1).isHighSurrogate())
        --cut;
    return text.left(cut) + QChar(0x2026);
}

}  // namespace

MessageBar::MessageBar(QWidget* host) : QFrame(host), m_host(host) {
    setObjectName(QStringLiteral("messageBar"));
    setAttribute(Qt::WA_StyledBackground, false);
    bars().append(this);

    m_text = new QLabel(this);
    m_text->setObjectName(QStringLiteral("messageBarText"));
    m_text->setTextFormat(Qt::PlainText);  // messages carry what users typed: never markup
    m_text->setWordWrap(true);
    m_text->setAlignment(Qt::AlignLeading | Qt::AlignVCenter);
    QPalette textPalette = m_text->palette();
    textPalette.setColor(QPalette::WindowText, Qt::white);
    m_text->setPalette(textPalette);

    m_action = new QPushButton(this);
    m_action->setObjectName(QStringLiteral("messageBarAction"));
    Theme::setVariant(m_action, "inverse");
    m_action->hide();
    // The action is copied first because dismiss() resets m_message and may present the next
    // message. The copied action then runs after the bar has already moved on.
    connect(m_action, &QPushButton::clicked, this, [this] {
        const auto action = m_message.action;
        dismiss();
        if (action) {
            action();
        }
    });

    m_close = new QToolButton(this);
    m_close->setObjectName(QStringLiteral("messageBarClose"));
    m_close->setAutoRaise(true);
    m_close->setCursor(Qt::PointingHandCursor);
    m_close->hide();
    connect(m_close, &QToolButton::clicked, this, &MessageBar::dismiss);

    auto* layout = new QHBoxLayout(this);
    layout->addWidget(m_text, 1);
    layout->addWidget(m_action, 0, Qt::AlignVCenter);
    layout->addWidget(m_close, 0, Qt::AlignVCenter);
    // Needs the layout to exist already, because setScale sets its margins; it also sets the fonts
    // and the close icon, then calls place.
    setScale(1.0);

    // The timer and Clock's moved signal both lead to checkDeadline, so a test that moves the
    // clock ends a message without waiting for real time.
    m_timer.setSingleShot(true);
    connect(&m_timer, &QTimer::timeout, this, &MessageBar::checkDeadline);
    connect(Clock::notifier(), &ClockNotifier::moved, this, &MessageBar::checkDeadline);
    // Lets eventFilter see the host's resizes and place the bar again.
    host->installEventFilter(this);
    // Only bars that are showing and whose host contains the changed widget are placed again.
    // placeSoon merges a burst of events into one place call.
    clearAreaWatcher()->onChange = [](QWidget* area) {
        for (MessageBar* bar : bars()) {
            if (bar->m_showing && bar->m_host && bar->m_host->isAncestorOf(area))
                bar->placeSoon();
        }
    };
    // Sets the close button's tooltip and accessible name before any message arrives.
    retranslate();
    hide();
}

MessageBar::~MessageBar() {
    bars().removeAll(this);
}

MessageBar* MessageBar::of(const QWidget* context) {
    Navigator* navigator = Navigator::of(context);
    return navigator != nullptr ? navigator->messageBar() : nullptr;
}

bool MessageBar::show(const QWidget* context, MessageKind kind, const QString& text, int durationMs) {
    MessageBar* bar = of(context);
    if (bar == nullptr) {
        // The logged text is cut to the same limit as the shown one.
        qWarning() << "MessageBar: no navigator to show" << text.left(kMaxShownLength);
        return false;
    }
    bar->showMessage(kind, text, durationMs);
    return true;
}

// A null widget is ignored. Destroyed entries are pruned first, and a widget that is already
// declared is not added or filtered a second time.
void MessageBar::keepClearOf(QWidget* widget) {
    if (widget == nullptr)
        return;
    auto& areas = clearAreas();
    areas.removeAll(QPointer<QWidget>());
    for (const auto& area : std::as_const(areas)) {
        if (area == widget)
            return;
    }
    areas.append(widget);
    widget->installEventFilter(clearAreaWatcher());
}

QColor MessageBar::colorOf(MessageKind kind) {
    switch (kind) {
        case MessageKind::Success:
            return Theme::colors().success;
        case MessageKind::Error:
            return Theme::colors().error;
        case MessageKind::Warning:
            return Theme::colors().warning;
    }
    // Reached only by a value outside the three enumerators; it paints like Success.
    return Theme::colors().success;
}

QString MessageBar::text() const {
    return m_showing ? m_message.text : QString();
}

// Such a message gets no deadline: it stays until it is dismissed or its action is taken.
bool MessageBar::waitsForAction(const Message& message) {
    return message.persistent || hasOwnAction(message);
}

bool MessageBar::hasOwnAction(const Message& message) {
    return message.action && !message.actionText.isEmpty();
}

void MessageBar::showMessage(MessageKind kind, const QString& text, int durationMs) {
    Message message;
    message.kind = kind;
    message.text = text;
    message.durationMs = durationMs;
    showMessage(message);
}

// An empty topic never matches, so messages without a topic never replace one another and always
// queue.
bool MessageBar::sameTopic(const Message& message, const QString& topic) {
    return !topic.isEmpty() && message.topic == topic;
}

void MessageBar::showMessage(const Message& message) {
    const QObject* owner = message.owner.data();
    // UniqueConnection keeps repeated messages from one owner down to a single connection.
    // ownerGone receives the destroyed object's address.
    if (owner != nullptr)
        connect(owner, &QObject::destroyed, this, &MessageBar::ownerGone, Qt::UniqueConnection);
    // A matching topic replaces the shown message at once, and present restarts its time. For
    // example, while A with topic "save" shows, a new "save" message takes A's place immediately.
    if (!m_showing || sameTopic(m_message, message.topic)) {
        present(message);
        return;
    }
    // Otherwise a queued message of the same topic is overwritten where it stands, so the newer
    // one keeps the older one's place in line.
    for (Queued& queued : m_queue) {
        if (sameTopic(queued.message, message.topic)) {
            queued = Queued{message, owner};
            return;
        }
    }
    m_queue.append(Queued{message, owner});
}

void MessageBar::withdraw(const QString& topic) {
    if (topic.isEmpty())
        return;
    // The queued messages of the topic are dropped first, so that a dismissal of the shown one
    // cannot bring up another message of the same topic.
    m_queue.erase(std::remove_if(m_queue.begin(), m_queue.end(),
                                 [&topic](const Queued& queued) { return sameTopic(queued.message, topic); }),
                  m_queue.end());
    if (m_showing && sameTopic(m_message, topic))
        dismiss();
}

void MessageBar::present(const Message& message) {
    m_message = message;
    m_owner = message.owner.data();
    m_text->setText(shownText(message.text));
    // The button appears for persistent messages and for any message with actionText. Clicking it
    // dismisses the message and runs the action only if one is set.
    const bool hasAction = message.persistent || !message.actionText.isEmpty();
    m_action->setVisible(hasAction);
    // A message with an action of its own can also be dismissed without taking it.
    m_close->setVisible(hasOwnAction(message));
    // Sets the button text, which is actionText or the translated "dismiss".
    retranslate();
    m_showing = true;
    if (waitsForAction(message)) {
        m_hideAt = {};
        m_timer.stop();
    } else {
        // The deadline is kept as a Clock time so that checkDeadline can compare it when the clock
        // moves; the timer only triggers that check.
        m_hideAt = Clock::now().addMSecs(message.durationMs);
        m_timer.start(message.durationMs);
    }
    // Placed before it is shown so that it appears at its final geometry; raise lifts it above the
    // routes that share the host.
    place();
    QFrame::show();
    raise();
    update();
}

void MessageBar::dismiss() {
    if (!m_showing) {
        return;
    }
    // State is cleared before dismissed is emitted. A slot that calls showMessage during the
    // signal therefore presents at once, and showNext then finds the bar busy and leaves the queue
    // alone.
    m_showing = false;
    m_timer.stop();
    m_hideAt = {};
    hide();
    m_message = Message();
    m_owner = nullptr;
    emit dismissed();
    showNext();
}

void MessageBar::clear() {
    // The queue is emptied first so that dismiss's call to showNext finds nothing to bring up.
    m_queue.clear();
    dismiss();
}

void MessageBar::showNext() {
    if (!m_queue.isEmpty() && !m_showing)
        present(m_queue.takeFirst().message);
}

// The owner is already being destroyed, so it is compared only by address against the stored
// pointers and is never dereferenced.
void MessageBar::ownerGone(QObject* owner) {
    m_queue.erase(std::remove_if(m_queue.begin(), m_queue.end(),
                                 [owner](const Queued& queued) { return queued.owner == owner; }),
                  m_queue.end());
    if (m_showing && m_owner == owner)
        dismiss();
}

void MessageBar::checkDeadline() {
    if (!m_showing || !m_hideAt.isValid()) {
        return;
    }
    // Called both when the timer fires and when the Clock moves. An expired deadline dismisses the
    // message. If time remains and no timer is running, the wait restarts, capped at
    // kDefaultDurationMs so the value fits in an int; a later check handles any time still left.
    const qint64 remaining = Clock::now().msecsTo(m_hideAt);
    if (remaining <= 0) {
        dismiss();
    } else if (!m_timer.isActive()) {
        m_timer.start(static_cast<int>(std::min<qint64>(remaining, Message::kDefaultDurationMs)));
    }
}

void MessageBar::setScale(double scale) {
    m_scale = scale;
    const int padding = Theme::scaled(Theme::kSpace4, scale);
    // The leading edge gets the wider kSpace4 padding for the text; the top, trailing and bottom
    // edges get kSpace2.
    layout()->setContentsMargins(padding, Theme::scaled(Theme::kSpace2, scale),
                                 Theme::scaled(Theme::kSpace2, scale), Theme::scaled(Theme::kSpace2, scale));
    layout()->setSpacing(Theme::scaled(Theme::kSpace2, scale));
    m_text->setFont(Theme::bodyMedium(scale));
    m_text->setMinimumHeight(Theme::scaled(32, scale));
    m_action->setFont(Theme::labelLarge(scale));
    const int closeSize = Theme::scaled(20, scale);
    // The icon is redrawn at the new size, not scaled from an older picture.
    m_close->setIcon(closeIcon(closeSize));
    m_close->setIconSize(QSize(closeSize, closeSize));
    m_close->setFixedSize(Theme::scaled(32, scale), Theme::scaled(32, scale));
    place();
}

void MessageBar::place() {
    // Clearing the flag turns any pending placeSoon callback into a no-op.
    m_placeQueued = false;
    if (!m_host) {
        return;
    }
    const int margin = Theme::scaled(Theme::kSpace4, m_scale);
    const int gap = Theme::scaled(Theme::kSpace2, m_scale);
    // The host width less a margin on each side, capped at the scaled 640 and never below 0. If
    // the margin came to 16, a 500-wide host would give a 468-wide bar starting at left 16.
    const int width = std::max(0, std::min(m_host->width() - 2 * margin, Theme::scaled(640, m_scale)));
    // heightForWidth accounts for the word-wrapped label at this width; sizeHint keeps the
    // controls' own height as the minimum.
    const int height = std::max(heightForWidth(width), sizeHint().height());
    const int left = (m_host->width() - width) / 2;
    int bottom = m_host->height() - margin;

    // Above every declared bar or button that is shown where the message would cover it.
    QList<QRect> areas;
    for (const auto& area : std::as_const(clearAreas())) {
        // Only visible areas in the host's window and inside the host count; they are mapped into
        // host coordinates.
        if (area && area->isVisible() && area->window() == m_host->window() && m_host->isAncestorOf(area))
            areas.append(QRect(area->mapTo(m_host, QPoint(0, 0)), area->size()));
    }
    // Lifting the bar above one area can make it overlap another one higher up, so the check is
    // repeated. bottom only decreases, and the strict < means an area can lift it at most once, so
    // n areas need at most n lifting rounds and one last quiet round.
    for (int round = 0; round <= areas.size(); ++round) {
        const QRect candidate(left, bottom - height, width, height);
        bool moved = false;
        for (const QRect& area : std::as_const(areas)) {
            if (candidate.intersects(area) && area.top() - gap < bottom) {
                bottom = area.top() - gap;
                moved = true;
            }
        }
        if (!moved)
            break;
    }
    // The top is held at the margin even when the clear areas would push the bar higher, so it can
    // then overlap them.
    setGeometry(left, std::max(margin, bottom - height), width, height);
}

void MessageBar::placeSoon() {
    if (m_placeQueued)
        return;
    m_placeQueued = true;
    // The context object is `this`, so the callback is dropped if the bar is destroyed first. The
    // flag is checked again because a direct place call may already have done the work.
    QTimer::singleShot(0, this, [this] {
        if (m_placeQueued)
            place();
    });
}

void MessageBar::retranslate() {
    // Uses the same rule as present's button visibility, so hidden buttons are left untouched.
    if (m_message.persistent || !m_message.actionText.isEmpty()) {
        m_action->setText(m_message.actionText.isEmpty() ? toolkit::tr(QStringLiteral("dismiss"))
                                                         : m_message.actionText);
    }
    m_close->setToolTip(toolkit::tr(QStringLiteral("dismiss")));
    m_close->setAccessibleName(toolkit::tr(QStringLiteral("dismiss")));
}

bool MessageBar::eventFilter(QObject* watched, QEvent* event) {
    // Only the host's resizes matter here; the event is passed on, not consumed.
    if (watched == m_host && event->type() == QEvent::Resize) {
        place();
    }
    return QFrame::eventFilter(watched, event);
}

void MessageBar::changeEvent(QEvent* event) {
    // LanguageChange arrives when Localization changes the locale and retranslates every widget.
    if (event->type() == QEvent::LanguageChange) {
        retranslate();
    } else if (event->type() == QEvent::LayoutDirectionChange) {
        place();
    }
    QFrame::changeEvent(event);
}

void MessageBar::mousePressEvent(QMouseEvent* event) {
    // Records where a press started; -1 means no press is being tracked.
    m_pressX = event->position().toPoint().x();
    QFrame::mousePressEvent(event);
}

void MessageBar::mouseReleaseEvent(QMouseEvent* event) {
    // A sideways swipe over a quarter of the bar's width sends the message away.
    if (m_pressX >= 0 && std::abs(event->position().toPoint().x() - m_pressX) > width() / 4)
        dismiss();
    // Reset so that a release with no matching press cannot count as a swipe. For example, on a
    // 400-wide bar a release more than 100 px from the press dismisses the message.
    m_pressX = -1;
    QFrame::mouseReleaseEvent(event);
}

void MessageBar::paintEvent(QPaintEvent* event) {
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const qreal radius = Theme::scaled(Theme::kRadiusSmall, m_scale);
    QPainterPath path;
    // The rectangle is inset by half a pixel so the antialiased edge stays inside the widget. The
    // fill colour comes from the message kind, and paint-event clipping keeps the painting inside
    // the widget.
    path.addRoundedRect(QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5), radius, radius);
    painter.fillPath(path, colorOf(m_message.kind));
}

}  // namespace platform::toolkit

#include "moc_message_bar.cpp"
