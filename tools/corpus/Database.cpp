#include "Database.h"

#include "VolumeName.h"

namespace corpus {

std::vector<jet::Table> corpusVolumes(std::vector<Row> rows) {
    std::vector<jet::Table> volumes;
    for (std::string_view name : lookup::kVolumeNames)
        volumes.push_back({lookup::VolumeTableName(name), jet::dictionaryColumns(), {}});
    for (Row& row : rows)
        if (const auto volume = volumeForHeadword(row.headword))
            volumes[std::size_t(lookup::VolumeIndex(*volume))].rows.push_back(
                {std::move(row.headword), std::move(row.entry)});
    return volumes;
}

qint64 writeDictionary(const std::vector<jet::Table>& volumes, const QString& path) {
    return jet::writeDatabase(path, volumes).fileBytes;
}

} // namespace corpus
