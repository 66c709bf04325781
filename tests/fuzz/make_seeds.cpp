// Writes the fuzz target's seed corpus: small Jet 4 files with memos of every storage kind, and a
// few damaged ones made from them by hand. Usage: make_fuzz_seeds FOLDER
// The files are committed under tests/fuzz/corpus; run this again after the writer's format changes.

#include "tests/fuzz/Seeds.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>

#include <cstdio>

int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    if (argc != 2) {
        std::fprintf(stderr, "usage: make_fuzz_seeds FOLDER\n");
        return 2;
    }
    const QDir out(QString::fromLocal8Bit(argv[1]));
    if (!out.exists() && !QDir().mkpath(out.path()))
        return 1;
    try {
        for (const seeds::Seed& s : seeds::all(out.filePath(QStringLiteral(".work")))) {
            QFile f(out.filePath(s.name));
            if (!f.open(QIODevice::WriteOnly | QIODevice::Truncate) || f.write(s.bytes) != s.bytes.size())
                return 1;
            std::printf("%s %lld\n", qPrintable(s.name), static_cast<long long>(s.bytes.size()));
        }
    } catch (const std::exception& e) {
        std::fprintf(stderr, "%s\n", e.what());
        return 1;
    }
    QFile::remove(out.filePath(QStringLiteral(".work")));
    return 0;
}
