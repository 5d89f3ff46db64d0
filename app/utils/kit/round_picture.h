#pragma once
// A picture cut to a circle: avatars, photos and logos in round frames.

#include <QColor>
#include <QPixmap>

namespace torvel::kit {

// `source` scaled to cover a `size` × `size` square and cut to the circle inside it, over `backing` (none
// when transparent). A null source gives the backing alone.
QPixmap roundPicture(const QPixmap& source, int size, const QColor& backing = QColor(0, 0, 0, 0));

}  // namespace torvel::kit
