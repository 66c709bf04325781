#pragma once
// The dictionary store: the data set TADOTable over one volume of the file db1.mdb.
//
// The file is opened read-only and is never written; no user name, password or data-source file
// is involved. Opening a volume reads its headwords and where each row lives, orders them as the
// dictionary does (see Collation.h: ICU's Russian collation, case and hyphens ignored) and makes the
// first row current; the entry text of a row is read from the file when asked for, whole, whatever
// its length. The file stays open (read-only) until Close, so entries come from the same file as
// the headwords. Volumes read before are kept for later opens (VolumeCache.h, VolumeMemory.h):
// memory stays proportional to the open volume, plus the orders of the volumes read (a few bytes a
// row, so that each is sorted once), and only while the file opened has the same identity (device, inode, size,
// modification and change times).
//
// Another program may write the file while it is shown. What the data set shows always comes from
// one state of the file: a state is read only once the file holds still (after a change, for a
// moment longer than a writer pauses between its pieces; for a while at most, then a StoreError
// FileChanging), and it is checked by the file's identity (with its change time, which no program
// can put back) before and after each read (StillFile.h). The rows shown change only in Refresh, a
// step of its own (the search behaviour takes it before each look-up): reading a field never moves
// or replaces them, so a listener told of a change sees the rows it was told of. An entry asked for
// after the file was rewritten in place is read for the same headword from the file as it now is.
// A file is called damaged only when a state of it that held still reads as damaged. Every failure is
// thrown as StoreError (StoreError.h) with a Russian message that names the file, the volume or the
// field.

#include "DataSet.h"
#include "StoreError.h"

#include <QFlags>
#include <QString>
#include <QStringList>

#include <memory>

namespace lookup {

enum class LocateOption { CaseInsensitive = 0x1, PartialKey = 0x2 };
Q_DECLARE_FLAGS(LocateOptions, LocateOption)
Q_DECLARE_OPERATORS_FOR_FLAGS(LocateOptions)

class TADOTable : public tk::TDataSet {
    Q_OBJECT
public:
    explicit TADOTable(QObject* owner = nullptr);
    ~TADOTable() override;

    // The database file, relative to the working directory; "db1.mdb" unless set.
    QString DatabaseFile() const;
    void SetDatabaseFile(const QString& path); // throws StoreError while open

    // The volume (table) name. Setting it while the data set is open throws StoreError.
    QString TableName() const;
    void SetTableName(const QString& name);

    bool Active() const override;
    // Throws StoreError (and stays closed) when the file or volume cannot be read.
    void Open() override;
    void Close() override;
    // Reads the volume TableName of DatabaseFile on a thread of its own until Open takes it over
    // (the window's first volume, read while the window's controls are made); Open with another file
    // or volume than the one prepared reads that instead. Does nothing while open or prepared.
    void Prepare() override;

    // Fields, in declared order: 0 "ogl" (the headword), 1 "baza" (the entry text). FieldText of
    // "baza" reads the file (and keeps the last entry read until the rows are replaced): the entry of
    // `row`'s headword, from the state the rows were read from, or when the file was rewritten in
    // place since, from the file as it now is (empty when its headword is gone there); it never
    // replaces the rows and tells no listener. DisplayText never reads: it gives the headword for
    // "ogl" and the marker "(статья)" for "baza" (a grid cell shows no entry text).
    int RecordCount() const override;
    int RecNo() const override;
    void SetRecNo(int row) override;
    int FieldCount() const override;
    QString FieldName(int field) const override;
    QString FieldText(int row, int field) const override;
    QString DisplayText(int row, int field) const override;

    // Whether the file changed since the open volume was read (rewritten, or replaced by a rename; a
    // file removed reads on as it was): one stat when it did not. Reading a value never refreshes:
    // Refresh is a step of its own, never taken while listeners are being told.
    bool Stale() const;
    // When Stale: reads the open volume again from the file as it now is, once it holds still, the
    // current row kept on its headword where the volume still has it, else where that headword would
    // stand; tells rowsReset and currentChanged, and returns true. When the file cannot be read now,
    // the data set closes (and tells so) and the StoreError goes on. Not stale: does nothing,
    // returns false.
    bool Refresh();

    // Moves to the first row, in headword order, whose field `keyFields` equals `keyValue` (with
    // PartialKey: begins with it; with CaseInsensitive: ignoring case by full Unicode case folding)
    // and returns true; returns false and keeps the current row when there is none. The value is
    // taken literally (no wildcards). Throws StoreError when closed or the field is unknown.
    // The first prefix search in a volume read from the file builds its index (a fraction of the
    // open's time); later ones use it.
    bool Locate(const QString& keyFields, const QString& keyValue, LocateOptions options);

    // Hold back rowsReset and currentChanged until there have been as many EnableControls as
    // DisableControls; the last EnableControls then tells the listeners once what the steps between
    // changed: rowsReset when the rows were replaced (an open, a close, a read again), then
    // currentChanged with the current row when the rows were replaced (unless the set is closed and
    // was before) or the row differs from the one last told. For steps inside one event handler (a
    // volume switch: close, rename, open, locate), so that data-aware controls update once, to the
    // state a user sees. An EnableControls without a DisableControls does nothing.
    void DisableControls();
    void EnableControls();

    // The volumes kept for later opens, the open (or last open) one first (for tests and
    // diagnostics).
    QStringList KeptVolumes() const;
    // The volumes whose order is kept (the kept volumes' and others'), the open (or last open) one
    // first (for tests and diagnostics).
    QStringList KeptOrders() const;

private:
    struct Impl;
    std::unique_ptr<Impl> d;
};

} // namespace lookup
