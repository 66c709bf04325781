#pragma once
// The headwords of one volume of the dictionary file, read without keeping the volume: for a reader
// that keeps them its own way (the offers' index), with no order, no row locations and memory of a
// few pages whatever the volume's size.

#include <QString>
#include <QStringView>

#include <functional>

namespace lookup {

// Hands every headword of volume `volume` of `databaseFile` to `each`, in the order the file holds
// them, from one state of the file: the reading is made again while the file changes under it (at
// once, with no wait for a file that changed before), as a data set's open would. `restart` is
// called before each reading: what `each` was given since the call before comes from a state that
// did not hold still and is to be forgotten. Throws StoreError as TADOTable::Open does.
void ReadVolumeHeadwords(const QString& databaseFile, const QString& volume, const std::function<void()>& restart,
                         const std::function<void(QStringView headword)>& each);

} // namespace lookup
