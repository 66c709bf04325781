#pragma once
// Finds the first headword, in dictionary order, that begins with a text, ignoring case.
//
// Case is ignored by full Unicode case folding (ICU's default folding: ß folds to ss, final sigma to
// sigma, Ё to ё), and stress marks (U+0301, U+0300) are left out of both; a headword matches when
// that form of it begins with that form of the text, compared code unit by code unit, so no other
// character of the text has a special meaning: «замок» finds «за́мок» and «замо́к».
//
// In a volume of plain headwords (Headwords.h) the dictionary order itself is the index for a text
// of the letters а–я: the headwords whose letters begin with the text's letters are one range of
// positions, found by binary search, and the first of them whose first units are all letters
// other than ё is the answer (a maximum tree over each headword's leading run of such letters finds it). A text with
// any other unit (ё, a hyphen, a space, punctuation, a digit, a Latin letter) can only match headwords that have one:
// they alone get a sorted index, built when such a text is first looked for. Other volumes: the dictionary order does
// not keep all headwords with one prefix together, so the index sorts the folded headwords by code units, where every
// prefix is one range, and keeps the smallest dictionary position of each range in a minimum tree.

#include "Collation.h"
#include "Headwords.h"

#include <QStringView>

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace lookup::detail {

// `text` folded by ICU's full default case folding.
std::u16string foldCase(QStringView text);

// The folded headwords at some dictionary positions sorted by code units, with a minimum tree over
// their positions (internal to PrefixIndex).
class FoldedIndex {
public:
    // Indexes the headwords at `positions` (ascending) of `order` over `headwords`; `plain`: they
    // are all plain and have no stress marks, so they are folded as they are read instead of
    // copied in their search form. Refers to `headwords` and `order`.
    void build(const Headwords& headwords, const std::vector<int>& order, std::vector<int> positions, bool plain);
    // The smallest indexed position whose folded headword begins with `folded`; -1 when none.
    int first(std::u16string_view folded) const;

private:
    struct Key {
        const char16_t* units;
        std::size_t size;
        bool foldOnRead;
    };
    Key key(int item) const;

    const Headwords* words_ = nullptr;
    const std::vector<int>* order_ = nullptr;
    bool foldOnRead_ = false;
    std::vector<int> positions_;         // item -> dictionary position
    std::vector<char16_t> folded_;       // unless folded on read: the items' folded headwords
    std::vector<std::uint32_t> offsets_; // item i: folded_[offsets_[i], offsets_[i + 1])
    std::vector<int> byKey_;             // items sorted by folded headword
    std::vector<int> tree_;              // minimum tree of positions over byKey_ (leaves at size)
};

class PrefixIndex {
public:
    // Indexes `headwords` in `order` (orderVolume of the same headwords). The index refers to both:
    // they must outlive it and stay as they are. For a plain volume this takes time linear in the
    // rows and a few bytes a row; otherwise it sorts the folded headwords.
    void build(const Headwords& headwords, const VolumeOrder& order);
    void clear();

    // The smallest dictionary position whose headword begins with `text` ignoring case; -1 when
    // there is none. An empty text matches the first headword. Not to be called from two threads
    // at once (it may build the index of headwords with ё, hyphens or spaces).
    int first(QStringView text) const;

private:
    int firstPlain(std::u16string_view folded) const;
    int firstLetterRun(int from, std::size_t atLeast) const; // first position >= from, or -1

    const Headwords* words_ = nullptr;
    const VolumeOrder* order_ = nullptr;
    int size_ = 0;
    int leaves_ = 0;                    // plain: leaves of runTree_, a power of two
    std::vector<std::uint8_t> runTree_; // plain: maximum tree over the letter runs by position (leaves at leaves_)
    mutable FoldedIndex marked_;        // plain: headwords with a unit other than а–я, А–Я
    mutable bool markedBuilt_ = false;
    FoldedIndex all_; // other volumes
};

} // namespace lookup::detail
