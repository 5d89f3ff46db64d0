#pragma once
// The side of an icon on a bar or in a button: the back arrow, a bar's actions, a tab's icon.

#include "app/utils/kit/metrics.h"

namespace torvel::kit {

// 24 logical pixels at `scale`.
inline int iconSize(double scale) {
    return px(24, scale);
}

}  // namespace torvel::kit
