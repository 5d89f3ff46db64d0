#pragma once
// The colour of a new page's bar where no rule gives one: the bar of the page that opens it.

#include <QColor>

namespace torvel {

// The bar colour of the screen on top of the program's navigator (the one about to open another), or
// `fallback` when that screen shows no bar.
QColor openerBarColor(const QColor& fallback);

}  // namespace torvel
