#pragma once
// Small pieces of the program builder: a bold label, the draft question, and dialogs that close with the
// screen that opened them.

#include <qcoro/qcorotask.h>
#include <QString>

class QDialog;
class QLabel;
class QObject;
class QWidget;

namespace torvel::training::builder {

QLabel* boldLabel(QWidget* parent, int pixels);

// A dialog sits on the window, not on the screen that opened it: it closes, unanswered, when that screen
// goes, so a closed builder leaves no sheet or question behind.
void closeWithOwner(QDialog* dialog, QObject* owner);

// Asks the draft question: the script's answer in tests, else the dialog (closed with `parent`). True
// restores (or keeps).
QCoro::Task<bool> askDraft(QWidget* parent, QString text, QString keepKey, QString dropKey, double scale);

}  // namespace torvel::training::builder
