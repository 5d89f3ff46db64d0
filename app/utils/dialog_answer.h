#pragma once
// Awaiting a dialog from a screen. A dialog laid over the window outlives the screen that opened it unless
// someone closes it, and a task awaiting `QDialog::finished` of a dialog that is destroyed first never goes
// on. `dialogAnswer` always goes on: with the dialog's result, or with `QDialog::Rejected` when the dialog
// is destroyed before it answers or when `owner` is destroyed first (the dialog is then closed with it).
//
//     QPointer<Self> self(this);
//     auto* dialog = new SomeDialog(this, ...);
//     const int answer = co_await dialogAnswer(dialog, this);
//     // read what the dialog holds here, before returning to the event loop
//     if (!self || answer != QDialog::Accepted)
//         co_return;

#include <qcoro/qcorotask.h>

class QDialog;
class QObject;

namespace torvel {

// Opens `dialog` window-modal and awaits its answer, as above. The answer always comes from the event
// loop, never from inside the dialog's or the owner's destruction. Once it has answered, the dialog is
// deleted on the next return to the event loop, so what it holds can be read right after the await.
QCoro::Task<int> dialogAnswer(QDialog* dialog, QObject* owner);

// How many dialogs are being awaited right now (for checks that no awaiting task is left behind).
int awaitedDialogCount();

}  // namespace torvel
