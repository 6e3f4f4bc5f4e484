// A refresh (the view rebuilt from storage and sorted) of 100,000 records
// sorted on their key, against std::sort of the same keys and, in the host
// build, against SQLite in memory rebuilding its index on the key (REINDEX).
#include <algorithm>
#include "BenchSupport.h"

using namespace bench;
using db::TFieldType;

namespace {

template <typename Key, typename SetKey>
void Run(const char* name, TFieldType type, const std::vector<Key>& keys, SetKey setKey) {
    Table table(type);
    table.Open();
    Fill(table, keys, setKey);
    table.SetSort("Key");
    std::vector<Key> copy;
    Timed refresh{nullptr, [&] { table.Refresh(); }};
    auto [refreshMs, ideal] = BestOfBoth(5, refresh, {[&] { copy = keys; }, [&] { std::sort(copy.begin(), copy.end()); }});
    PrintRatio(name, refreshMs, ideal, "std::sort", "5 or less");
#ifdef MARROWIND_BENCH_SQLITE
    SqlitePeer peer(type == TFieldType::ftWideString);
    Fill(peer, keys);
    auto [refreshAgain, sqlite] = BestOfBoth(5, refresh, {nullptr, [&] { peer.Reindex(); }});
    PrintRatio(name, refreshAgain, sqlite, "SQLite in memory (REINDEX)", "below 1");
#endif
}

} // namespace

int main() {
    Units units;
    Run("refresh-int", TFieldType::ftInteger, RandomInts(6), [](db::TField& f, int k) { f.SetAsInteger(k); });
    Run("refresh-widestring", TFieldType::ftWideString, RandomWords(5),
        [](db::TField& f, const std::u16string& k) { f.SetAsWideString(k); });
    return 0;
}
