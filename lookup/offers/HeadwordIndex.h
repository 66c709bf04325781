#pragma once
// Every headword of the dictionary, for the offers under the search box.
//
// The headwords are kept once each, as Windows-1251 bytes each ended by a NUL, in one buffer in the
// order they were read, and sorted by their key through their offsets: the key is the bytes
// lower-cased by the code page's rules with ё read as е. So every prefix of a key is one range, and
// the sorted keys are a trie without nodes: the headwords one or two edits from a text are found by
// walking it with one row of the edit distance per letter, leaving a branch as soon as every cell of
// its row is past the bound.
//
// A headword is matched by its letters: the stress marks U+0301 and U+0300 are not letters («за́мок»
// and «замо́к» match as «замок», as the store's order and prefix search take them), and a character
// Windows-1251 cannot write is one letter that no typed text has, so it costs a letter replaced. A
// headword with more such characters than the edits allow (two), or no fewer than its other letters,
// could never be offered and is left out. The headwords written otherwise than their letters keep
// their written form beside (UTF-8): an offer shows and takes the headword as written.
//
// Memory: the headwords' bytes, their NULs and one 32-bit offset per headword (about 15 bytes a
// headword), and for those written otherwise two more offsets and the written form.

#include <QByteArray>
#include <QString>
#include <QStringView>

#include <atomic>
#include <cstdint>
#include <utility>
#include <vector>

namespace lookup {

class HeadwordIndex {
public:
    HeadwordIndex() = default;

    // Reads the headwords of every volume of the dictionary file `databaseFile` (the 33 volumes in
    // alphabetical order, through the store, each from one state of the file). A volume the file
    // lacks or cannot read is left out; the reading stops between two volumes when `cancel` becomes
    // true.
    static HeadwordIndex Read(const QString& databaseFile, const std::atomic<bool>& cancel);

    std::size_t size() const { return starts_.size(); }
    bool empty() const { return size() == 0; }
    // Headword i as written (its stress marks too).
    QString Headword(std::size_t i) const;
    // The count of its letters (stress marks not counted).
    std::size_t Length(std::size_t i) const { return qstrlen(letters(i)); }
    // The bytes the index holds (headwords and offsets).
    std::size_t MemoryBytes() const;

    // The positions of the headwords whose key is the key of `text` ([first, last); empty when
    // `text` has a character Windows-1251 cannot write).
    std::pair<std::size_t, std::size_t> KeyRange(QStringView text) const;

    // The positions of the headwords that begin with `text` (any case) once some of its е are read as ё,
    // at least one; at most `limit`, in the index's order.
    std::vector<std::size_t> YoVariants(QStringView text, std::size_t limit) const;

    // A headword near a text: `edits` letters missing, extra, replaced or two neighbours swapped;
    // `cost` orders those of the same count (a letter replaced by its neighbour on the Russian keyboard
    // costs least, then a swap, then a letter missing or extra, then another letter).
    struct Near {
        std::size_t position;
        int edits;
        int cost;
    };
    // The headwords at most `maxEdits` (1 or 2) edits from `text` but not of its key, nearest first
    // (fewer edits, then lower cost, then in the index's order); at most `limit`. A text longer than
    // every headword by more than `maxEdits` is near none (and costs nothing).
    std::vector<Near> NearHeadwords(QStringView text, int maxEdits, std::size_t limit) const;

    // The key of a text: its Windows-1251 bytes without stress marks, lower-cased, ё read as е; empty
    // when another character cannot be written in the code page.
    static QByteArray KeyOf(QStringView text);

private:
    void add(QStringView headword); // a headword that could never be offered is left out
    void finish();                  // sorts what was added, each once
    // What has been added so far, and the index as it was then (before finish).
    struct Mark {
        std::size_t starts, bytes, otherwise, written, longest;
    };
    Mark mark() const;
    void rollBack(const Mark& m);
    static std::size_t hashOf(QByteArrayView letters, QByteArrayView written);
    void rehash(std::size_t slots); // makes seen_ `slots` (a power of two) slots of starts_
    const char* lettersAt(std::uint32_t start) const { return bytes_.constData() + start; }
    const char* letters(std::size_t i) const { return lettersAt(starts_[i]); }
    std::uint8_t keyAt(std::size_t i, std::size_t depth) const;
    // The written form of the headword whose letters begin at `start`; a null view when it is written
    // as its letters.
    QByteArrayView writtenAt(std::uint32_t start) const;
    int compareHeadwords(std::uint32_t a, std::uint32_t b) const;
    std::pair<std::size_t, std::size_t> range(const QByteArray& key, bool prefix) const;

    QByteArray bytes_;                  // each headword's letters and a NUL, in the order read
    std::vector<std::uint32_t> starts_; // where each headword begins in bytes_, in key order
    std::size_t longest_ = 0;           // the letters of the longest headword
    // The headwords written otherwise than their letters: where their letters begin in bytes_
    // (ascending), and their written forms, form k being written_[writtenStarts_[k], writtenStarts_[k + 1]).
    std::vector<std::uint32_t> otherwise_, writtenStarts_{0};
    QByteArray written_;
    // While headwords are added: where each headword kept begins in bytes_, by its hash (open
    // addressing, at most three quarters full), so that each is kept once.
    static constexpr std::uint32_t kNone = 0xFFFFFFFF;
    std::vector<std::uint32_t> seen_;
};

} // namespace lookup
