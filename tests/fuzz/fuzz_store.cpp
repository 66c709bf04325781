// libFuzzer target: the whole path from a file's bytes to rows. Each input is written as db1.mdb
// into a private folder and read by a full session (catalog, all 33 volumes, every headword and
// entry, a few locates). A store error is a fine outcome; a crash, a sanitizer report, another
// exception or a hang is a fault.

#include "Scratch.h"
#include "Session.h"

#include <QString>

#include <cstdint>
#include <cstdio>
#include <cstdlib>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const char* path = scratch::path("db1.mdb");
    std::FILE* f = std::fopen(path, "wb");
    if (!f)
        std::abort();
    if (size > 0 && std::fwrite(data, 1, size, f) != size)
        std::abort();
    std::fclose(f);
    session::readWholeFile(QString::fromLocal8Bit(path));
    return 0;
}
