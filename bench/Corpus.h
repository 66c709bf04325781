#pragma once
// The benchmarks' dictionaries, made in the process by the corpus generator and written with the
// Jet 4 writer the way mkdict places rows, so that a benchmark needs no file built beforehand.
//
// A size is written "N" (N distinct headwords) or "NxK" (N rows, each headword K times over with
// entries of its own), either followed by "+signs" for one headword in a hundred written with
// punctuation, digits or Latin letters (corpus::Options::signs), in every volume. The benchmarks'
// sizes: the full size, 80,000 headwords; five times that with homonyms, 420,000 rows of 140,000
// headwords (largest volume "o", about 32,000 rows); and that with signs. Seed 1 always: the same
// size gives the same file.

#include "Dictionary.h"
#include "Generator.h"
#include "JetWriter.h"
#include "VolumeName.h"

#include <QString>
#include <QStringList>

#include <optional>
#include <vector>

namespace bench {

inline const QStringList kSizes = {QStringLiteral("80000"), QStringLiteral("420000x3"),
                                   QStringLiteral("420000x3+signs")};

inline constexpr int kSignsPerThousand = 10;

// The options of a size written as above; nullopt when it is not one.
inline std::optional<corpus::Options> sizeOptions(QString size) {
    corpus::Options options;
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

// The corpus's rows placed into the 33 volumes, rows in corpus order within each volume.
inline std::vector<jet::Table> corpusVolumes(std::vector<corpus::Row> rows) {
    std::vector<jet::Table> volumes = mkdict::emptyVolumes();
    for (corpus::Row& row : rows)
        if (const auto volume = lookup::VolumeForHeadword(row.headword))
            volumes[std::size_t(lookup::VolumeIndex(*volume))].rows.push_back(
                {std::move(row.headword), std::move(row.entry)});
    return volumes;
}

// Makes the corpus of `options` and writes it as a dictionary file at `path`; returns its volumes.
// Throws corpus::CorpusError or jet::WriteError.
inline std::vector<jet::Table> writeCorpusDictionary(const corpus::Options& options, const QString& path) {
    std::vector<jet::Table> volumes = corpusVolumes(corpus::generateCorpus(corpus::readWordList(), options));
    jet::writeDatabase(path, volumes);
    return volumes;
}

} // namespace bench
