#pragma once
// The reader of memo values (an entry's text): inline in the row, in one LVAL row, or in a chain
// of LVAL rows, over a page-reading callback, so that it is tested and fuzzed without files.
//
// A chain is followed while it stays inside the file and adds to the value no more than the value's
// declared length, and never through a row it has already visited: a chain that loops back, however
// long the loop, is damage found at the first row it repeats, not after as many rows as the file
// can hold.

#include "JetPages.h"

#include <QString>

#include <cstdint>
#include <functional>
#include <vector>

namespace lookup::detail {

class MemoReader {
public:
    // Reads page `page` (< pageCount) whole into `into`, which has room for a page of `layout`;
    // throws StoreError when it cannot.
    using ReadPage = std::function<void(std::uint32_t page, std::uint8_t* into)>;

    // `file` names the file in messages.
    MemoReader(const jet::format::Layout& layout, std::uint32_t pageCount, ReadPage read, QString file);

    // The bytes of the value `memo` refers to. Throws StoreError FileDamaged when a row it points to
    // is not there, is no LVAL row, or the pieces do not make up exactly its declared length (a chain
    // that loops included), OutOfMemory when the value's bytes cannot be held.
    std::vector<std::uint8_t> read(const jet::pages::MemoRef& memo) const;

private:
    const jet::format::Layout* layout_;
    std::uint32_t pageCount_;
    ReadPage read_;
    QString file_;
};

} // namespace lookup::detail
