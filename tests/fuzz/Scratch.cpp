/*
 * Hands out file paths from fixed static arrays. The first call makes the folder and registers the
 * exit handler; a name asked for again gets its earlier slot back.
 */
#include "Scratch.h"

#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace scratch {
namespace {

constexpr int kMaxNames = 4;
constexpr std::size_t kMaxPath = 1024;
char folder[kMaxPath];
char names[kMaxNames][kMaxPath];
int used = 0;

void removeAll() {
    for (int i = 0; i < used; ++i)
        ::unlink(names[i]);
    ::rmdir(folder);
}

} // namespace

const char* path(const char* name) {
    if (!folder[0]) {
        const char* base = std::getenv("TMPDIR");
        std::snprintf(folder, kMaxPath, "%s/fuzz_store.%ld", base && *base ? base : "/tmp", long(::getpid()));
        // A folder left by an earlier process with the same number is reused.
        if (::mkdir(folder, 0700) != 0 && errno != EEXIST)
            std::abort();
        std::atexit(removeAll);
    }
    for (int i = 0; i < used; ++i)
        if (std::strcmp(std::strrchr(names[i], '/') + 1, name) == 0)
            return names[i];
    // Reached only by a new name: the fifth distinct one aborts.
    if (used == kMaxNames)
        std::abort();
    std::snprintf(names[used], kMaxPath, "%s/%s", folder, name);
    return names[used++];
}

} // namespace scratch
