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

#include <cstdint>
#include <memory>
#include <utility>
#include <vector>

namespace lookup::detail {

using Order = std::shared_ptr<const VolumeOrder>;

// The order of one volume, worked out now or later: a large volume opened at the window's start
// knows its first rows (enough for the first frame) at once, and the rest of its order is worked
// out when something first needs more than those rows (a later row, a search such as the first
// keystroke's, the volume closed). So the window shows without waiting for the sort, and nobody
// ever sees part of the order. Used from one thread.
class OrderSlot {
public:
    explicit OrderSlot(Order known) : order_(std::move(known)) {}
    // The order of `headwords`, to be worked out later; `first` are the rows of the first
    // headwords in order. `headwords` must stay as they are until the order is known (complete()).
    OrderSlot(const Headwords& headwords, std::vector<int> first) : headwords_(&headwords), first_(std::move(first)) {}

    // The whole order (worked out now when it is not known yet).
    const Order& order() const;
    // The row at dictionary position `position`.
    int row(int position) const {
        if (!order_ && std::size_t(position) < first_.size())
            return first_[std::size_t(position)];
        return order()->order[std::size_t(position)];
    }

private:
    mutable Order order_;
    const Headwords* headwords_ = nullptr;
    std::vector<int> first_;
};

// Volumes of at least this many rows opened at the window's start are sorted later when their order
// is not known, the first kFirstRowsKnown rows found at once.
inline constexpr std::size_t kSortedLaterRows = 8192;
inline constexpr std::size_t kFirstRowsKnown = 64;

// One volume as read: its rows in file order, their dictionary order, and the prefix index, which
// is built by the first prefix search (opening the volume and showing its first row do not need
// it). Rows and order are immutable once built, so the data set and the cache share the volume, and
// the cache of orders its order; like the data set, it is used from one thread.
struct Volume {
    VolumeRows rows;
    std::shared_ptr<const OrderSlot> order; // dictionary position -> row in file order

    ~Volume() {
        // An order still worked out from these rows is worked out now when someone else (the cache
        // of orders) keeps it; kept by nobody (the cache emptied, the program ending), it is dropped.
        if (order && order.use_count() > 1)
            order->order();
    }
    int size() const { return int(rows.headwords.size()); }
    int firstWithPrefix(QStringView text) const {
        if (!indexed) {
            index.build(rows.headwords, *order->order());
            indexed = true;
        }
        return index.first(text);
    }

    QStringView headword(int position) const { return rows.headwords.at(std::size_t(order->row(position))); }
    RowLocation location(int position) const { return rows.locations[std::size_t(order->row(position))]; }

private:
    mutable PrefixIndex index;
    mutable bool indexed = false;
};

// The volume of `rows`, in the order `known` when it is the order of these rows (the volume read
// again from the file in the state it was read in before), else in the order worked out now (with
// `later`, later for a large volume of plain headwords: see OrderSlot).
std::shared_ptr<const Volume> buildVolume(VolumeRows rows, std::shared_ptr<const OrderSlot> known, bool later = false);

// The order of a volume no longer kept whole, packed: each row in as few bits as the volume's row
// count needs (16 to 18 bits for most volumes instead of 32), nothing at all for a volume whose
// rows are in dictionary order already (as the tools write them). Unpacked when the volume is read
// again.
class PackedOrder {
public:
    explicit PackedOrder(const VolumeOrder& order);
    VolumeOrder unpack() const;
    // The bytes it holds.
    std::size_t bytes() const { return words_.capacity() * sizeof(std::uint64_t); }

private:
    std::vector<std::uint64_t> words_;
    std::size_t size_ = 0;
    int width_ = 0; // bits a row; 0: every row at its own position
    bool plain_ = false;
};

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
    std::shared_ptr<const OrderSlot> order(const QString& name) const;
    // Makes `v` the volume `name`, the most recent; drops what no longer fits.
    void remember(const QString& name, std::shared_ptr<const Volume> v);
    // Before a volume that is not kept is read: drops the volumes that would not be kept beside any
    // volume (VolumeMemory.h), so that the one read last and the one being read are not both in
    // memory.
    void makeRoom();

    // The names of the volumes kept whole and of the orders kept, most recent first.
    QStringList volumes() const;
    QStringList orders() const;

private:
    void packDropped();
    // The order of a volume: shared with the volume while it is kept whole, packed once it is not.
    struct KeptOrder {
        QString name;
        std::shared_ptr<const OrderSlot> slot;
        std::shared_ptr<const PackedOrder> packed;
    };
    std::vector<std::pair<QString, std::shared_ptr<const Volume>>> read_;
    std::vector<KeptOrder> orders_;
    FileIdentity file_;
};

} // namespace lookup::detail
