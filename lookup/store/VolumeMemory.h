#pragma once
// What a data set keeps of the volumes it read before (internal to the store; VolumeCache.cpp): a
// pure function of row counts, so that the rule can be checked on any sizes.
//
// Whole volumes (headwords, row places, order: about 40 bytes a row) are kept while together they
// have no more rows than twice the open volume: memory stays proportional to the open volume. The
// order of every volume read (4 bytes a row and one for its prefix search) is kept for as long as the
// file is unchanged, so that a volume is sorted once: at most 5 bytes a row of the dictionary, 10 MB
// at 2,000,000 headwords.

#include <cstddef>
#include <vector>

namespace lookup::detail {

inline constexpr std::size_t kWholeRowsPerOpenRow = 2;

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

} // namespace lookup::detail
