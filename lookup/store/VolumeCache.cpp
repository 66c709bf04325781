/*
 * Builds volumes from rows and their sort order, and keeps recently read volumes and orders so
 * that reopening one costs less. buildVolume reuses an order it is given, or sorts now, or wraps
 * the rows in an OrderSlot that sorts on demand. remember puts a volume and its order at the front
 * of two lists, trims the whole volumes, and packDropped turns the orders left without a volume
 * into a PackedOrder, which order() unpacks on request.
 */
#include "VolumeCache.h"

#include "VolumeMemory.h"

#include <algorithm>
#include <bit>
#include <numeric>

namespace lookup::detail {

// Sorts at most once: the result stays in order_, and headwords_ is not read again afterwards.
const Order& OrderSlot::order() const {
    if (!order_)
        order_ = std::make_shared<const VolumeOrder>(orderVolume(*headwords_));
    return order_;
}

std::shared_ptr<const Volume> buildVolume(VolumeRows rows, std::shared_ptr<const OrderSlot> known, bool later) {
    auto v = std::make_shared<Volume>();
    v->rows = std::move(rows);
    const std::size_t n = v->rows.headwords.size();
    // Only the row count is compared, so the caller must pass an order taken from the same state
    // of the file. Asking for the size completes an order still pending.
    if (known && known->order()->order.size() == n) {
        v->order = std::move(known);
        return v;
    }
    if (later && n >= kSortedLaterRows)
        if (std::optional<std::vector<int>> first = firstInOrder(v->rows.headwords, kFirstRowsKnown)) {
            // The slot points at the headwords inside v, so the rows have to be moved into v
            // before this.
            v->order = std::make_shared<const OrderSlot>(v->rows.headwords, std::move(*first));
            return v;
        }
    v->order = std::make_shared<const OrderSlot>(std::make_shared<const VolumeOrder>(orderVolume(v->rows.headwords)));
    return v;
}

PackedOrder::PackedOrder(const VolumeOrder& order) : size_(order.order.size()), plain_(order.plain) {
    bool identity = true;
    for (std::size_t i = 0; i < size_ && identity; ++i)
        identity = order.order[i] == int(i);
    if (identity)
        return;
    // Sizes 0 and 1 count as identity and have returned already, so size_ - 1 is at least 1. For
    // 40000 rows the largest is 39999, which takes 16 bits.
    width_ = int(std::bit_width(size_ - 1));
    words_.assign((size_ * std::size_t(width_) + 63) / 64, 0);
    for (std::size_t i = 0; i < size_; ++i) {
        const std::size_t bit = i * std::size_t(width_), word = bit / 64, shift = bit % 64;
        const auto row = std::uint64_t(order.order[i]);
        words_[word] |= row << shift;
        // A row can straddle two words: with width 17, row 3 starts at bit 51, leaving 13 bits
        // here and 4 in the next word.
        if (shift + std::size_t(width_) > 64)
            words_[word + 1] |= row >> (64 - shift);
    }
}

VolumeOrder PackedOrder::unpack() const {
    VolumeOrder order;
    order.plain = plain_;
    order.order.resize(size_);
    if (width_ == 0) {
        std::iota(order.order.begin(), order.order.end(), 0);
        return order;
    }
    const std::uint64_t mask = (std::uint64_t(1) << width_) - 1;
    for (std::size_t i = 0; i < size_; ++i) {
        const std::size_t bit = i * std::size_t(width_), word = bit / 64, shift = bit % 64;
        std::uint64_t row = words_[word] >> shift;
        if (shift + std::size_t(width_) > 64)
            row |= words_[word + 1] << (64 - shift);
        // The mask removes the bits of the rows packed after this one.
        order.order[i] = int(row & mask);
    }
    return order;
}

void VolumeCache::useFile(const FileIdentity& file) {
    if (file == file_)
        return;
    clear();
    // Set after clear(), which resets the identity.
    file_ = file;
}

void VolumeCache::clear() {
    read_.clear();
    orders_.clear();
    file_ = {};
}

std::shared_ptr<const Volume> VolumeCache::volume(const QString& name) const {
    const auto known = std::find_if(read_.begin(), read_.end(), [&](const auto& v) { return v.first == name; });
    return known == read_.end() ? nullptr : known->second;
}

std::shared_ptr<const OrderSlot> VolumeCache::order(const QString& name) const {
    const auto known = std::find_if(orders_.begin(), orders_.end(), [&](const auto& o) { return o.name == name; });
    if (known == orders_.end())
        return nullptr;
    if (known->slot)
        return known->slot;
    // Unpacked afresh on each call; the cache keeps only the packed form.
    return std::make_shared<const OrderSlot>(std::make_shared<const VolumeOrder>(known->packed->unpack()));
}

void VolumeCache::remember(const QString& name, std::shared_ptr<const Volume> v) {
    std::erase_if(read_, [&](const auto& known) { return known.first == name; });
    std::erase_if(orders_, [&](const KeptOrder& known) { return known.name == name; });
    // Copies v->order before v is moved from below.
    orders_.insert(orders_.begin(), KeptOrder{name, v->order, nullptr});
    read_.emplace(read_.begin(), name, std::move(v));
    std::vector<std::size_t> rows;
    for (const auto& whole : read_)
        rows.push_back(std::size_t(whole.second->size()));
    read_.resize(volumesKept(rows));
    packDropped();
}

void VolumeCache::makeRoom() {
    std::erase_if(read_, [](const auto& whole) { return !keptBesideAnother(std::size_t(whole.second->size())); });
    packDropped();
}

void VolumeCache::packDropped() {
    // The orders of the volumes no longer kept whole are packed (an order still to be worked out is
    // worked out first: nothing else keeps its rows).
    for (KeptOrder& kept : orders_)
        if (kept.slot && !volume(kept.name)) {
            // The slot's headwords are still readable if needed: a Volume destroyed while this
            // list shares its slot completes the order first.
            kept.packed = std::make_shared<const PackedOrder>(*kept.slot->order());
            kept.slot.reset();
        }
}

QStringList VolumeCache::volumes() const {
    QStringList names;
    for (const auto& known : read_)
        names.append(known.first);
    return names;
}

// Can name more volumes than volumes() does, since packed orders stay listed.
QStringList VolumeCache::orders() const {
    QStringList names;
    for (const KeptOrder& known : orders_)
        names.append(known.name);
    return names;
}

} // namespace lookup::detail
