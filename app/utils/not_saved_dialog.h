#pragma once
// The list of saves that waited offline and that the network's server then refused for good, opened from
// the offline sign of a home or from the message that told of a refusal: one card per save, newest first,
// saying which save it was, why it was refused and when, each with a button that takes it off the list;
// a footer with "Remove all" and "Close". An empty list says that every save reached the server.

class QWidget;

namespace torvel {

// The dialog is named "notSavedSheet", its cards "notSavedCard" (their texts "notSavedText", their buttons
// "notSavedForget"), the footer's buttons "notSavedForgetAll" and "notSavedClose", the empty page
// "notSavedEmpty".
void showNotSavedDialog(QWidget* parent, double scale);

}  // namespace torvel
