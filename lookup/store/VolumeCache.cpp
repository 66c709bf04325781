#include "VolumeCache.h"

#include "VolumeMemory.h"

#include <algorithm>

namespace lookup::detail {

const Order& OrderSlot::order() const {
    if (!order_)
        order_ = std::make_shared<const VolumeOrder>(orderVolume(*headwords_));
    return order_;
}

std::shared_ptr<const Volume> buildVolume(VolumeRows rows, std::shared_ptr<const OrderSlot> known, bool later) {
    auto v = std::make_shared<Volume>();
    v->rows = std::move(rows);
    const std::size_t n = v->rows.headwords.size();
    if (known && known->order()->order.size() == n) {
        v->order = std::move(known);
        return v;
    }
    if (later && n >= kSortedLaterRows)
        if (std::optional<std::vector<int>> first = firstInOrder(v->rows.headwords, kFirstRowsKnown)) {
            v->order = std::make_shared<const OrderSlot>(v->rows.headwords, std::move(*first));
            return v;
        }
    v->order = std::make_shared<const OrderSlot>(std::make_shared<const VolumeOrder>(orderVolume(v->rows.headwords)));
    return v;
}

void VolumeCache::useFile(const FileIdentity& file) {
    if (file == file_)
        return;
    clear();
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
    const auto known = std::find_if(orders_.begin(), orders_.end(), [&](const auto& o) { return o.first == name; });
    return known == orders_.end() ? nullptr : known->second;
}

void VolumeCache::remember(const QString& name, std::shared_ptr<const Volume> v) {
    const auto named = [&](const auto& known) { return known.first == name; };
    std::erase_if(read_, named);
    std::erase_if(orders_, named);
    orders_.emplace(orders_.begin(), name, v->order);
    read_.emplace(read_.begin(), name, std::move(v));
    std::vector<std::size_t> rows;
    for (const auto& whole : read_)
        rows.push_back(std::size_t(whole.second->size()));
    read_.resize(volumesKept(rows));
}

QStringList VolumeCache::volumes() const {
    QStringList names;
    for (const auto& known : read_)
        names.append(known.first);
    return names;
}

QStringList VolumeCache::orders() const {
    QStringList names;
    for (const auto& known : orders_)
        names.append(known.first);
    return names;
}

} // namespace lookup::detail
