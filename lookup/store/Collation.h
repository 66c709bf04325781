#pragma once
// The dictionary's headword order.
//
// Headwords are ordered by ICU's Russian collation ("ru") at secondary strength with punctuation
// and spaces shifted to ignorable. Why these settings: case does not decide (а = А); ё sorts as е
// and after it only when the words are otherwise equal (еж < ёж < ежа), as Russian dictionaries
// print them; hyphens and spaces are skipped (кое-где sorts as коегде), as dictionaries do with
// compounds. Headwords that are still equal are ordered by their UTF-16 code units, then by their
// place in the file, so the order never depends on the sort algorithm.
//
// Most volumes hold only Russian letters, hyphens and spaces. For those the order is computed from
// the letters' alphabet positions directly (ICU's first use loads its data, which costs more than
// the whole open); for these characters it is the same order as ICU's keys give, which the tests
// check against ICU. A volume with any other character is ordered through ICU's keys.

#include "lookup/store/Headwords.h"

#include <QString>
#include <QStringView>

#include <vector>

namespace lookup::detail {

// The positions of `headwords` in dictionary order: result[i] is the index of the i-th headword.
std::vector<int> dictionaryOrder(const Headwords& headwords);
std::vector<int> dictionaryOrder(const std::vector<QString>& headwords);

// Whether `headword` is ordered without ICU (only А–Я, а–я, Ё, ё, hyphen and space).
bool hasSimpleKey(QStringView headword);

// Compares two headwords in dictionary order through ICU's key only (the reference for tests):
// negative, zero or positive.
int compareWithCollator(QStringView a, QStringView b);

// Compares two such headwords the way the order does without ICU (for tests).
int compareWithSimpleKey(QStringView a, QStringView b);

} // namespace lookup::detail
