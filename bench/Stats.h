#pragma once
// The benchmarks' figures of a set of timings.

#include <algorithm>
#include <cstddef>
#include <vector>

namespace bench {

// The value at `q` (0: the smallest, 1: the largest) of `v`, the nearest element; 0 when empty.
inline double quantile(std::vector<double> v, double q) {
    if (v.empty())
        return 0;
    std::sort(v.begin(), v.end());
    return v[std::min(v.size() - 1, std::size_t(q * double(v.size() - 1) + 0.5))];
}

inline double median(const std::vector<double>& v) {
    return quantile(v, 0.5);
}

} // namespace bench
