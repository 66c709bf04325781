#include "DataSet.h"

#include <stdexcept>

namespace tk {

int TDataSet::FieldIndex(const QString& name) const {
    for (int i = 0, n = FieldCount(); i < n; ++i)
        if (FieldName(i).compare(name, Qt::CaseInsensitive) == 0)
            return i;
    return -1;
}

QString TField::AsString() const {
    const int field = dataSet_->FieldIndex(fieldName_);
    if (field < 0)
        throw std::runtime_error("Поле \"" + fieldName_.toStdString() + "\" не найдено.");
    return dataSet_->FieldText(dataSet_->RecNo(), field);
}

void TDataSource::SetDataSet(TDataSet* dataSet) {
    if (dataSet == dataSet_)
        return;
    disconnect(resetLink_);
    disconnect(currentLink_);
    dataSet_ = dataSet;
    if (dataSet_) {
        resetLink_ = connect(dataSet_, &TDataSet::rowsReset, this, &TDataSource::rowsReset);
        currentLink_ = connect(dataSet_, &TDataSet::currentChanged, this, &TDataSource::currentChanged);
    }
    Q_EMIT rowsReset();
}

} // namespace tk
