#pragma once
// What start-up shows while the gym network's server cannot be reached and nothing is kept on this computer
// to work from: the page says so in the user's language, asks again by itself every few seconds and when the
// user asks, and lets start-up go on as soon as the server answers. The reason as the system worded it waits
// behind a "details" fold, for whoever looks after the network.

#include <qcoro/qcorotask.h>
#include <QString>
#include <QTimer>
#include <QWidget>
#include <functional>
#include <optional>

class QFrame;
class QLabel;
class QPushButton;

namespace torvel {

class Spinner;

class ServerUnreachablePage : public QWidget {
    Q_OBJECT
  public:
    static constexpr int kRetryMilliseconds = 5000;

    // Runs start-up again: answers the reason while the server is still out of reach, nothing once start-up
    // got past it (what start-up does next, the page leaves to it).
    using Attempt = std::function<QCoro::Task<std::optional<QString>>()>;

    ServerUnreachablePage(QString reason, Attempt attempt, QWidget* parent = nullptr);

    bool isTrying() const { return m_trying; }

  protected:
    void changeEvent(QEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;

  private:
    QCoro::Task<> retry();
    void setTrying(bool trying);
    void toggleDetails();
    void retranslate();
    void applyScale();

    QString m_reason;
    Attempt m_attempt;
    QTimer m_again;
    bool m_trying = false;
    QFrame* m_card = nullptr;
    QLabel* m_icon = nullptr;
    QLabel* m_title = nullptr;
    QLabel* m_body = nullptr;
    QPushButton* m_retry = nullptr;
    Spinner* m_spinner = nullptr;
    QPushButton* m_detailsToggle = nullptr;
    QFrame* m_detailsBox = nullptr;
    QLabel* m_details = nullptr;
};

}  // namespace torvel
