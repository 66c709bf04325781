#include "DictionaryFile.h"

#include "StoreError.h"

namespace lookup::detail {

DictionaryFile::DictionaryFile(const QString& path)
    : source_(path), reader_(path, source_.size(), [this](std::uint64_t at, std::uint8_t* into, std::size_t n) {
          return source_.read(at, into, n);
      }) {}

std::optional<QString> DictionaryFile::readEntry(RowLocation where, QStringView headword) const {
    if (!source_.unchanged())
        return std::nullopt;
    std::optional<QString> text;
    try {
        text = reader_.entry(where, headword);
    } catch (const StoreError&) {
        if (source_.descriptorUnchanged())
            throw;
        return std::nullopt; // the file changed while it was read
    }
    if (!source_.descriptorUnchanged())
        return std::nullopt; // rewritten while it was read
    return text;
}

} // namespace lookup::detail
