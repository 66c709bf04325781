#pragma once
// Small dictionary files for fuzzing and for the damaged-file tests: a few pages each, written with
// the Jet 4 writer, with memos of every storage kind (inline, one LVAL row, a chain of LVAL rows),
// and damaged variants made from them by hand at the places a reader trusts most.

#include <QByteArray>
#include <QByteArrayView>
#include <QString>

#include <vector>

namespace seeds {

struct Seed {
    QString name;     // file name, unique, saying what the file holds
    QByteArray bytes; // the whole file
};

// A small good file: volumes "a", "p2" and "ya" with NULL, inline, single-LVAL and chained memos.
// `workPath` is a scratch file the writer may create and replace. Variant 1 has the same headwords
// in other rows (reversed), the same size, and other entry texts of the same lengths. Throws std::runtime_error
// when the writer fails.
QByteArray smallDictionary(const QString& workPath, int variant = 0);

// A file with all 33 volumes, two rows each (one of them with a single-LVAL memo), so a session can
// switch through every volume.
QByteArray allVolumes(const QString& workPath);

// The small dictionary's volumes as Access leaves a file it has written and edited: rows moved to
// later, earlier and the same pages, deleted rows (one moved before), a dropped column, row counts
// off, compressed text, memos in Access's pieces, index entries, and the catalog with system
// tables, a query, a linked table and a moved row.
QByteArray accessLayouts(const QString& workPath);

// The small dictionary as Access 97 (Jet 3, Windows-1251) and Access 2007 (its header) write it.
QByteArray jet3Dictionary(const QString& workPath);
QByteArray aceDictionary(const QString& workPath);

// Files that an earlier store read wrong or refused, each as Access writes it and each to be read
// whole now (volumes "a", "p2", "ya"): a moved row whose new place is flagged, row counts off both
// ways, a NUL inside text, an Access 97 file, an Access 2007 file.
std::vector<Seed> regressions(const QString& workPath);

// Inputs for the page-level fuzz target (fuzz_jet_pages): every page of the good seeds, each
// behind the 9 bytes that give its layout, text encoding and four columns of the dictionary.
std::vector<Seed> pageSeeds(const QString& workPath);

// `base` with part of it overwritten as the structure-aware fuzz target does it: input byte 0
// picks the page (modulo the pages of base), byte 1 the offset in it in 16-byte steps, the rest is
// written there, cut at the end of the file. Inputs shorter than 2 bytes leave base as it is.
QByteArray overlay(const QByteArray& base, QByteArrayView input);

// Every seed: good files of each storage kind and format, and the hand-damaged ones.
std::vector<Seed> all(const QString& workPath);

} // namespace seeds
