#pragma once
// The benchmarks' dictionaries, made in the process by the corpus generator and written with the
// Jet 4 writer (tools/corpus/Database.h), so that a benchmark needs no file built beforehand.
//
// A size is written "N" (N distinct headwords) or "NxK" (N rows, each headword K times over with
// entries of its own), then "+signs" for one headword in a hundred written with punctuation,
// digits or Latin letters (corpus::Options::signs), in every volume, and "+sorted" for each
// volume's rows in the store's order, as a builder that sorts writes them (without it they are
// shuffled, as rows typed into Access are). The benchmarks' sizes: the full size, 80,000
// headwords; about five times that with homonyms, 420,000 rows of 140,000 headwords (largest
// volume "o", about 32,000 rows); 1,000,000 and 2,000,000 rows of about 143,000 headwords (largest
// volume about 100,000 and 200,000 rows; the file about 0.9 and 1.8 GB, near the 2 GB Jet holds),
// each shuffled and sorted; and 420,000 with signs. Seed 1 always: the same size gives the same
// file.

#include "Database.h"
#include "Generator.h"

#include <QString>
#include <QStringList>

#include <optional>
#include <vector>

namespace bench {

inline const QStringList kSizes = QString::fromLatin1(BENCH_SIZES).split(u','); // bench/CMakeLists.txt

inline constexpr int kSignsPerThousand = 10;

// The options of a size written as above; nullopt when it is not one.
inline std::optional<corpus::Options> sizeOptions(QString size) {
    corpus::Options options;
    if (size.endsWith(u"+sorted")) {
        size.chop(7);
        options.order = corpus::Order::Dictionary;
    }
    if (size.endsWith(u"+signs")) {
        size.chop(6);
        options.signs = kSignsPerThousand;
    }
    const QStringList parts = size.split(u'x');
    bool ok = false;
    options.headwords = parts.value(0).toInt(&ok);
    if (ok && parts.size() == 2)
        options.homonyms = parts[1].toInt(&ok);
    if (!ok || parts.size() > 2 || options.headwords <= 0 || options.homonyms <= 0)
        return std::nullopt;
    return options;
}

// Makes the corpus of `options` and writes it as a dictionary file at `path`; returns its volumes.
// Throws corpus::CorpusError or jet::WriteError.
inline std::vector<jet::Table> writeCorpusDictionary(const corpus::Options& options, const QString& path) {
    std::vector<jet::Table> volumes = corpus::corpusVolumes(corpus::generateCorpus(corpus::readWordList(), options));
    corpus::writeDictionary(volumes, path);
    return volumes;
}

} // namespace bench
