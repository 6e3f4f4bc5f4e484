// A refresh (the view rebuilt from storage and sorted) of 100,000 records sorted
// on a wide-string field, against std::sort of the same strings.
#include <algorithm>
#include "BenchSupport.h"

using namespace bench;

int main() {
    Units units;
    std::vector<std::u16string> words = RandomWords(5);
    Table table(db::TFieldType::ftWideString);
    table.Open();
    for (const auto& w : words) {
        table.Append();
        table.Fields(0)->SetAsWideString(w);
        table.Post();
    }
    table.SetSort("Key");
    std::vector<std::u16string> copy;
    auto [refresh, ideal] = BestOfBoth(5, {nullptr, [&] { table.Refresh(); }},
                                       {[&] { copy = words; }, [&] { std::sort(copy.begin(), copy.end()); }});
    PrintRatio("refresh-widestring", refresh, ideal, "std::sort", "5 or less");
    return 0;
}
