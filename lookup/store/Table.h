#pragma once
// The dictionary store: the data set TADOTable over one volume of the file db1.mdb.
//
// The file is opened read-only and is never written. Opening a volume reads its headwords and
// makes the first row in headword order current; the entry text of a row is read when asked for.
// Every failure (missing file, not an Access file, damaged file, missing volume, missing or
// mistyped field, a row access on the closed data set) is thrown as StoreError with a Russian
// message that names the file, the volume or the field.

#include "toolkit/data/DataSet.h"

#include <QFlags>
#include <QString>

#include <memory>
#include <stdexcept>

namespace lookup {

class StoreError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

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

    int RecordCount() const override;
    int RecNo() const override;
    void SetRecNo(int row) override;
    int FieldCount() const override;
    QString FieldName(int field) const override;
    QString FieldText(int row, int field) const override;
    QString DisplayText(int row, int field) const override;

    // Moves to the first row, in headword order, whose field `keyFields` equals `keyValue` (with
    // PartialKey: begins with it; with CaseInsensitive: ignoring case by full Unicode case folding)
    // and returns true; returns false and keeps the current row when there is none. The value is
    // taken literally (no wildcards). Throws StoreError when closed or the field is unknown.
    bool Locate(const QString& keyFields, const QString& keyValue, LocateOptions options);

private:
    struct Impl;
    std::unique_ptr<Impl> d;
};

} // namespace lookup
