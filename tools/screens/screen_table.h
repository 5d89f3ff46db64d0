#pragma once
// Every screen the program has, with the account it needs and the way the app reaches it, in one table:
// a new screen is one line in screen_table.cpp.

#include <QList>
#include <QString>
#include <functional>

#include "tools/screens/stage.h"

namespace torvel::screens {

struct Shot {
    // The pictures' name: <name>_<language>_<width>x<height>.png
    QString name;
    Account account;
    // Opens the screen (and its dialog) on the stage, as the app would.
    std::function<void(Stage&)> open;
    // The screen shows a progress indicator by design (the splash), so one turning is no sign of trouble.
    bool showsProgress = false;
};

const QList<Shot>& shots();

}  // namespace torvel::screens
