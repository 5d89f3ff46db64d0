#pragma once
// Small pieces of the program builder: a bold label and the draft question.

#include <qcoro/qcorotask.h>
#include <QString>

class QLabel;
class QWidget;

namespace torvel::training::builder {

QLabel* boldLabel(QWidget* parent, int pixels);

// Asks the draft question: the script's answer in tests, else the dialog (closed with `parent`). True
// restores (or keeps).
QCoro::Task<bool> askDraft(QWidget* parent, QString text, QString keepKey, QString dropKey, double scale);

}  // namespace torvel::training::builder
