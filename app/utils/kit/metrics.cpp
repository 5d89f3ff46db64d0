/*
 * Turns logical sizes into pixels at the window's scale, and a width into a count of card columns.
 */
#include "app/utils/kit/metrics.h"

#include <QtMath>

namespace torvel::kit {

int px(double logical, double scale) {
    const double value = logical * scale;
    const int rounded = qRound(value);
    // At scale 1, a size of 0.3 rounds to 0 but gives 1 here, and -0.3 gives -1.
    if (rounded == 0 && value != 0.0)
        return value > 0 ? 1 : -1;
    return rounded;
}

int columnsFor(double width, double twoFrom, double threeFrom) {
    if (width >= threeFrom)
        return 3;
    if (width >= twoFrom)
        return 2;
    return 1;
}

}  // namespace torvel::kit
