#pragma once
// The dictionary's headword order.
//
// Headwords are ordered by ICU's Russian collation ("ru") at secondary strength with punctuation
// and spaces shifted to ignorable. Why these settings: case does not decide (а = А); ё sorts as е
// and after it only when the words are otherwise equal (еж < ёж < ежа), as Russian dictionaries
// print them; hyphens, spaces and punctuation are skipped (кое-где sorts as коегде, «а. с.» as ас),
// as dictionaries do with compounds and abbreviations. Headwords that are still equal are ordered
// by their UTF-16 code units, then by their place in the file, so the order never depends on the
// sort algorithm. Stress marks (U+0301, U+0300) are left out before anything is compared but the
// code units: «за́мок» and «замо́к» stand with «замок», told apart only by the units.
//
// Most volumes hold only plain headwords (Headwords.h: Russian and Latin letters, digits, ASCII
// symbols and what the order skips). For those the order is computed from the units' weights
// (orderWeight) directly (ICU's first use loads its data, which costs more than the whole open);
// for these units it is the same order as ICU's keys give, which the tests check against ICU on
// every such unit and on random words of them. A volume with any other unit (a letter with an
// accent, a symbol ICU weighs such as №) is ordered through ICU's keys.

#include "Headwords.h"

#include <QString>
#include <QStringView>

#include <optional>
#include <vector>

namespace lookup {

// The order in which the store shows `headwords` (the dictionary order above, ties by index):
// result[i] is the index of the i-th headword. For tools that write files in the store's order.
std::vector<int> dictionaryOrder(const std::vector<QString>& headwords);

} // namespace lookup

namespace lookup::detail {

// A volume's dictionary order, and whether the prefix search (PrefixIndex.h) may use it as its
// index (a plain volume).
struct VolumeOrder {
    std::vector<int> order; // position -> row: order[i] is the row of the i-th headword
    bool plain = false;     // every headword is plain
};

VolumeOrder orderVolume(const Headwords& headwords);

// The rows of the first `count` headwords (fewer in a smaller volume) in the order orderVolume
// gives, without sorting the rest: one comparison a row for most rows. Nothing when a headword is
// not plain (the order needs ICU's keys then).
std::optional<std::vector<int>> firstInOrder(const Headwords& headwords, std::size_t count);

// Whether `headword` is plain (ordered without ICU).
bool isPlain(QStringView headword);

// Compares two headwords in dictionary order through ICU's key only (the reference for tests):
// negative, zero or positive.
int compareWithCollator(QStringView a, QStringView b);

// Compares two plain headwords the way the order does without ICU, before code units (for tests).
int comparePlain(QStringView a, QStringView b);

} // namespace lookup::detail
