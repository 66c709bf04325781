#pragma once
// Small dictionary files for the store's tests, written with the writer into a temporary
// folder, and the byte surgery the damaged-file tests apply to them.

#include "JetWriter.h"

#include <QByteArray>
#include <QString>
#include <QStringList>

#include <optional>
#include <utility>
#include <vector>

namespace fixture {

using Entry = std::pair<QString, std::optional<QString>>; // headword, entry text (nullopt: NULL)

// A volume with the dictionary's two fields and `rows` in this physical order.
jet::Table volume(const QString& name, const std::vector<Entry>& rows);
// A volume of `words` in this physical order, each with the entry "статья о слове " and the word.
jet::Table wordVolume(const QString& name, const QStringList& words);

// Writes `tables` as a file at `path`, Jet 4 unless `options` say otherwise (throws on a write
// error).
void write(const QString& path, const std::vector<jet::Table>& tables, const jet::Options& options = {});

QByteArray readAll(const QString& path);
void writeAll(const QString& path, const QByteArray& bytes);

// Little-endian fields of a file image.
quint32 u32(const QByteArray& file, qsizetype at);
quint16 u16(const QByteArray& file, qsizetype at);
void put16(QByteArray& file, qsizetype at, quint16 v);
void put32(QByteArray& file, qsizetype at, quint32 v);

// The table-definition pages in file order: the catalog's (page 2) first, then the volumes' in the
// order they were given to the writer.
std::vector<quint32> tableDefinitionPages(const QByteArray& file);

// Makes the usage-map row of the table defined on page `defPage` zero bytes long.
void emptyUsageMapRow(QByteArray& file, quint32 defPage);

// The first data page of the table defined on page `defPage` that holds rows (not its usage map).
quint32 firstDataPage(const QByteArray& file, quint32 defPage);

// Turns row `slot` of data page `page` into an overflow slot (a row moved by an update) that
// points to `targetPgRow`.
void makeOverflowSlot(QByteArray& file, quint32 page, int slot, quint32 targetPgRow);

// Adds `delta` to the row count in the table definition on page `defPage`.
void addToRowCount(QByteArray& file, quint32 defPage, int delta);

} // namespace fixture
