// Posting 100,000 records with random keys into a dataset sorted on one field,
// against inserting the same keys into a std::multiset and, in the host build,
// into SQLite in memory with an index on the key (one transaction); with two
// parts of the cost measured on their own: the list inserts at the sorted
// positions, and posting the same records without a sort order.
#include <algorithm>
#include <memory>
#include <set>
#include "BenchSupport.h"

using namespace bench;
using db::TFieldType;

namespace {

// The view position each key is posted at (before every equal key), by
// counting the smaller keys already posted.
template <typename Key>
std::vector<int> SortedPositions(const std::vector<Key>& keys) {
    std::vector<Key> distinct = keys;
    std::sort(distinct.begin(), distinct.end());
    distinct.erase(std::unique(distinct.begin(), distinct.end()), distinct.end());
    std::vector<int> tree(distinct.size() + 1, 0);
    std::vector<int> positions;
    positions.reserve(keys.size());
    for (const Key& k : keys) {
        int rank = static_cast<int>(std::lower_bound(distinct.begin(), distinct.end(), k) - distinct.begin());
        int smaller = 0;
        for (int i = rank; i > 0; i -= i & -i) smaller += tree[static_cast<size_t>(i)];
        positions.push_back(smaller);
        for (int i = rank + 1; i < static_cast<int>(tree.size()); i += i & -i) ++tree[static_cast<size_t>(i)];
    }
    return positions;
}

template <typename Key, typename SetKey>
void Run(const char* name, TFieldType type, const std::vector<Key>& keys, SetKey setKey) {
    std::unique_ptr<Table> table;
    auto open = [&](const char* sort) {
        return [&, sort] {
            table.reset();
            table = std::make_unique<Table>(type);
            table->SetSort(sort);
            table->Open();
        };
    };
    auto post = [&] { Fill(*table, keys, setKey); };
    std::multiset<Key> ideal;
    auto [sorted, multiset] = BestOfBoth(3, {open("Key"), post}, {[&] { ideal.clear(); }, [&] {
                                                                       for (const Key& k : keys) ideal.insert(k);
                                                                   }});
    double unsorted = BestMs(3, open(""), post);
    table.reset();

    std::vector<int> positions = SortedPositions(keys);
    std::unique_ptr<QorLXClasses::TQorList> list;
    double inserts = BestMs(3, [&] { list = std::make_unique<QorLXClasses::TQorList>(); }, [&] {
        for (size_t i = 0; i < positions.size(); ++i) list->Insert(positions[i], reinterpret_cast<void*>(i + 1));
    });

    PrintRatio(name, sorted, multiset, "std::multiset", nullptr);
    std::printf("  %s: of which list inserts at the sorted positions %.1f ms; posting without Sort %.1f ms\n", name,
                inserts, unsorted);
#ifdef MARROWIND_BENCH_SQLITE
    std::unique_ptr<SqlitePeer> peer;
    auto [sortedAgain, sqlite] = BestOfBoth(3, {open("Key"), post}, {[&] { peer = std::make_unique<SqlitePeer>(type == TFieldType::ftWideString); },
                                                                    [&] { Fill(*peer, keys); }});
    PrintRatio(name, sortedAgain, sqlite, "SQLite in memory", nullptr);
#endif
}

} // namespace

int main() {
    Units units;
    Run("post-int", TFieldType::ftInteger, RandomInts(1), [](db::TField& f, int k) { f.SetAsInteger(k); });
    Run("post-widestring", TFieldType::ftWideString, RandomWords(2),
        [](db::TField& f, const std::u16string& k) { f.SetAsWideString(k); });
    return 0;
}
