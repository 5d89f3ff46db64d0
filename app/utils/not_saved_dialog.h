#pragma once
// The list of saves that waited offline and that the network's server then refused for good, opened from
// the offline sign of a home or from the message that told of a refusal: one card per save, newest first,
// saying which save it was, why it was refused and when, each with a button that takes it off the list;
// a footer with "Remove all" and "Close". An empty list says that every save reached the server. A save
// that a screen can take up again (a program, a diet or a supplement plan, in its editor) also has a
// button that opens it there.

#include <QString>
#include <functional>

#include "platform/plugins/cloud_store/client/document_store.h"

class QWidget;

namespace torvel {

// What takes a refused save up again where it was made: `canReopen` tells whether it knows the save,
// `reopen` opens it above `from` (the list is closed then). `label` is the translation key of its button.
struct RefusedSaveReopener {
    QString label;
    std::function<bool(const cloud::RefusedSave&)> canReopen;
    std::function<void(QWidget* from, const cloud::RefusedSave&)> reopen;
};
// Lets the list offer `reopener` from now on; registering again under the same `name` replaces it.
void setRefusedSaveReopener(const QString& name, RefusedSaveReopener reopener);

// The dialog is named "notSavedSheet", its cards "notSavedCard" (their texts "notSavedText", their buttons
// "notSavedForget", a reopening one "notSavedReopen"), the footer's buttons "notSavedForgetAll" and
// "notSavedClose", the empty page "notSavedEmpty".
void showNotSavedDialog(QWidget* parent, double scale);

}  // namespace torvel
