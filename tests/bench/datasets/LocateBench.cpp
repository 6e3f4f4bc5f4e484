// Locate on the sort field (the binary-search path) for 100,000 keys, against
// std::lower_bound over a sorted std::vector of the same keys.
#include <algorithm>
#include <memory>
#include "BenchSupport.h"

using namespace bench;
using db::TFieldType;

namespace {

template <typename Key, typename SetKey>
void Run(const char* name, TFieldType type, std::vector<Key> keys, SetKey setKey, db::TLocateOptions options) {
    Table table(type);
    table.Open();
    for (const Key& k : keys) {
        table.Append();
        setKey(*table.Fields(0), k);
        table.Post();
    }
    table.SetSort("Key");
    std::vector<Key> probes = keys;
    std::shuffle(probes.begin(), probes.end(), std::mt19937(7));
    std::vector<Key> sorted = keys;
    std::sort(sorted.begin(), sorted.end());
    int found = 0;
    size_t sum = 0;
    auto [locate, ideal] = BestOfBoth(5, {[&] { found = 0; }, [&] {
                                              for (const Key& k : probes) found += table.Locate("Key", rtl::Variant(k), options);
                                          }},
                                      {[&] { sum = 0; }, [&] {
                                           for (const Key& k : probes)
                                               sum += static_cast<size_t>(std::lower_bound(sorted.begin(), sorted.end(), k) - sorted.begin());
                                       }});
    if (found != static_cast<int>(probes.size())) std::printf("  %s: only %d of %zu keys found\n", name, found, probes.size());
    if (sum == 0) std::printf("  %s: no positions\n", name);
    PrintRatio(name, locate, ideal, "std::lower_bound", "5 or less");
}

} // namespace

int main() {
    Units units;
    Run("locate-int", TFieldType::ftInteger, RandomInts(3), [](db::TField& f, int k) { f.SetAsInteger(k); }, {});
    Run("locate-widestring", TFieldType::ftWideString, RandomWords(4),
        [](db::TField& f, const std::u16string& k) { f.SetAsWideString(k); }, {db::loCaseInsensitive});
    return 0;
}
