// Shared pieces of the dataset benchmarks: a variant-array table, key
// generators and a best-of-N timer.
#pragma once
#include <algorithm>
#include <cstdio>
#include <ctime>
#include <functional>
#include <random>
#include <string>
#include <vector>
#include "QorLX/QorLXClasses.h"
#include "QorLX/QorLXDataSet.h"
#include "QorLX/QorLXVarArrayDataSet.h"

namespace bench {

constexpr int kRecords = 100000;

class Table : public QorLXVarArrayDataSet::TQorVarArrayDataSet {
public:
    explicit Table(db::TFieldType keyType) : keyType_(keyType) {}
    ~Table() override { Close(); }

protected:
    void InternalInitFieldDefs() override {
        FieldDefs().Clear();
        FieldDefs().Add("Key", keyType_, 0);
    }

private:
    db::TFieldType keyType_;
};

inline std::vector<int> RandomInts(unsigned seed) {
    std::mt19937 rng(seed);
    std::vector<int> keys(kRecords);
    for (int& k : keys) k = static_cast<int>(rng() % 1000000000u);
    return keys;
}

// Lower-case words of 6 to 14 letters: the same order case-sensitively and not.
inline std::vector<std::u16string> RandomWords(unsigned seed) {
    std::mt19937 rng(seed);
    std::vector<std::u16string> words(kRecords);
    for (auto& w : words) {
        size_t n = 6 + rng() % 9;
        for (size_t i = 0; i < n; ++i) w.push_back(static_cast<char16_t>(u'a' + rng() % 26));
    }
    return words;
}

// The processor time of this thread in milliseconds: steadier than wall time
// on a machine that others share.
inline double ThreadMs() {
    timespec ts;
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &ts);
    return ts.tv_sec * 1e3 + ts.tv_nsec / 1e6;
}

// The best of Runs timings of Body, in milliseconds; Setup runs untimed before each.
inline double BestMs(int runs, const std::function<void()>& setup, const std::function<void()>& body) {
    double best = 1e300;
    for (int i = 0; i < runs; ++i) {
        if (setup) setup();
        double start = ThreadMs();
        body();
        double ms = ThreadMs() - start;
        if (ms < best) best = ms;
    }
    return best;
}

struct Timed {
    std::function<void()> setup;   // untimed, before each run; may be empty
    std::function<void()> body;
};

// The best times of two measurements taken in turns, so that a busy spell of
// the machine falls on both alike.
inline std::pair<double, double> BestOfBoth(int runs, const Timed& a, const Timed& b) {
    double bestA = 1e300, bestB = 1e300;
    for (int i = 0; i < runs; ++i) {
        bestA = std::min(bestA, BestMs(1, a.setup, a.body));
        bestB = std::min(bestB, BestMs(1, b.setup, b.body));
    }
    return {bestA, bestB};
}

inline void PrintRatio(const char* name, double measured, double ideal, const char* idealName, const char* goal) {
    std::printf("%s: ratio %.2f (%.1f ms against %s %.1f ms%s%s)\n", name, measured / ideal, measured, idealName, ideal,
                goal ? ", goal " : "", goal ? goal : "");
}

struct Units {
    Units() {
        QorLXClasses::Initialize();
        QorLXDataSet::Initialize();
        QorLXVarArrayDataSet::Initialize();
    }
    ~Units() {
        QorLXVarArrayDataSet::Finalize();
        QorLXDataSet::Finalize();
        QorLXClasses::Finalize();
    }
};

} // namespace bench
