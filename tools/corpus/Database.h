#pragma once
// The test corpus written as a dictionary file: its rows placed into the 33 volumes by the headword's
// volume (Tsv.h) and written with the Jet 4 writer, each volume's rows in the order given. A corpus
// made with Order::Dictionary gives volumes in the store's order, as a builder that sorts writes
// them; one made with Order::Shuffled gives volumes in a random order, as rows typed into Access
// in no particular order are.

#include "JetWriter.h"
#include "Tsv.h"

#include <QString>

#include <vector>

namespace corpus {

// The 33 volumes, in the order of lookup::kVolumeNames, with the rows of each in the order of
// `rows`; an unplaceable headword goes nowhere.
std::vector<jet::Table> corpusVolumes(std::vector<Row> rows);

// Writes `volumes` as a dictionary file at `path` and flushes it to the disk, so that the file's
// pages can be dropped from the page cache. Returns the file's size. Throws jet::WriteError.
qint64 writeDictionary(const std::vector<jet::Table>& volumes, const QString& path);

} // namespace corpus
