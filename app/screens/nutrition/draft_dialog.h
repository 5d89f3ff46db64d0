#pragma once
// The question an editor asks when it opens over a stored draft: restore it, or delete it and start anew.
// A tap beside the dialog does not close it; Escape closes it without touching the draft.

#include <qcoro/qcorotask.h>
#include <QColor>
#include <QString>

class QWidget;

namespace torvel::nutrition {

enum class DraftAnswer { Restore, Discard, Dismissed };

// `messageKey` is the translation key of the dialog's message; `accent` colours the restore button.
// With a DialogScript installed (tests) the script answers: true restores, false discards.
QCoro::Task<DraftAnswer> askRestoreDraft(QWidget* parent, QString messageKey, QColor accent, double scale);

}  // namespace torvel::nutrition
