// Writes the fuzz targets' seed corpora: small files with memos of every storage kind, in Jet 4,
// Jet 3 and Access's layouts, and a few damaged ones made from them by hand (FOLDER); with a second
// folder, the pages of the good ones for fuzz_jet_pages; with a third, the files an earlier store
// read wrong or refused. Usage: make_fuzz_seeds FOLDER [PAGE_FOLDER [REGRESSION_FOLDER]]
// The files are committed under tests/fuzz/corpus, corpus-jet and regressions; run this again after
// the writer's format changes.

#include "Seeds.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>

#include <cstdio>

int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    if (argc < 2 || argc > 4) {
        std::fprintf(stderr, "usage: make_fuzz_seeds FOLDER [PAGE_FOLDER [REGRESSION_FOLDER]]\n");
        return 2;
    }
    const QDir out(QString::fromLocal8Bit(argv[1]));
    if (!out.exists() && !QDir().mkpath(out.path()))
        return 1;
    try {
        const QString work = out.filePath(QStringLiteral(".work"));
        auto save = [](const QDir& folder, const std::vector<seeds::Seed>& seeds) {
            for (const seeds::Seed& s : seeds) {
                QFile f(folder.filePath(s.name));
                if (!f.open(QIODevice::WriteOnly | QIODevice::Truncate) || f.write(s.bytes) != s.bytes.size())
                    return false;
                std::printf("%s %lld\n", qPrintable(f.fileName()), static_cast<long long>(s.bytes.size()));
            }
            return true;
        };
        if (!save(out, seeds::all(work)))
            return 1;
        for (int folder = 2; folder < argc; ++folder) {
            const QDir to(QString::fromLocal8Bit(argv[folder]));
            if ((!to.exists() && !QDir().mkpath(to.path())) ||
                !save(to, folder == 2 ? seeds::pageSeeds(work) : seeds::regressions(work)))
                return 1;
        }
    } catch (const std::exception& e) {
        std::fprintf(stderr, "%s\n", e.what());
        return 1;
    }
    QFile::remove(out.filePath(QStringLiteral(".work")));
    return 0;
}
