// libFuzzer target: the table reader alone, over a callback that reads the input as a file's bytes
// (no file is written). Every user table's Text and Memo values are read, and each volume with the
// dictionary's fields is read with every entry. A store error is a fine outcome; a crash, a
// sanitizer report, another exception or a hang is a fault.

#include "StoreError.h"
#include "TableReader.h"

#include <QString>

#include <algorithm>
#include <cstdint>
#include <cstring>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const auto read = [&](std::uint64_t at, std::uint8_t* into, std::size_t n) -> std::size_t {
        if (at >= size)
            return 0;
        const std::size_t got = std::min<std::uint64_t>(n, size - at);
        std::memcpy(into, data + at, got);
        return got;
    };
    try {
        lookup::detail::TableReader reader(QStringLiteral("db1.mdb"), size, read);
        for (const QString& table : reader.tableNames()) {
            try {
                reader.readTextColumns(table);
                const lookup::detail::VolumeRows rows = reader.readVolume(table);
                for (std::size_t r = 0; r < rows.headwords.size(); ++r)
                    reader.entry(rows.locations[r], rows.headwords.at(r));
            } catch (const lookup::StoreError&) {
            }
        }
    } catch (const lookup::StoreError&) {
    }
    return 0;
}
