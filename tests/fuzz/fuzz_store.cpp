// libFuzzer target: the whole path from a file's bytes to rows. Each input is written as db1.mdb
// into a private folder and read by a full session (catalog, all 33 volumes, every headword and
// entry, a few locates). A store error is a fine outcome; a crash, a sanitizer report, another
// exception or a hang is a fault.

#include "tests/fuzz/Session.h"

#include <QByteArray>
#include <QString>

#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>

namespace {

std::string folder() {
    const char* base = std::getenv("TMPDIR");
    std::string dir = std::string(base && *base ? base : "/tmp") + "/fuzz_store." + std::to_string(::getpid());
    return dir;
}

const std::string& dbPath() {
    static const std::string path = [] {
        const std::string dir = folder();
        if (::mkdir(dir.c_str(), 0700) != 0 && errno != EEXIST)
            std::abort();
        std::atexit([] {
            ::unlink(dbPath().c_str());
            ::rmdir(folder().c_str());
        });
        return dir + "/db1.mdb";
    }();
    return path;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string& path = dbPath();
    std::FILE* f = std::fopen(path.c_str(), "wb");
    if (!f)
        std::abort();
    if (size > 0 && std::fwrite(data, 1, size, f) != size)
        std::abort();
    std::fclose(f);
    session::readWholeFile(QString::fromStdString(path));
    return 0;
}
