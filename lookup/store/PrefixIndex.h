#pragma once
// Finds the first headword, in dictionary order, that begins with a text, ignoring case.
//
// Case is ignored by full Unicode case folding (ICU's default folding: ß folds to ss, final sigma to
// sigma, Ё to ё); a headword matches when its folded form begins with the folded text, compared
// code unit by code unit, so no character of the text has a special meaning. The dictionary order
// does not keep all headwords with one prefix together (hyphens are skipped there), so the index
// sorts the folded headwords by code units, where every prefix is one range, and keeps the smallest
// dictionary position of each range in a minimum tree.

#include "lookup/store/Headwords.h"

#include <QString>
#include <QStringView>

#include <cstdint>
#include <string>
#include <vector>

namespace lookup::detail {

// `text` folded by ICU's full default case folding.
std::u16string foldCase(QStringView text);

class PrefixIndex {
public:
    // Indexes `headwords`, given in dictionary order.
    void build(const Headwords& headwords);
    // The same, one headword at a time: start, append each in dictionary order, finish; the index
    // answers only after finish.
    void start(std::size_t rows, std::size_t units);
    void append(QStringView headword);
    void finish();
    void clear();

    // The smallest dictionary position whose headword begins with `text` ignoring case; -1 when
    // there is none. An empty text matches the first headword.
    int first(QStringView text) const;

private:
    std::u16string_view key(int row) const;
    bool rowLess(int a, int b) const;            // by folded headword, then row (while building)
    void sortRows(std::vector<int>& rows) const; // in rowLess order

    std::vector<char16_t> folded_;                      // folded headwords, back to back, in dictionary order
    std::vector<std::uint32_t> offsets_;                // row r: folded_[offsets_[r], offsets_[r + 1])
    std::vector<int> byKey_;                            // dictionary positions sorted by folded headword
    std::vector<int> tree_;                             // minimum tree over byKey_ (leaves at size())
    std::vector<int> plain_, other_;                    // while building: rows folded to а–я only, the rest
    std::vector<std::uint64_t> heads_;                  // while building: each row's packed folded start
    std::vector<std::uint64_t> codedHeads_, unitHeads_; // the start as six-bit codes, as units
    bool allSimple_ = true;
    int size_ = 0;
};

} // namespace lookup::detail
