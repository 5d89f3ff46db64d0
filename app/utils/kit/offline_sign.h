#pragma once
// The one quiet sign a home shows under its top bar while its saves do not all reach the network's
// server: a slim strip with a struck-through cloud, "Offline · saves waiting: 3" while the server is away
// ("Sending saves: 3" while they go out), and "Not saved: 1" as a link to the list of saves the server
// refused. It is hidden while the server answers and nothing waits or was refused (always, on one machine).
//
// It also tells, in the floating message bar: each save the server refused, once in a run of the program,
// with the reason and a link to the list; and, when saves that waited went out, at what time. When the
// server no longer knows the session, it says so to its home (sessionEnded()).

#include <qcoro/qcorotask.h>
#include <QFrame>
#include <QSet>

#include "platform/plugins/cloud_store/client/document_store.h"

class QLabel;
class QPushButton;

namespace torvel::kit {

class OfflineSign : public QFrame {
    Q_OBJECT
  public:
    // Follows the store's sync status from now on; shown only when there is something to say. Its sizes
    // follow its window's scale by themselves.
    explicit OfflineSign(QWidget* parent = nullptr);

    const cloud::SyncStatus& status() const { return m_status; }
    QString text() const;
    // Shows `status`: what the store's listener calls with each status it hears (and the screens tool, to
    // draw one).
    void showStatus(const cloud::SyncStatus& status);

  signals:
    // The server no longer knows the signed-in session: once, when the store first says so.
    void sessionEnded();

  protected:
    void changeEvent(QEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void showEvent(QShowEvent* event) override;

  private:
    void retranslate();
    void followScale();
    void applyScale();
    // The crossed cloud while the server is away; online, arrows while saves go out, else a notice.
    void showIcon();
    // Shows a message for each refused save not told yet in this run.
    QCoro::Task<> tellRefusals();

    cloud::SyncStatus m_status;
    cloud::ListenerRegistration m_listening;
    QLabel* m_icon = nullptr;
    QLabel* m_text = nullptr;
    QPushButton* m_refused = nullptr;
    double m_scale = 1.0;
    bool m_telling = false;
    bool m_tellAgain = false;
};

}  // namespace torvel::kit
