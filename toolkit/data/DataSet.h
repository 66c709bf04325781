#pragma once
// The data-set interface that data-aware controls bind to.
//
// A data set holds the rows of one table at a time and one current row. It is opened and
// closed by name (the implementation decides what the name means), and it tells whoever
// listens when its rows are replaced (opened, closed) and when the current row moves.
// Controls never see the store behind it: they read rows through this interface only.
//
// Errors are thrown as exceptions (the implementation's own type, derived from std::exception);
// an operation that throws leaves the data set as the implementation documents.

#include <QObject>
#include <QString>

namespace tk {

class TField;

class TDataSet : public QObject {
    Q_OBJECT
public:
    explicit TDataSet(QObject* owner = nullptr) : QObject(owner) {}
    ~TDataSet() override = default;

    virtual bool Active() const = 0;
    // Opening makes the first row current (none when the table is empty); closing drops every row.
    // Both are no-ops when the data set already is in that state.
    virtual void Open() = 0;
    virtual void Close() = 0;
    // Starts reading what the next Open will need, beside the caller (on a thread of its own), for a
    // data set that is closed: Open then takes the reading over instead of doing it. Nobody sees a
    // difference but the time: the data set stays closed until Open, which tells what the reading
    // met as it would have. The default reads nothing ahead.
    virtual void Prepare() {}

    // Rows of the open table, 0 when closed.
    virtual int RecordCount() const = 0;
    // Index of the current row, 0-based; -1 when closed or empty.
    virtual int RecNo() const = 0;
    // Makes row `row` current. Throws when closed or when `row` is out of range.
    virtual void SetRecNo(int row) = 0;

    // The fields, in declared order.
    virtual int FieldCount() const = 0;
    virtual QString FieldName(int field) const = 0;
    // Index of the field named `name` (ASCII, case-insensitive), -1 when there is none.
    int FieldIndex(const QString& name) const;

    // The value of `field` in row `row`, as text. Throws when closed or out of range.
    virtual QString FieldText(int row, int field) const = 0;
    // What a grid cell shows for `field` in row `row`: must be cheap (no file access) because a
    // view asks for it on every paint. Returns an empty string out of range or when closed.
    virtual QString DisplayText(int row, int field) const = 0;

Q_SIGNALS:
    // The rows were replaced: the data set opened, closed or switched tables.
    void rowsReset();
    // The current row moved to `row` (-1: none).
    void currentChanged(int row);
};

// A named field of a data set, read through the current row (the persistent field of a form).
class TField {
public:
    TField(TDataSet* dataSet, QString fieldName) : dataSet_(dataSet), fieldName_(std::move(fieldName)) {}
    const QString& FieldName() const { return fieldName_; }
    TDataSet* DataSet() const { return dataSet_; }
    // The current row's value. Throws (through the data set) when closed or when the field is missing.
    QString AsString() const;

private:
    TDataSet* dataSet_;
    QString fieldName_;
};

// Links data-aware controls to a data set: controls listen to the source, not to the set, so a
// source can be pointed at another set without rewiring them.
class TDataSource : public QObject {
    Q_OBJECT
public:
    explicit TDataSource(QObject* owner = nullptr) : QObject(owner) {}
    TDataSet* DataSet() const { return dataSet_; }
    void SetDataSet(TDataSet* dataSet);
    // Editing through controls is never started by this program; kept for the layout's sake.
    bool AutoEdit = false;

Q_SIGNALS:
    void rowsReset();
    void currentChanged(int row);

private:
    TDataSet* dataSet_ = nullptr;
    QMetaObject::Connection resetLink_, currentLink_;
};

} // namespace tk
