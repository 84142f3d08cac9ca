#pragma once
// The median wall time of a few runs of one piece of work, in milliseconds: a single run
// on a busy machine says little, the median of a few says what the work costs.
#include <QElapsedTimer>

#include <algorithm>
#include <functional>
#include <utility>
#include <vector>

namespace rof2::bench {

// The median of timings taken elsewhere.
inline double Median(std::vector<double> v) {
    std::sort(v.begin(), v.end());
    return v[v.size() / 2];
}

// `work` gets the run's number (0 ... runs - 1); `prepare`, when given, runs untimed
// before each run.
inline double MedianMs(int runs, const std::function<void(int)>& work,
                       const std::function<void(int)>& prepare = {}) {
    std::vector<double> t;
    for (int i = 0; i < runs; ++i) {
        if (prepare)
            prepare(i);
        QElapsedTimer timer;
        timer.start();
        work(i);
        t.push_back(static_cast<double>(timer.nsecsElapsed()) / 1e6);
    }
    return Median(std::move(t));
}

inline double MedianMs(int runs, const std::function<void()>& work) {
    return MedianMs(runs, std::function<void(int)>([&work](int) { work(); }));
}

} // namespace rof2::bench
