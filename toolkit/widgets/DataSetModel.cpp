/*
 * Serves a data set's cell texts and field names to Qt views, with the row and column counts
 * cached so that both are range-checked before the data set is asked. SetDataSet swaps the pointer
 * and goes through Reset, the one place where the counts change.
 */
#include "DataSetModel.h"

#include "DataSet.h"

namespace tk {

DataSetModel::DataSetModel(QObject* parent) : QAbstractTableModel(parent) {}

void DataSetModel::SetDataSet(TDataSet* dataSet) {
    dataSet_ = dataSet;
    Reset();
}

void DataSetModel::Reset() {
    beginResetModel();
    // The counts change only between the begin and end calls, as Qt requires for views to drop old
    // indexes. A null or closed set gives 0 by 0, so no index or section passes the range checks.
    const bool open = dataSet_ && dataSet_->Active();
    rows_ = open ? dataSet_->RecordCount() : 0;
    columns_ = open ? dataSet_->FieldCount() : 0;
    endResetModel();
}

int DataSetModel::rowCount(const QModelIndex& parent) const {
    return parent.isValid() ? 0 : rows_;
}

int DataSetModel::columnCount(const QModelIndex& parent) const {
    return parent.isValid() ? 0 : columns_;
}

QVariant DataSetModel::data(const QModelIndex& index, int role) const {
    if (role != Qt::DisplayRole ||
        !checkIndex(index, CheckIndexOption::IndexIsValid | CheckIndexOption::ParentIsInvalid))
        return {};
    return dataSet_->DisplayText(index.row(), index.column());
}

QVariant DataSetModel::headerData(int section, Qt::Orientation orientation, int role) const {
    if (role != Qt::DisplayRole)
        return {};
    if (orientation == Qt::Horizontal)
        return section >= 0 && section < columns_ ? QVariant(dataSet_->FieldName(section)) : QVariant();
    // Record numbers start at 1: section 0 shows 1.
    return section >= 0 && section < rows_ ? QVariant(section + 1) : QVariant();
}

Qt::ItemFlags DataSetModel::flags(const QModelIndex& index) const {
    return index.isValid() ? Qt::ItemIsEnabled | Qt::ItemIsSelectable | Qt::ItemNeverHasChildren : Qt::NoItemFlags;
}

} // namespace tk
