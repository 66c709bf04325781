#pragma once
// Sorting rows by a packed key start (internal to the order: headword order, prefix index): a
// radix sort of numbers that hold the key's start in their high bits and the row in their low
// bits, then a comparison sort of each run of rows whose starts are equal.

#include "Headwords.h"

#include <algorithm>
#include <array>
#include <bit>
#include <cstdint>
#include <utility>
#include <vector>

namespace lookup::detail {

// Sorts a few elements in place by insertion, many through std::sort.
template <class It, class Less> void sortSome(It first, It last, Less less) {
    if (last - first > 16) {
        std::sort(first, last, less);
        return;
    }
    for (It i = first + 1; i < last; ++i) {
        auto value = *i;
        It j = i;
        for (; j != first && less(value, *(j - 1)); --j)
            *j = *(j - 1);
        *j = value;
    }
}

// The numbers a sort orders and its spare room, kept on each thread from one sort to the next
// (Scratch), whatever the sort's comparison: one pair a thread.
struct SortBuffers {
    using Buffer = std::vector<std::uint64_t, UnsetAllocator<std::uint64_t>>;
    Buffer items, spare;
};
inline SortBuffers& sortBuffers() {
    thread_local SortBuffers buffers;
    return buffers;
}

// The rows 0 to n - 1 ordered by `head[row]` (a key's start, its first part in the highest bits),
// then `second[row]` (the key's next part; may be null: none), rows equal in both by
// `compareTies(rowA, rowB)` (negative, zero or positive; a consistent order), which is called only
// when `undecided[rowA]` or `undecided[rowB]` is set (`undecided` may be null: always); rows that
// compare equal keep their order. The result goes to `out`. When the rows are in order already, no
// sort is done.
template <class CompareTies>
void sortRows(const std::uint64_t* head, const std::uint64_t* second, const std::uint8_t* undecided, std::size_t n,
              std::vector<int>& out, CompareTies compareTies) {
    const auto ties = [&](int a, int b) { return undecided && !undecided[a] && !undecided[b] ? 0 : compareTies(a, b); };
    const auto compare = [&](int a, int b) {
        if (head[a] != head[b])
            return head[a] < head[b] ? -1 : 1;
        if (second && second[a] != second[b])
            return second[a] < second[b] ? -1 : 1;
        return ties(a, b);
    };
    out.resize(n);
    bool ordered = true;
    for (std::size_t r = 1; r < n && ordered; ++r)
        ordered = compare(int(r - 1), int(r)) <= 0;
    if (ordered) {
        for (std::size_t r = 0; r < n; ++r)
            out[r] = int(r);
        return;
    }
    // As few bits for the row as it needs (at least 16), so that the radix passes order the most of each key.
    const int rowBits = n <= (std::size_t(1) << 16) ? 16 : int(std::bit_width(n - 1));
    const std::uint64_t rowMask = (std::uint64_t(1) << rowBits) - 1;
    SortBuffers::Buffer& items = sortBuffers().items;
    SortBuffers::Buffer& spare = sortBuffers().spare;
    const Scratch<SortBuffers::Buffer> keepItems(items, n), keepSpare(spare, n);
    std::uint64_t differ = 0, lowBits = 0; // the key bits that differ, the key bits in the row's place
    for (std::size_t r = 0; r < n; ++r) {
        items[r] = (head[r] & ~rowMask) | r;
        differ |= head[r] ^ head[0];
        lowBits |= head[r] & rowMask;
    }
    // Eleven bits a pass from the lowest bit of the key up to the highest that differs; the rows
    // start in their order, which every pass keeps. All passes are counted in one go.
    constexpr int kDigit = 11;
    const int top = int(std::bit_width(differ & ~rowMask));
    const int digits = top > rowBits ? (top - rowBits + kDigit - 1) / kDigit : 0;
    std::vector<std::uint32_t> count(std::size_t(digits) << kDigit);
    const auto digit = [&](std::uint64_t item, int d) {
        return std::size_t((item >> (rowBits + kDigit * d)) & ((1u << kDigit) - 1));
    };
    for (std::size_t i = 0; i < n; ++i)
        for (int d = 0; d < digits; ++d)
            ++count[(std::size_t(d) << kDigit) + digit(items[i], d)];
    for (int d = 0; d < digits; ++d) {
        std::uint32_t* at = count.data() + (std::size_t(d) << kDigit);
        if (std::find(at, at + (1u << kDigit), std::uint32_t(n)) != at + (1u << kDigit))
            continue; // every row has the same digit here
        std::uint32_t sum = 0;
        for (std::uint32_t* c = at; c != at + (1u << kDigit); ++c)
            sum += std::exchange(*c, sum);
        for (std::size_t i = 0; i < n; ++i)
            spare[at[digit(items[i], d)]++] = items[i];
        items.swap(spare);
    }
    for (std::size_t i = 0; i < n; ++i)
        out[i] = int(items[i] & rowMask);
    // Runs of rows whose starts' high bits are equal: the rest of their keys is gathered in the
    // order found (into `spare`, free now), and a run is sorted unless every row of it has the same
    // key and needs no comparison (homonyms), so that it is in order already. A run is sorted as
    // numbers: the bits of the key that follow the run's common start (the start's bits in the
    // row's place, then the next part), their lowest bits replaced by the row's place in the run.
    // Rows whose numbers leave the keys equal so far are then compared in full (start, next part,
    // compareTies where it decides), a few at a time.
    std::uint64_t* const rest = spare.data();
    for (std::size_t i = 0; i < n; ++i)
        rest[i] = second ? second[out[i]] : 0;
    const auto marked = [&](std::size_t i) { return !undecided || undecided[out[i]]; };
    const auto heads = [&](std::size_t i) { return head[out[i]]; };
    struct Tie {
        std::uint64_t head, second;
        int row;
        bool undecided;
    };
    const auto less = [&](const Tie& a, const Tie& b) {
        if (a.head != b.head)
            return a.head < b.head;
        if (a.second != b.second)
            return a.second < b.second;
        const int c = a.undecided || b.undecided ? compareTies(a.row, b.row) : 0;
        return c != 0 ? c < 0 : a.row < b.row;
    };
    std::vector<std::uint64_t> numbers;
    std::vector<int> rows;
    std::vector<Tie> tied;
    for (std::size_t i = 0; i < n;) {
        std::size_t j = i + 1;
        bool same = !marked(i);
        for (; j < n && (items[j] & ~rowMask) == (items[i] & ~rowMask); ++j)
            same = same && !marked(j) && rest[j] == rest[i] && (!lowBits || heads(j) == heads(i));
        if (j - i > 1 && !same) {
            const std::size_t m = j - i;
            const int placeBits = int(std::bit_width(m - 1));
            const std::uint64_t place = (std::uint64_t(1) << placeBits) - 1;
            numbers.resize(m);
            rows.assign(out.begin() + std::ptrdiff_t(i), out.begin() + std::ptrdiff_t(j));
            for (std::size_t k = 0; k < m; ++k) {
                const std::uint64_t next =
                    lowBits ? (heads(i + k) & rowMask) << (64 - rowBits) | rest[i + k] >> rowBits : rest[i + k];
                numbers[k] = (next & ~place) | k;
            }
            sortSome(numbers.begin(), numbers.end(), std::less<>());
            for (std::size_t a = 0; a < m;) {
                std::size_t b = a + 1;
                while (b < m && (numbers[b] & ~place) == (numbers[a] & ~place))
                    ++b;
                if (b - a == 1) {
                    out[i + a] = rows[numbers[a] & place];
                } else {
                    tied.clear();
                    bool alike = true; // equal keys, nothing undecided: in order already (by row)
                    for (std::size_t k = a; k < b; ++k) {
                        const std::size_t local = numbers[k] & place;
                        const int row = rows[local];
                        tied.push_back({lowBits ? head[row] : 0, rest[i + local], row, !undecided || undecided[row]});
                        alike = alike && !tied.back().undecided && tied.back().head == tied.front().head &&
                                tied.back().second == tied.front().second;
                    }
                    if (!alike)
                        sortSome(tied.begin(), tied.end(), less);
                    for (std::size_t k = a; k < b; ++k)
                        out[i + k] = tied[k - a].row;
                }
                a = b;
            }
        }
        i = j;
    }
}

} // namespace lookup::detail
