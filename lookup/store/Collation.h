#pragma once
// The dictionary's headword order.
//
// Headwords are ordered by ICU's Russian collation ("ru") at secondary strength with punctuation
// and spaces shifted to ignorable: case does not decide (а = А), ё sorts as е and after it only when
// the words are otherwise equal (еж < ёж < ежа), and hyphens and spaces are skipped (кое-где sorts as
// коегде), which is how Russian dictionaries and Access's own text order arrange words. Headwords
// that are still equal are ordered by their UTF-16 code units, then by their place in the file, so
// the order never depends on the sort algorithm.
//
// Most headwords are Russian letters with hyphens or spaces; for a volume made only of those, the
// sort key is built from a small table instead of ICU (ICU's data load costs more than the whole
// open). That key orders exactly as the ICU key does for those characters; the tests check it
// against ICU.

#include "lookup/store/Headwords.h"

#include <QString>
#include <QStringView>

#include <vector>

namespace lookup::detail {

// The positions of `headwords` in dictionary order: result[i] is the index of the i-th headword.
std::vector<int> dictionaryOrder(const Headwords& headwords);
std::vector<int> dictionaryOrder(const std::vector<QString>& headwords);

// Whether `headword` takes the table-built key (only А–Я, а–я, Ё, ё, hyphen and space).
bool hasSimpleKey(QStringView headword);

// Compares two headwords in dictionary order through ICU's key only (the reference for tests):
// negative, zero or positive.
int compareWithCollator(QStringView a, QStringView b);

// Compares two simple headwords through the table-built key (for tests).
int compareWithSimpleKey(QStringView a, QStringView b);

} // namespace lookup::detail
