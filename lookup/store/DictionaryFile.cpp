#include "DictionaryFile.h"

#include "StoreError.h"

#include <mutex>

namespace lookup::detail {
namespace {

// The outline of the state of the file read last in this process (any data set, any thread), so
// that an open of another volume, or a data set made afresh, reads no header, catalog or definition
// again while the file keeps its identity.
struct LastOutline {
    std::mutex mutex;
    FileIdentity identity;
    std::shared_ptr<FileOutline> outline;
};

LastOutline& lastOutline() {
    static LastOutline last;
    return last;
}

std::shared_ptr<FileOutline> outlineOf(const FileIdentity& identity) {
    LastOutline& last = lastOutline();
    const std::lock_guard lock(last.mutex);
    return last.identity == identity ? last.outline : nullptr;
}

void keepOutline(const FileIdentity& identity, std::shared_ptr<FileOutline> outline) {
    LastOutline& last = lastOutline();
    const std::lock_guard lock(last.mutex);
    last.identity = identity;
    last.outline = std::move(outline);
}

} // namespace

DictionaryFile::DictionaryFile(const QString& path)
    : source_(path),
      reader_(
          path, source_.size(),
          [this](std::uint64_t at, std::uint8_t* into, std::size_t n) { return source_.read(at, into, n); },
          [this](std::uint64_t at, std::uint64_t n) { source_.willRead(at, n); }, outlineOf(source_.identity())) {
    keepOutline(source_.identity(), reader_.outline());
}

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
