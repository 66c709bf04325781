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
    // Indexes `headwords` in the dictionary order `order` (order[i] is the row of the i-th
    // headword). The index refers to both: they must outlive it and stay as they are.
    void build(const Headwords& headwords, const std::vector<int>& order);
    // The same for headwords given in dictionary order (refers to `headwords`).
    void build(const Headwords& headwords);
    void clear();

    // The smallest dictionary position whose headword begins with `text` ignoring case; -1 when
    // there is none. An empty text matches the first headword.
    int first(QStringView text) const;

private:
    // The folded headword at a dictionary position: its units, folded by table as they are read
    // when every headword is Russian letters, hyphens and spaces, else already folded.
    struct Key {
        const char16_t* units;
        std::size_t size;
        bool foldOnRead;
        char16_t operator[](std::size_t i) const;
    };
    Key key(int position) const;
    static int compare(const Key& a, const Key& b);
    static int comparePrefix(const Key& a, std::u16string_view prefix); // 0: a begins with prefix
    bool rowLess(int a, int b) const;                                   // while building
    void sortRows(std::vector<int>& rows) const;                        // in rowLess order

    const Headwords* words_ = nullptr;
    const std::vector<int>* order_ = nullptr;
    std::vector<int> identity_; // the order of build(headwords)
    bool foldOnRead_ = false;
    std::vector<char16_t> folded_;       // unless folded on read: folded headwords by position
    std::vector<std::uint32_t> offsets_; // position p: folded_[offsets_[p], offsets_[p + 1])
    std::vector<int> byKey_;             // dictionary positions sorted by folded headword
    std::vector<int> tree_;              // minimum tree over byKey_ (leaves at size_)
    std::vector<std::uint64_t> heads_;   // while building: each position's packed folded start
    int size_ = 0;
};

} // namespace lookup::detail
