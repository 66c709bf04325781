// libFuzzer target, structure-aware variant of fuzz_store: the input overwrites part of a good
// small dictionary (three volumes, memos of every storage kind) instead of being the whole file, so
// that every mutation lands in the pages a reader trusts (header, catalog, definitions, maps, data
// and LVAL pages). The input is laid over the file as seeds::overlay says.

#include "Scratch.h"
#include "Seeds.h"
#include "Session.h"

#include <QByteArray>
#include <QString>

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
    const QByteArray file = seeds::overlay(base(), QByteArrayView(data, qsizetype(size)));
    const char* path = scratch::path("db1.mdb");
    std::FILE* f = std::fopen(path, "wb");
    if (!f || std::fwrite(file.constData(), 1, std::size_t(file.size()), f) != std::size_t(file.size()))
        std::abort();
    std::fclose(f);
    session::readWholeFile(QString::fromLocal8Bit(path));
    return 0;
}
