#include "lookup/store/PrefixIndex.h"

#include <unicode/uchar.h>
#include <unicode/ustring.h>

#include <algorithm>
#include <numeric>

namespace lookup::detail {

std::u16string foldCase(QStringView text) {
    std::u16string out(std::size_t(text.size()) * 3 + 1, u'\0');
    UErrorCode status = U_ZERO_ERROR;
    const int32_t n = u_strFoldCase(reinterpret_cast<UChar*>(out.data()), int32_t(out.size()),
                                    reinterpret_cast<const UChar*>(text.utf16()), int32_t(text.size()),
                                    U_FOLD_CASE_DEFAULT, &status);
    if (U_FAILURE(status)) // cannot happen with three units per unit; compare unfolded then
        return std::u16string(reinterpret_cast<const char16_t*>(text.utf16()), std::size_t(text.size()));
    out.resize(std::size_t(n));
    return out;
}

void PrefixIndex::clear() {
    folded_.clear();
    offsets_.clear();
    byKey_.clear();
    tree_.clear();
    size_ = 0;
}

std::u16string_view PrefixIndex::key(int row) const {
    return {folded_.data() + offsets_[row], offsets_[row + 1] - offsets_[row]};
}

void PrefixIndex::build(const std::vector<QString>& headwords) {
    clear();
    size_ = int(headwords.size());
    offsets_.reserve(headwords.size() + 1);
    offsets_.push_back(0);
    for (const QString& h : headwords) {
        const std::u16string f = foldCase(h);
        folded_.insert(folded_.end(), f.begin(), f.end());
        offsets_.push_back(std::uint32_t(folded_.size()));
    }
    byKey_.resize(headwords.size());
    std::iota(byKey_.begin(), byKey_.end(), 0);
    std::stable_sort(byKey_.begin(), byKey_.end(), [this](int a, int b) { return key(a) < key(b); });
    tree_.assign(std::size_t(2 * size_), 0);
    for (int i = 0; i < size_; ++i)
        tree_[std::size_t(size_ + i)] = byKey_[std::size_t(i)];
    for (int i = size_ - 1; i > 0; --i)
        tree_[std::size_t(i)] = std::min(tree_[std::size_t(2 * i)], tree_[std::size_t(2 * i + 1)]);
}

int PrefixIndex::first(QStringView text) const {
    if (size_ == 0)
        return -1;
    const std::u16string prefix = foldCase(text);
    const std::u16string_view p(prefix);
    const auto lo = std::lower_bound(byKey_.begin(), byKey_.end(), p,
                                     [this](int row, std::u16string_view v) { return key(row) < v; });
    const auto hi = std::partition_point(lo, byKey_.end(), [this, p](int row) { return key(row).starts_with(p); });
    int l = int(lo - byKey_.begin()) + size_, h = int(hi - byKey_.begin()) + size_;
    if (l >= h)
        return -1;
    int best = size_;
    for (; l < h; l /= 2, h /= 2) {
        if (l & 1)
            best = std::min(best, tree_[std::size_t(l++)]);
        if (h & 1)
            best = std::min(best, tree_[std::size_t(--h)]);
    }
    return best;
}

std::size_t PrefixIndex::memoryBytes() const {
    return folded_.capacity() * sizeof(char16_t) + offsets_.capacity() * sizeof(std::uint32_t) +
           byKey_.capacity() * sizeof(int) + tree_.capacity() * sizeof(int);
}

} // namespace lookup::detail
