#pragma once
// What a data set keeps of the volumes it read before (internal to the store; Table.cpp): pure
// functions of row counts, so that the rules can be checked on any sizes.
//
// Whole volumes (headwords, row places, order: about 40 bytes a row) are kept while together they
// have no more rows than twice the open volume. Orders alone (5 bytes a row), which spare a volume read
// again its sort, are kept besides while together they have no more rows than eight times the
// open volume or than an allowance of 524,288 rows (2.5 MB), whichever is more: memory stays
// proportional to the open volume, plus a fixed amount that does not grow with the dictionary, so
// that opening a small volume does not make the large ones sort again. The allowance holds every
// order of a dictionary of five times the full size (420,000 headwords), so that there only the
// first visit of a volume sorts it.

#include <cstddef>
#include <vector>

namespace lookup::detail {

inline constexpr std::size_t kWholeRowsPerOpenRow = 2;
inline constexpr std::size_t kOrderRowsPerOpenRow = 8;
inline constexpr std::size_t kOrderAllowanceRows = std::size_t(1) << 19;

// `rows`: the volumes' row counts, the open (or last open) one first, then the others most recent
// first. How many of them, from the first, are kept whole (at least the first, when there is one).
inline std::size_t volumesKept(const std::vector<std::size_t>& rows) {
    if (rows.empty())
        return 0;
    std::size_t budget = kWholeRowsPerOpenRow * rows.front(), kept = 1;
    for (; kept < rows.size() && rows[kept] <= budget; ++kept)
        budget -= rows[kept];
    return kept;
}

struct KnownOrder {
    std::size_t rows = 0;
    bool keptWhole = false; // its volume is kept whole: the order is shared with it and costs nothing
};

// `orders`: the orders known, the open volume's first, then the others most recent first. Whether
// each is kept: those of volumes kept whole, and the others, most recent first, while they fit the
// share of `openRows` above (one that does not fit is dropped, later smaller ones may still fit).
inline std::vector<bool> ordersKept(std::size_t openRows, const std::vector<KnownOrder>& orders) {
    std::size_t budget =
        openRows * kOrderRowsPerOpenRow > kOrderAllowanceRows ? openRows * kOrderRowsPerOpenRow : kOrderAllowanceRows;
    std::vector<bool> kept(orders.size());
    for (std::size_t i = 0; i < orders.size(); ++i) {
        kept[i] = orders[i].keptWhole || orders[i].rows <= budget;
        if (!orders[i].keptWhole && kept[i])
            budget -= orders[i].rows;
    }
    return kept;
}

} // namespace lookup::detail
