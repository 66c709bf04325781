#pragma once
// Sorting rows by a packed key prefix: a radix sort on the 64-bit prefix, then a comparison sort of
// each run of rows whose prefixes are equal. Internal to the store (headword order, prefix index).

#include <algorithm>
#include <array>
#include <cstdint>
#include <utility>
#include <vector>

namespace lookup::detail {

using KeyedRow = std::pair<std::uint64_t, int>; // packed key prefix, row

// Sorts `rows` by prefix, and rows of equal prefix by `tieLess(rowA, rowB)`, which must be a
// strict weak order consistent with the prefix (a smaller prefix never belongs to a larger row).
template <class TieLess> void sortByKey(std::vector<KeyedRow>& rows, TieLess tieLess) {
    std::vector<KeyedRow> spare(rows.size());
    for (int shift = 0; shift < 64; shift += 8) {
        std::array<std::size_t, 257> count{};
        for (const KeyedRow& r : rows)
            ++count[((r.first >> shift) & 0xFF) + 1];
        if (std::any_of(count.begin() + 1, count.end(), [&](std::size_t c) { return c == rows.size(); }))
            continue; // every row has the same byte here
        for (std::size_t i = 1; i < count.size(); ++i)
            count[i] += count[i - 1];
        for (const KeyedRow& r : rows)
            spare[count[(r.first >> shift) & 0xFF]++] = r;
        rows.swap(spare);
    }
    for (std::size_t i = 0; i < rows.size();) {
        std::size_t j = i + 1;
        while (j < rows.size() && rows[j].first == rows[i].first)
            ++j;
        if (j - i > 1)
            std::sort(rows.begin() + std::ptrdiff_t(i), rows.begin() + std::ptrdiff_t(j),
                      [&](const KeyedRow& a, const KeyedRow& b) { return tieLess(a.second, b.second); });
        i = j;
    }
}

} // namespace lookup::detail
