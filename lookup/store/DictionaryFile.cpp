#include "DictionaryFile.h"

#include "StoreError.h"

namespace lookup::detail {

DictionaryFile::DictionaryFile(const QString& path)
    : source_(path), reader_(path, source_.size(), [this](std::uint64_t at, std::uint8_t* into, std::size_t n) {
          return source_.read(at, into, n);
      }) {}

std::optional<QString> DictionaryFile::readEntry(RowLocation where, QStringView headword) const {
    std::optional<QString> text;
    try {
        text = reader_.entry(where, headword);
    } catch (const StoreError&) {
        if (source_.intact())
            throw;
        return std::nullopt; // the file changed while it was read
    }
    if (source_.state() == FileState::Changed)
        return std::nullopt; // changed while it was read, or before
    return text;
}

} // namespace lookup::detail
