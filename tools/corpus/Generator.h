#pragma once
// The test corpus: a made-up dictionary of realistic shape, for tests and benchmarks.
//
// Headwords come from a hunspell word list (Debian's hunspell-ru): unique without regard to case
// (or, with homonyms, each written that many times over, every time with an entry of its own),
// placeable (Tsv.h), spread over the 33 volumes in the shares of a real explanatory dictionary
// (kVolumeShares), mostly lower case with the list's capitalised names and abbreviations, and
// under 1% hyphenated words (adverbs such as "по-русски" made from the list's adjectives, and a
// fixed handful of colour compounds, indefinite pronouns and place names). Entries are
// Russian-looking text assembled from the same list: grammar notes, numbered senses on their own
// lines, examples, punctuation, now and then a backslash. Lengths: most a few hundred characters, about 5% short
// cross-references, kLongShare of 1,500 to 6,000 characters, and from 1,000 headwords on a few (one per 8,000
// headwords, at least one) of 33,000 to 70,000 characters.
//
// Everything is a function of the word list, the seed and the size: the same three give the same
// rows in the same order, on any machine (the dictionary order of Order::Dictionary is the store's,
// which for a volume with other characters than Russian letters, hyphens and spaces follows the
// machine's ICU collation data, which may differ between ICU versions). The full size, 80,000
// headwords of seed 1, is about 62 MB of text and builds a db1.mdb of about 76 MB. The word list
// offers about 145,000 placeable headwords; five times the full size, 420,000 rows, is made with
// homonyms 3 (140,000 headwords three times over; largest volume "o", about 32,000 rows).

#include "Tsv.h"

#include <QIODevice>
#include <QString>
#include <QStringList>

#include <array>
#include <cstdint>
#include <vector>

namespace corpus {

inline constexpr const char* kDefaultWordList = "/usr/share/hunspell/ru_RU.dic";

// Shares of the volumes in parts of 100,000, in the order of lookup::kVolumeNames. The largest is
// "p2" (ПП to ПЯ, with the prefixes пре-, при-, про-): about 8,000 rows of 80,000.
inline constexpr std::array<int, 33> kVolumeShares = {2777, 3540, 6379, 2523, 3778, 284,  21,   577,   4166, 2465, 30,
                                                      5253, 1692, 3459, 4747, 6942, 5780, 7680, 10014, 4707, 5537, 5434,
                                                      3023, 2899, 1300, 935,  469,  963,  1078, 175,   1004, 115,  254};

inline constexpr double kLongShare = 0.03;
inline constexpr qsizetype kHugeMinChars = 33000;

// The order of the rows as returned or written.
enum class Order {
    Shuffled,   // a random permutation (of the seed): readers must not rely on file order
    Dictionary, // the order the store shows (lookup::dictionaryOrder), ties by place in the corpus
};

struct Options {
    std::uint64_t seed = 1;
    int headwords = 80000; // rows, homonyms counted
    Order order = Order::Shuffled;
    int homonyms = 1; // rows per distinct headword (the last headword may have fewer)
    // Distinct headwords in parts of 1,000 written with punctuation, digits or Latin letters, as
    // real dictionaries have some (see generateCorpus); 0: none, and the corpus is the same as
    // without the option.
    int signs = 0;
};

// A failure to read the word list or to make a corpus of the asked size; the message is Russian.
class CorpusError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

// The words of a hunspell .dic file in file order: the first line (the count) skipped, affix
// flags after "/" and anything after white space stripped, empty lines and repeats dropped.
// Throws CorpusError when the file cannot be read or holds no words.
QStringList readWordList(const QString& path = QString::fromLatin1(kDefaultWordList));

// `options.headwords` rows made from `words`: ceil(headwords / homonyms) distinct headwords, the
// k-th of them in rows k * homonyms to (k + 1) * homonyms - 1 before the rows are ordered. With
// homonyms 1 the corpus is the same as without the option. With signs, that share of the distinct
// headwords (drawn from a random stream of its own) is rewritten in one of the shapes of
// headwords with signs: an interjection with "!", two words with a comma ("ах, ох"), an
// abbreviation with full stops ("ст. с."), an apostrophe inside, a number after the word, a Latin
// abbreviation after a hyphen ("онлайн-TV"), a word in parentheses; each stays in its volume,
// unique without regard to case and placeable (a rewrite that would not is not made). Throws
// CorpusError when the size is negative, homonyms is below 1, signs is outside 0 to 1000, or more
// distinct headwords are asked than the list offers.
std::vector<Row> generateCorpus(const QStringList& words, const Options& options);

// Sorts `rows` into the order the store shows (see Order::Dictionary); equal rows keep their order.
void sortInDictionaryOrder(std::vector<Row>& rows);

// Writes the rows as lines of the source file (Tsv.h) to `out`, which must be open for writing.
// Returns the number of bytes written. Throws TsvError for a row that cannot be written,
// CorpusError when the device fails.
qint64 writeTsv(const std::vector<Row>& rows, QIODevice& out);

// The whole file in memory.
QByteArray toTsv(const std::vector<Row>& rows);

// Rows per volume, in the order of lookup::kVolumeNames; an unplaceable headword counts nowhere.
std::array<int, 33> rowsPerVolume(const std::vector<Row>& rows);

} // namespace corpus
