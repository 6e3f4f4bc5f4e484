// Searching and reading a dataset sorted on its key, 100,000 records: Locate
// and Lookup on the sort field (the binary-search path) for every key in a
// random order, and a scan of the whole view in sort order. Against the
// standard containers (std::lower_bound over a sorted std::vector) and, in the
// host build, against SQLite in memory with an index on the key.
#include <algorithm>
#include <memory>
#include "BenchSupport.h"

using namespace bench;
using db::TFieldType;

namespace {

template <typename Key>
long long KeyWeight(const Key& k) {
    if constexpr (std::is_same_v<Key, int>) return k;
    else return static_cast<long long>(k.size());
}

template <typename Key, typename SetKey, typename GetKey>
void Run(const char* kind, TFieldType type, std::vector<Key> keys, SetKey setKey, GetKey getKey, db::TLocateOptions options) {
    Table table(type);
    table.Open();
    Fill(table, keys, setKey);
    table.SetSort("Key");
    std::vector<Key> probes = keys;
    std::shuffle(probes.begin(), probes.end(), std::mt19937(7));
    std::vector<std::pair<Key, int>> sorted;
    for (size_t i = 0; i < keys.size(); ++i) sorted.emplace_back(keys[i], static_cast<int>(i));
    std::sort(sorted.begin(), sorted.end());
    auto lowerBound = [&](const Key& k) {
        return std::lower_bound(sorted.begin(), sorted.end(), k, [](const std::pair<Key, int>& e, const Key& key) { return e.first < key; });
    };
    const std::string name = std::string(kind);

    int found = 0;
    size_t sum = 0;
    Timed locate{[&] { found = 0; }, [&] {
                     for (const Key& k : probes) found += table.Locate("Key", rtl::Variant(k), options);
                 }};
    Timed lookup{[&] { sum = 0; }, [&] {
                     for (const Key& k : probes) sum += static_cast<size_t>(table.Lookup("Key", rtl::Variant(k), "Value").AsInteger());
                 }};
    long long weight = 0;
    Timed scan{[&] { weight = 0; }, [&] {
                   for (table.First(); !table.Eof(); table.Next()) weight += KeyWeight(getKey(*table.Fields(0)));
               }};
    size_t idealSum = 0;
    Timed idealLocate{[&] { idealSum = 0; }, [&] {
                          for (const Key& k : probes) idealSum += static_cast<size_t>(lowerBound(k) - sorted.begin());
                      }};
    Timed idealLookup{[&] { idealSum = 0; }, [&] {
                          for (const Key& k : probes) idealSum += static_cast<size_t>(lowerBound(k)->second);
                      }};
    long long idealWeight = 0;
    Timed idealScan{[&] { idealWeight = 0; }, [&] {
                        for (const auto& e : sorted) idealWeight += KeyWeight(e.first);
                    }};

    auto [locateMs, lowerBoundMs] = BestOfBoth(5, locate, idealLocate);
    if (found != static_cast<int>(probes.size())) std::printf("  %s: only %d of %zu keys found\n", kind, found, probes.size());
    PrintRatio(("locate-" + name).c_str(), locateMs, lowerBoundMs, "std::lower_bound", "5 or less");
    auto [lookupMs, idealLookupMs] = BestOfBoth(5, lookup, idealLookup);
    if (sum != idealSum) std::printf("  %s: Lookup read other values than the vector holds\n", kind);
    PrintRatio(("lookup-" + name).c_str(), lookupMs, idealLookupMs, "std::lower_bound", nullptr);
    auto [scanMs, idealScanMs] = BestOfBoth(5, scan, idealScan);
    if (weight != idealWeight) std::printf("  %s: the scan read other keys than the vector holds\n", kind);
    PrintRatio(("scan-" + name).c_str(), scanMs, idealScanMs, "a sorted std::vector", nullptr);

#ifdef MARROWIND_BENCH_SQLITE
    SqlitePeer peer(type == TFieldType::ftWideString);
    Fill(peer, keys);
    int peerFound = 0;
    long long peerSum = 0;
    auto [locateAgain, sqliteLocate] = BestOfBoth(5, locate, {[&] { peerFound = 0; }, [&] {
                                                                   for (const Key& k : probes) peerFound += peer.Locate(k);
                                                               }});
    if (peerFound != static_cast<int>(probes.size())) std::printf("  %s: SQLite found only %d keys\n", kind, peerFound);
    PrintRatio(("locate-" + name).c_str(), locateAgain, sqliteLocate, "SQLite in memory", "below 1");
    auto [lookupAgain, sqliteLookup] = BestOfBoth(5, lookup, {[&] { peerSum = 0; }, [&] {
                                                                  for (const Key& k : probes) peerSum += peer.Lookup(k);
                                                              }});
    PrintRatio(("lookup-" + name).c_str(), lookupAgain, sqliteLookup, "SQLite in memory", "below 1");
    size_t rows = 0;
    auto [scanAgain, sqliteScan] = BestOfBoth(5, scan, {[&] { peerSum = 0; }, [&] { rows = peer.Scan(peerSum); }});
    if (rows != keys.size()) std::printf("  %s: SQLite scanned %zu rows\n", kind, rows);
    PrintRatio(("scan-" + name).c_str(), scanAgain, sqliteScan, "SQLite in memory", "below 1");
#endif
}

} // namespace

int main() {
    Units units;
    Run("int", TFieldType::ftInteger, RandomInts(3), [](db::TField& f, int k) { f.SetAsInteger(k); },
        [](db::TField& f) { return f.AsInteger(); }, {});
    Run("widestring", TFieldType::ftWideString, RandomWords(4), [](db::TField& f, const std::u16string& k) { f.SetAsWideString(k); },
        [](db::TField& f) { return f.AsWideString(); }, {db::loCaseInsensitive});
    return 0;
}
