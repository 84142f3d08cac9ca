#pragma once
// The median wall time of a few runs of one piece of work, in milliseconds: a single run
// on a busy machine says little, the median of a few says what the work costs.
#include <QElapsedTimer>

#include <algorithm>
#include <functional>
#include <vector>

namespace rof2::bench {

// `work` gets the run's number (0 ... runs - 1).
inline double MedianMs(int runs, const std::function<void(int)>& work) {
    std::vector<double> t;
    for (int i = 0; i < runs; ++i) {
        QElapsedTimer timer;
        timer.start();
        work(i);
        t.push_back(static_cast<double>(timer.nsecsElapsed()) / 1e6);
    }
    std::sort(t.begin(), t.end());
    return t[t.size() / 2];
}

inline double MedianMs(int runs, const std::function<void()>& work) {
    return MedianMs(runs, std::function<void(int)>([&work](int) { work(); }));
}

} // namespace rof2::bench
