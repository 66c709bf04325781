#pragma once
// The volumes a data set has read, for later opens (internal to the store): the open (or last open)
// volume first, then the ones open before it, most recent first, kept whole as far as
// VolumeMemory.h allows, and the order of every volume read (so that a volume read again is not
// sorted again). Everything in it belongs to one state of the file (its identity): a file of another
// identity empties it.

#include "Collation.h"
#include "PageSource.h"
#include "PrefixIndex.h"
#include "TableReader.h"

#include <QString>
#include <QStringList>
#include <QStringView>

#include <memory>
#include <utility>
#include <vector>

namespace lookup::detail {

using Order = std::shared_ptr<const VolumeOrder>;

// One volume as read: its rows in file order, their dictionary order, and the prefix index, which
// is built by the first prefix search (opening the volume and showing its first row do not need
// it). Rows and order are immutable once built, so the data set and the cache share the volume, and
// the cache of orders its order; like the data set, it is used from one thread.
struct Volume {
    VolumeRows rows;
    Order order; // dictionary position -> row in file order

    int size() const { return int(order->order.size()); }
    int firstWithPrefix(QStringView text) const {
        if (!indexed) {
            index.build(rows.headwords, *order);
            indexed = true;
        }
        return index.first(text);
    }

    QStringView headword(int position) const {
        return rows.headwords.at(std::size_t(order->order[std::size_t(position)]));
    }
    RowLocation location(int position) const {
        return rows.locations[std::size_t(order->order[std::size_t(position)])];
    }

private:
    mutable PrefixIndex index;
    mutable bool indexed = false;
};

// The volume of `rows`, in the order `known` when it is the order of these rows (the volume read
// again from the file in the state it was read in before), else in the order worked out now.
std::shared_ptr<const Volume> buildVolume(VolumeRows rows, Order known);

class VolumeCache {
public:
    // Makes `file` the state the cache holds volumes of: a file of another identity than the one
    // before empties it.
    void useFile(const FileIdentity& file);
    // Empties it (and forgets the file's identity).
    void clear();

    // The volume `name` when it is kept whole; nullptr otherwise.
    std::shared_ptr<const Volume> volume(const QString& name) const;
    // The order of volume `name` when it is kept; nullptr otherwise.
    Order order(const QString& name) const;
    // Makes `v` the volume `name`, the most recent; drops what no longer fits.
    void remember(const QString& name, std::shared_ptr<const Volume> v);

    // The names of the volumes kept whole and of the orders kept, most recent first.
    QStringList volumes() const;
    QStringList orders() const;

private:
    std::vector<std::pair<QString, std::shared_ptr<const Volume>>> read_;
    std::vector<std::pair<QString, Order>> orders_;
    FileIdentity file_;
};

} // namespace lookup::detail
