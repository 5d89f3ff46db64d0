#pragma once
// The floating message at the bottom of a navigator's host: a short text on green (success), red (error)
// or orange (warning). Messages show one at a time, in the order they were given: one given while another
// shows waits for it, so that each is seen. A plain message hides itself after its duration, read from the
// Clock, so tests move time instead of waiting; a persistent one stays until it is dismissed; one with an
// action of its own stays until its action is taken or it is dismissed (its close button, or a sideways
// swipe). Only a message given with a topic takes the place of the one of the same topic, shown or waiting
// (the next attempt's word on one matter replaces the last one's). The bar keeps clear of the bottom bars and
// buttons that screens declare with keepClearOf(): it sits above them instead of covering them.

#include <QDateTime>
#include <QFrame>
#include <QList>
#include <QPointer>
#include <QString>
#include <QTimer>
#include <functional>

class QLabel;
class QPushButton;
class QToolButton;

namespace platform::toolkit {

enum class MessageKind { Success, Error, Warning };

struct Message {
    static constexpr int kDefaultDurationMs = 4000;

    MessageKind kind = MessageKind::Success;
    QString text;
    int durationMs = kDefaultDurationMs;
    // A persistent message has no duration and shows an action button (its text defaults to "dismiss").
    bool persistent = false;
    // A message with an action (both set) stays until the action is taken or the message is dismissed.
    QString actionText;
    std::function<void()> action;
    // When set, the message belongs to this object: it leaves the queue, or the bar, when the object goes.
    QPointer<QObject> owner;
    // When set, the message replaces the one of the same topic that shows (restarting its time) or waits
    // (in its place in the queue), instead of waiting behind it.
    QString topic;
};

class MessageBar : public QFrame {
    Q_OBJECT
  public:
    // Texts longer than this are cut where shown (with an ellipsis); the caller's text is not changed.
    static constexpr int kMaxShownLength = 600;

    // Floats above the routes of `host` and follows its size.
    explicit MessageBar(QWidget* host);
    ~MessageBar() override;

    // The bar of the navigator that holds `context` (or of the root navigator); null without either.
    static MessageBar* of(const QWidget* context);
    // Shows a message on the bar of `context`'s navigator; answers false when there is none.
    static bool show(const QWidget* context, MessageKind kind, const QString& text,
                     int durationMs = Message::kDefaultDurationMs);
    // Declares a widget that floating messages must not cover (a bottom bar, a floating button, a row of
    // action buttons): while it is shown, the bar sits above it.
    static void keepClearOf(QWidget* widget);

    // Shows the message now when the bar is free, otherwise queues it behind the ones before it; a message
    // with a topic replaces the one of its topic instead.
    void showMessage(const Message& message);
    void showMessage(MessageKind kind, const QString& text, int durationMs = Message::kDefaultDurationMs);
    // Hides the shown message; the next queued one follows.
    void dismiss();
    // Takes away the message of `topic`, shown or queued (the matter it spoke of is being tried again).
    void withdraw(const QString& topic);
    // Hides the shown message and drops every queued one.
    void clear();

    bool isShowing() const { return isVisible() || m_showing; }
    QString text() const;
    MessageKind kind() const { return m_message.kind; }
    // How many messages wait behind the shown one.
    int queued() const { return static_cast<int>(m_queue.size()); }
    // When the shown message hides itself; invalid for one that waits for its action.
    QDateTime hideAt() const { return m_hideAt; }

    static QColor colorOf(MessageKind kind);
    void setScale(double scale);

  signals:
    // The shown message went (by its time, its action or a dismissal).
    void dismissed();

  protected:
    bool eventFilter(QObject* watched, QEvent* event) override;
    void paintEvent(QPaintEvent* event) override;
    void changeEvent(QEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;

  private:
    static bool waitsForAction(const Message& message);
    static bool hasOwnAction(const Message& message);
    static bool sameTopic(const Message& message, const QString& topic);
    void present(const Message& message);
    void showNext();
    void ownerGone(QObject* owner);
    void checkDeadline();
    void place();
    void placeSoon();
    void retranslate();

    QPointer<QWidget> m_host;
    QLabel* m_text = nullptr;
    QPushButton* m_action = nullptr;
    QToolButton* m_close = nullptr;
    // A queued message with the object it belongs to (compared by address only, once it may be gone).
    struct Queued {
        Message message;
        const QObject* owner = nullptr;
    };

    Message m_message;
    const QObject* m_owner = nullptr;  // of the shown message
    QList<Queued> m_queue;
    QDateTime m_hideAt;
    QTimer m_timer;
    bool m_showing = false;
    bool m_placeQueued = false;
    double m_scale = 1.0;
    int m_pressX = -1;
};

}  // namespace platform::toolkit
