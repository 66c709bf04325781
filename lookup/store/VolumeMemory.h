#pragma once
// What a data set keeps of the volumes it read before (internal to the store; VolumeCache.cpp): a
// pure function of row counts, so that the rule can be checked on any sizes.
//
// Whole volumes (headwords, row places, order: about 40 bytes a row) are kept besides the open one
// while together they have no more rows than twice the open volume and no more than 16,384 (about
// 0.6 MB): memory stays proportional to the open volume, with at most a fixed amount beside it. The
// order of every volume read is kept for as long as the file is unchanged, so that a volume is sorted
// once: the open volume's in 4 bytes a row, the others packed (PackedOrder, VolumeCache.h), about
// 4 MB at 2,000,000 headwords.

#include <algorithm>
#include <cstddef>
#include <vector>

namespace lookup::detail {

inline constexpr std::size_t kWholeRowsPerOpenRow = 2;
inline constexpr std::size_t kWholeRowsBeside = std::size_t(1) << 14;

// Whether a volume of `rows` rows can be kept whole beside any open volume at all.
inline bool keptBesideAnother(std::size_t rows) {
    return rows <= kWholeRowsBeside;
}

// `rows`: the volumes' row counts, the open (or last open) one first, then the others most recent
// first. How many of them, from the first, are kept whole (at least the first, when there is one).
inline std::size_t volumesKept(const std::vector<std::size_t>& rows) {
    if (rows.empty())
        return 0;
    std::size_t budget = std::min(kWholeRowsPerOpenRow * rows.front(), kWholeRowsBeside), kept = 1;
    for (; kept < rows.size() && rows[kept] <= budget; ++kept)
        budget -= rows[kept];
    return kept;
}

} // namespace lookup::detail
