// Shared pieces of the dataset benchmarks: a variant-array table, key
// generators and a best-of-N timer. On Windows the program's own locale
// comparison of text is installed, as the program start does.
#pragma once
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <ctime>
#include <functional>
#include <random>
#include <set>
#include <string>
#include <vector>
#include "QorLX/QorLXClasses.h"
#include "QorLX/QorLXDataSet.h"
#include "QorLX/QorLXVarArrayDataSet.h"
#ifdef _WIN32
#include "win/WinApi.h"
#endif
#ifdef MARROWIND_BENCH_SQLITE
#include "SqlitePeer.h"
#endif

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
        FieldDefs().Add("Value", db::TFieldType::ftInteger, 0);
    }

private:
    db::TFieldType keyType_;
};

// Distinct keys, so that every search has one answer.
inline std::vector<int> RandomInts(unsigned seed) {
    std::mt19937 rng(seed);
    std::set<int> seen;
    std::vector<int> keys;
    while (keys.size() < kRecords) {
        int k = static_cast<int>(rng() % 1000000000u);
        if (seen.insert(k).second) keys.push_back(k);
    }
    return keys;
}

// Distinct lower-case words of 6 to 14 letters: the same order
// case-sensitively and not.
inline std::vector<std::u16string> RandomWords(unsigned seed) {
    std::mt19937 rng(seed);
    std::set<std::u16string> seen;
    std::vector<std::u16string> words;
    while (words.size() < kRecords) {
        std::u16string w;
        size_t n = 6 + rng() % 9;
        for (size_t i = 0; i < n; ++i) w.push_back(static_cast<char16_t>(u'a' + rng() % 26));
        if (seen.insert(w).second) words.push_back(std::move(w));
    }
    return words;
}

// The processor time of this thread in milliseconds: steadier than wall time
// on a machine that others share. Under Wine the thread times come in clock
// ticks, too coarse here, so Windows measures wall time.
inline double ThreadMs() {
#ifdef _WIN32
    return std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now().time_since_epoch()).count();
#else
    timespec ts;
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &ts);
    return ts.tv_sec * 1e3 + ts.tv_nsec / 1e6;
#endif
}

// Which text comparison the dataset uses in this run.
#ifdef _WIN32
constexpr const char* kComparison = "locale";
#else
constexpr const char* kComparison = "ordinal";
#endif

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
    std::printf("%s [%s]: ratio %.2f (%.1f ms against %s %.1f ms%s%s)\n", name, kComparison, measured / ideal, measured, idealName,
                ideal, goal ? ", goal " : "", goal ? goal : "");
}

// Appends one record per key, with its index as Value.
template <typename Key, typename SetKey>
void Fill(Table& table, const std::vector<Key>& keys, SetKey setKey) {
    int value = 0;
    for (const Key& k : keys) {
        table.Append();
        setKey(*table.Fields(0), k);
        table.Fields(1)->SetAsInteger(value++);
        table.Post();
    }
}

#ifdef MARROWIND_BENCH_SQLITE
template <typename Key>
void Fill(SqlitePeer& peer, const std::vector<Key>& keys) {
    peer.Begin();
    int value = 0;
    for (const Key& k : keys) peer.Post(k, value++);
    peer.Commit();
}
#endif

struct Units {
    Units() {
#ifdef _WIN32
        win::InstallRuntimeHooks();
#endif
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
