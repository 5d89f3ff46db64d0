#pragma once
// The outlines of the two figures, in document order. A path's region is the muscle key whose selection
// fills it; an empty region is drawn in the default colour whatever is selected.

#include <cstddef>
#include <span>

namespace bodychart {

struct BodyPath {
    const char* region;
    const char* outline;  // the `d` attribute
};

std::span<const BodyPath> frontOutlines();  // 149 x 292
std::span<const BodyPath> backOutlines();   // 151 x 295

}  // namespace bodychart
