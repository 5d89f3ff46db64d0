#pragma once
// The language choice the coach and the player open from their profiles: a dialog over the window with the
// heading "menu_language", a divider and one row per language (its flag and its name, starting at the
// reading start), the row of the language in use ending in a green tick. A tap closes the dialog and
// switches the whole program to that language.

class QWidget;

namespace torvel {

// The dialog is named "languageSheet", its rows "arabicRow" and "englishRow"; the tick is
// "currentLanguageMark".
void showLanguageDialog(QWidget* parent, double scale);

}  // namespace torvel
