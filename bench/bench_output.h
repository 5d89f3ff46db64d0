#pragma once
// What a benchmark prints: one "figure NAME VALUE UNIT" line per measurement and one "ratio NAME X" line per
// comparison with a reference measured in the same run; and the median and percentiles of its rounds.

#include <algorithm>
#include <cstdio>
#include <string>
#include <vector>

namespace bench {

inline void figure(const std::string& name, double value, const char* unit) {
    std::printf("figure %s %.3f %s\n", name.c_str(), value, unit);
    std::fflush(stdout);
}

inline void ratio(const std::string& name, double value) {
    std::printf("ratio %s %.2f\n", name.c_str(), value);
    std::fflush(stdout);
}

inline double median(std::vector<double> values) {
    std::sort(values.begin(), values.end());
    const std::size_t n = values.size();
    return n % 2 == 1 ? values[n / 2] : (values[n / 2 - 1] + values[n / 2]) / 2;
}

// The value at `fraction` (0 to 1) of the sorted values, the nearest rank; 0 for none.
inline double percentile(std::vector<double> values, double fraction) {
    if (values.empty())
        return 0;
    std::sort(values.begin(), values.end());
    const auto index = static_cast<std::size_t>(fraction * static_cast<double>(values.size() - 1) + 0.5);
    return values[std::min(index, values.size() - 1)];
}

}  // namespace bench
