// libFuzzer target, structure-aware variant of fuzz_store: the input overwrites part of a good
// small dictionary (three volumes, memos of every storage kind) instead of being the whole file, so
// that every mutation lands in the pages a reader trusts (header, catalog, definitions, maps, data
// and LVAL pages). Input: byte 0 picks the page, byte 1 the offset in it (in 16-byte steps), the
// rest is written there (it may run on into the following pages, never past the end of the file).

#include "tests/fuzz/Scratch.h"
#include "tests/fuzz/Seeds.h"
#include "tests/fuzz/Session.h"

#include <QByteArray>
#include <QString>

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstdlib>

namespace {

const QByteArray& base() {
    static const QByteArray bytes = seeds::smallDictionary(QString::fromLocal8Bit(scratch::path("work.mdb")));
    return bytes;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size < 2)
        return 0;
    QByteArray file = base();
    const qsizetype pages = file.size() / 4096;
    const qsizetype at = (data[0] % pages) * 4096 + qsizetype(data[1]) * 16;
    const qsizetype n = std::min<qsizetype>(qsizetype(size) - 2, file.size() - at);
    if (n > 0)
        file.replace(at, n, reinterpret_cast<const char*>(data + 2), n);
    const char* path = scratch::path("db1.mdb");
    std::FILE* f = std::fopen(path, "wb");
    if (!f || std::fwrite(file.constData(), 1, std::size_t(file.size()), f) != std::size_t(file.size()))
        std::abort();
    std::fclose(f);
    session::readWholeFile(QString::fromLocal8Bit(path));
    return 0;
}
