#pragma once
// Every headword of the dictionary, for the offers under the search box.
//
// The headwords are kept once each, as Windows-1251 bytes in one buffer, sorted by their key: the bytes
// lower-cased by the code page's rules with ё read as е. So every prefix of a key is one range, and the
// sorted keys are a trie without nodes: the headwords one or two edits from a text are found by walking
// it with one row of the edit distance per letter, leaving a branch as soon as every cell of its row is
// past the bound. A headword that Windows-1251 cannot write (a stress mark, a letter of another alphabet)
// is not kept: the box types none of them.
//
// Memory: the headwords' bytes and one 32-bit offset per headword (about 14 bytes a headword).

#include <QByteArray>
#include <QString>
#include <QStringList>
#include <QStringView>

#include <atomic>
#include <cstdint>
#include <utility>
#include <vector>

namespace lookup {

class HeadwordIndex {
public:
    HeadwordIndex() = default;
    // The index of `headwords`, in any order; duplicates (the same bytes) are kept once.
    explicit HeadwordIndex(const QStringList& headwords);

    // Reads the headwords of every volume of the dictionary file `databaseFile` (the 33 volumes in
    // alphabetical order, through the store). A volume the file lacks or cannot read is left out; the
    // reading stops between two volumes when `cancel` becomes true.
    static HeadwordIndex Read(const QString& databaseFile, const std::atomic<bool>& cancel);

    std::size_t size() const { return starts_.empty() ? 0 : starts_.size() - 1; }
    bool empty() const { return size() == 0; }
    QString Headword(std::size_t i) const;
    // The bytes the index holds (headwords and offsets).
    std::size_t MemoryBytes() const;

    // The positions of the headwords whose key begins with the key of `text` ([first, last); empty
    // when `text` has a character Windows-1251 cannot write).
    std::pair<std::size_t, std::size_t> PrefixRange(QStringView text) const;
    // Those whose key is the key of `text`.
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

    // The key of a text: its Windows-1251 bytes lower-cased, ё read as е; empty when a character cannot
    // be written in the code page.
    static QByteArray KeyOf(QStringView text);

private:
    void add(QStringView headword); // a headword Windows-1251 cannot write is left out
    void finish();                  // sorts what was added
    std::uint8_t keyAt(std::size_t i, std::size_t depth) const;
    std::size_t lengthOf(std::size_t i) const { return starts_[i + 1] - starts_[i]; }
    std::pair<std::size_t, std::size_t> range(const QByteArray& key, bool prefix) const;

    QByteArray bytes_;                  // the headwords as written, in key order
    std::size_t longest_ = 0;           // the length of the longest headword
    std::vector<std::uint32_t> starts_; // headword i is bytes_[starts_[i], starts_[i + 1])
};

} // namespace lookup
