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

// `base` with part of it overwritten as the structure-aware fuzz target does it: input byte 0
// picks the page (modulo the pages of base), byte 1 the offset in it in 16-byte steps, the rest is
// written there, cut at the end of the file. Inputs shorter than 2 bytes leave base as it is.
QByteArray overlay(const QByteArray& base, QByteArrayView input);

// Every seed: good files of each storage kind and the hand-damaged ones.
std::vector<Seed> all(const QString& workPath);

} // namespace seeds
