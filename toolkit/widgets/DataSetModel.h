#pragma once
// A read-only table model over a data set: a row per record, a column per field in declared order.
//
// The model mirrors the data set as it was at the last Reset (row and column counts); the owner
// calls Reset once whenever the data set's rows are replaced. data() does no I/O: it asks the data
// set's DisplayText. Nothing is editable. A closed or missing data set is an empty model.

#include <QAbstractTableModel>

namespace tk {

class TDataSet;

class DataSetModel : public QAbstractTableModel {
    Q_OBJECT
public:
    explicit DataSetModel(QObject* parent = nullptr);
    void SetDataSet(TDataSet* dataSet); // resets the model
    TDataSet* DataSet() const { return dataSet_; }
    void Reset();

    int rowCount(const QModelIndex& parent = {}) const override;
    int columnCount(const QModelIndex& parent = {}) const override;
    QVariant data(const QModelIndex& index, int role = Qt::DisplayRole) const override;
    QVariant headerData(int section, Qt::Orientation orientation, int role = Qt::DisplayRole) const override;
    Qt::ItemFlags flags(const QModelIndex& index) const override;

private:
    TDataSet* dataSet_ = nullptr;
    int rows_ = 0;
    int columns_ = 0;
};

} // namespace tk
