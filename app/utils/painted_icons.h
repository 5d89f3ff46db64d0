#pragma once
// The few line icons the sign-in and home screens need, drawn with QPainter so they follow any colour and
// size and need no image files.

#include <QColor>
#include <QIcon>
#include <QPixmap>
#include <functional>

class QPainter;

namespace torvel::icons {

// A transparent square pixmap of `size` logical pixels whose painter draws on a 24 × 24 grid; every icon
// set of the program is drawn this way.
QPixmap paintOnGrid(int size, qreal ratio, const std::function<void(QPainter&)>& paint);

QIcon mail(const QColor& color, int size);
QIcon lock(const QColor& color, int size);
// An open eye while the password is visible, a crossed eye while it is hidden.
QIcon eye(const QColor& color, int size, bool crossed);
QIcon language(const QColor& color, int size);
QIcon logout(const QColor& color, int size);
// The back arrow of a top bar: pointing left, or right in a right-to-left page.
QPixmap backArrow(const QColor& color, int size, qreal devicePixelRatio, bool rightToLeft);
// A dumbbell: stands in for the logo when its image cannot be loaded.
QPixmap fitness(const QColor& color, int size, qreal devicePixelRatio = 1.0);
// A circle with an exclamation mark: an image that failed to load.
QPixmap imageError(const QColor& color, int size, qreal devicePixelRatio = 1.0);

}  // namespace torvel::icons
