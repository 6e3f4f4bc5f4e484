// Timing pieces shared by the benchmark programs: the wall time of one call
// and the median of several runs.
#pragma once
#include <algorithm>
#include <chrono>
#include <vector>

namespace bench {

// Milliseconds that F takes.
template <typename F>
double TimeMs(F&& f) {
    auto start = std::chrono::steady_clock::now();
    f();
    return std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count();
}

inline double Median(std::vector<double> v) {
    std::sort(v.begin(), v.end());
    return v.size() % 2 ? v[v.size() / 2] : (v[v.size() / 2 - 1] + v[v.size() / 2]) / 2;
}

} // namespace bench
