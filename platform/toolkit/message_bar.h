#pragma once
// The floating message at the bottom of a navigator's host: a short text on green (success), red (error)
// or orange (warning). It hides itself after its duration, read from the Clock, so tests move time instead
// of waiting; a persistent one stays until its action button is pressed. A new message replaces the one
// shown.

#include <QDateTime>
#include <QFrame>
#include <QPointer>
#include <QString>
#include <QTimer>
#include <functional>

class QLabel;
class QPushButton;

namespace platform::toolkit {

enum class MessageKind { Success, Error, Warning };

struct Message {
    static constexpr int kDefaultDurationMs = 4000;

    MessageKind kind = MessageKind::Success;
    QString text;
    int durationMs = kDefaultDurationMs;
    // A persistent message has no duration and shows an action button (its text defaults to "dismiss").
    bool persistent = false;
    QString actionText;
    std::function<void()> action;
};

class MessageBar : public QFrame {
    Q_OBJECT
  public:
    // Floats above the routes of `host` and follows its size.
    explicit MessageBar(QWidget* host);

    // The bar of the navigator that holds `context` (or of the root navigator); null without either.
    static MessageBar* of(const QWidget* context);
    // Shows a message on the bar of `context`'s navigator; answers false when there is none.
    static bool show(const QWidget* context, MessageKind kind, const QString& text,
                     int durationMs = Message::kDefaultDurationMs);

    void showMessage(const Message& message);
    void showMessage(MessageKind kind, const QString& text, int durationMs = Message::kDefaultDurationMs);
    void dismiss();

    bool isShowing() const { return isVisible() || m_showing; }
    QString text() const;
    MessageKind kind() const { return m_message.kind; }
    // When the shown message hides itself; invalid for a persistent one.
    QDateTime hideAt() const { return m_hideAt; }

    static QColor colorOf(MessageKind kind);
    void setScale(double scale);

  signals:
    void dismissed();

  protected:
    bool eventFilter(QObject* watched, QEvent* event) override;
    void paintEvent(QPaintEvent* event) override;
    void changeEvent(QEvent* event) override;

  private:
    void checkDeadline();
    void place();
    void retranslate();

    QPointer<QWidget> m_host;
    QLabel* m_text = nullptr;
    QPushButton* m_action = nullptr;
    Message m_message;
    QDateTime m_hideAt;
    QTimer m_timer;
    bool m_showing = false;
    double m_scale = 1.0;
};

}  // namespace platform::toolkit
