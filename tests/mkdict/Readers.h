#pragma once
// The two independent readers that the tests check written files with: mdbtools' mdb-export and
// the npm package mdb-reader (through tests/node/dump.mjs). Both are found on PATH; a missing
// reader is an error, not a reason to skip.

#include <QByteArray>
#include <QJsonObject>
#include <QString>

#include "JetWriter.h"

#include <optional>
#include <vector>

namespace readers {

// mdb-export 1.0 binds memos with this many bytes and cuts longer values (UTF-8) to one less.
inline constexpr int kMdbExportBindBytes = 200000;

// One table as mdb-export prints it in CSV: the header's column names and the fields of each
// row as UTF-8 bytes. libmdb gives NULL and the empty string alike, as an empty field.
struct ExportedTable {
    std::vector<QByteArray> columns;
    std::vector<std::vector<QByteArray>> rows;
};

// Runs a program with arguments (and `environment` added to its own); stdout, or an error message
// in `error`.
std::optional<QByteArray> run(const QString& program, const QStringList& args, QString& error,
                              const QStringList& environment = {});

// mdb-export FILE TABLE. A Jet 3 file is read with MDB_JET3_CHARSET naming `jet3CodePage` in the
// tool's environment (0: none set).
std::optional<ExportedTable> mdbExport(const QString& file, const QString& table, QString& error, int jet3CodePage = 0);

// The table names that mdb-tables lists (user tables, catalog order).
std::optional<QStringList> mdbTables(const QString& file, QString& error);

// node tests/node/dump.mjs FILE [TABLE...]: {"tables": [...], "data": {name: {"columns", "rows"}}},
// "data" holding the tables named in `tables`, or every table when it is empty.
std::optional<QJsonObject> mdbReaderDump(const QString& file, QString& error, const QStringList& tables = {});

// How a file was written, for what the readers should give back.
struct Written {
    int jet3CodePage = 0; // a Jet 3 file in this code page; 0: Jet 4 or later
    // Per table, the rows in the order the readers list them (each row where its values lie, see
    // jet::TableSummary::listedOrder); empty: the order written.
    std::vector<std::vector<std::size_t>> listedOrder;
    // The tables in the order the catalog's rows lie (a moved catalog row at its new place); empty:
    // the order written.
    std::vector<std::size_t> tableOrder;
};

// Checks, with QTest's macros (the caller tests QTest::currentTestFailed()), that mdb-tables,
// mdb-export and mdb-reader all give back `expected` from `file`: the table names in catalog
// order, the columns, and every row in the order `written` says. Where mdb-export cannot give the
// stored text back (see the constants above and asLibmdbGives in Readers.cpp) it is held to what
// libmdb gives. mdb-reader reads Jet 3 text as Windows-1252: its bytes are compared.
void verifyReadBack(const QString& file, const std::vector<jet::Table>& expected, const Written& written = {});

// Checks the page structure the readers forgive: a file of whole pages (of Jet 3's size or Jet 4's,
// as its header says), the header, and on every data page 1 to 255 rows packed downwards without
// overlap, with the free space recorded right; definition pages of one page each whose length
// fields add up.
void verifyPages(const QString& file);

} // namespace readers
