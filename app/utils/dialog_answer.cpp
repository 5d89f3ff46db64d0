#include "app/utils/dialog_answer.h"

#include <qcoro/qcorosignal.h>
#include <QDialog>
#include <QPointer>
#include <memory>

namespace torvel {

namespace {

int g_awaited = 0;

// Carries the first end of the dialog to the awaiting task; it belongs to the task, so nothing reaches a
// task that has ended, and its queued delivery runs from the event loop.
class AnswerRelay : public QObject {
    Q_OBJECT
  public:
    void answer(int result) {
        if (m_answered)
            return;
        m_answered = true;
        emit answered(result);
    }

  signals:
    void answered(int result);

  private:
    bool m_answered = false;
};

// Counts one awaited dialog for as long as it lives.
struct AwaitedCount {
    AwaitedCount() { ++g_awaited; }
    ~AwaitedCount() { --g_awaited; }
    AwaitedCount(const AwaitedCount&) = delete;
    AwaitedCount& operator=(const AwaitedCount&) = delete;
};

}  // namespace

QCoro::Task<int> dialogAnswer(QDialog* dialog, QObject* owner) {
    const AwaitedCount counted;
    auto relay = std::make_unique<AnswerRelay>();
    AnswerRelay* target = relay.get();
    QPointer<QDialog> shown(dialog);
    QObject::connect(dialog, &QDialog::finished, target, [target](int result) { target->answer(result); });
    QObject::connect(dialog, &QObject::destroyed, target, [target] { target->answer(QDialog::Rejected); });
    if (owner != nullptr) {
        QObject::connect(owner, &QObject::destroyed, target, [target, shown] {
            target->answer(QDialog::Rejected);
            if (shown) {
                // Whatever ends it from here on must not answer again; hidden, nothing on it can be pressed
                // before it goes.
                shown->blockSignals(true);
                shown->hide();
                shown->deleteLater();
            }
        });
    }
    dialog->open();
    const int result = co_await qCoro(target, &AnswerRelay::answered);
    if (shown)
        shown->deleteLater();
    co_return result;
}

int awaitedDialogCount() {
    return g_awaited;
}

}  // namespace torvel

#include "dialog_answer.moc"
