// libFuzzer target: the memo reader alone. The input's first byte picks the layout (even: Jet 4,
// odd: Jet 3), the next 12 bytes are a memo field's header, the rest the file's pages from page 1
// on (page 0 and the bytes past the input read as zeros); the file claims four times the pages the
// input has, so that chains may point past what it holds. A store error is a fine outcome; a crash,
// a sanitizer report, another exception or a hang is a fault.

#include "JetPages.h"
#include "MemoReader.h"
#include "StoreError.h"

#include <QString>

#include <algorithm>
#include <cstdint>
#include <cstring>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    namespace pg = jet::pages;
    if (size < 13)
        return 0;
    const jet::format::Layout& layout = data[0] % 2 ? jet::format::kJet3 : jet::format::kJet4;
    const std::optional<pg::MemoRef> memo = pg::memoRef(pg::Bytes(data + 1, 12));
    if (!memo)
        return 0;
    const std::uint8_t* pages = data + 13;
    const std::size_t bytes = size - 13;
    const std::size_t pageSize = std::size_t(layout.pageSize);
    const auto pageCount = std::uint32_t(4 * (1 + bytes / pageSize + 1));
    const lookup::detail::MemoReader reader(
        layout, pageCount,
        [&](std::uint32_t page, std::uint8_t* into) {
            std::memset(into, 0, pageSize);
            if (page == 0)
                return;
            const std::size_t at = (std::size_t(page) - 1) * pageSize;
            if (at < bytes)
                std::memcpy(into, pages + at, std::min(pageSize, bytes - at));
        },
        QStringLiteral("db1.mdb"));
    try {
        reader.read(*memo);
    } catch (const lookup::StoreError&) {
    }
    return 0;
}
