#include "lookup/store/PrefixIndex.h"

#include "lookup/store/KeySort.h"

#include <unicode/uchar.h>
#include <unicode/ustring.h>

#include <algorithm>

namespace lookup::detail {

namespace {

// Code units of a folded text whose every unit is a space, a hyphen or a small Russian letter, as
// six-bit codes in code-unit order; 0 when the unit is something else.
unsigned simpleCode(char16_t c) {
    if (c == u' ')
        return 1;
    if (c == u'-')
        return 2;
    if (c >= 0x0430 && c <= 0x044F)
        return 3 + unsigned(c - 0x0430);
    if (c == 0x0451)
        return 35;
    return 0;
}

// Folds Russian letters, hyphen and space by table (capitals А–Я and Ё to their small letters,
// exactly as the Unicode case folding does); false when the text has any other character.
bool foldSimple(QStringView text, std::u16string& out) {
    out.resize(std::size_t(text.size()));
    for (qsizetype i = 0; i < text.size(); ++i) {
        char16_t c = text[i].unicode();
        if (c >= 0x0410 && c <= 0x042F)
            c = char16_t(c + 0x20);
        else if (c == 0x0401)
            c = 0x0451;
        else if (!simpleCode(c))
            return false;
        out[std::size_t(i)] = c;
    }
    return true;
}

} // namespace

std::u16string foldCase(QStringView text) {
    std::u16string out;
    if (foldSimple(text, out))
        return out;
    out.assign(std::size_t(text.size()) * 3 + 1, u'\0');
    UErrorCode status = U_ZERO_ERROR;
    const int32_t n =
        u_strFoldCase(reinterpret_cast<UChar*>(out.data()), int32_t(out.size()),
                      reinterpret_cast<const UChar*>(text.utf16()), int32_t(text.size()), U_FOLD_CASE_DEFAULT, &status);
    if (U_FAILURE(status)) // cannot happen with three units per unit; compare unfolded then
        return std::u16string(reinterpret_cast<const char16_t*>(text.utf16()), std::size_t(text.size()));
    out.resize(std::size_t(n));
    return out;
}

namespace {

// The case folding of a space, a hyphen or a Russian letter (А–Я and Ё to small letters).
inline char16_t foldUnit(char16_t c) {
    return c - 0x0410u < 0x20u ? char16_t(c + 0x20) : c == 0x0401 ? char16_t(0x0451) : c;
}

} // namespace

inline char16_t PrefixIndex::Key::operator[](std::size_t i) const {
    return foldOnRead ? foldUnit(units[i]) : units[i];
}

PrefixIndex::Key PrefixIndex::key(int position) const {
    if (foldOnRead_) {
        const std::size_t row = std::size_t((*order_)[std::size_t(position)]);
        const std::uint32_t from = words_->begin(row);
        return {words_->text.data() + from, words_->ends[row] - from, true};
    }
    const std::uint32_t from = offsets_[std::size_t(position)];
    return {folded_.data() + from, offsets_[std::size_t(position) + 1] - from, false};
}

namespace {

// Compares the first `n` units of `a` (folded by table when `fold`) with those of `b` (likewise).
template <bool FoldA, bool FoldB> int compareUnits(const char16_t* a, const char16_t* b, std::size_t n) {
    for (std::size_t i = 0; i < n; ++i) {
        const char16_t x = FoldA ? foldUnit(a[i]) : a[i], y = FoldB ? foldUnit(b[i]) : b[i];
        if (x != y)
            return x < y ? -1 : 1;
    }
    return 0;
}

int compareUnits(const char16_t* a, bool foldA, const char16_t* b, bool foldB, std::size_t n) {
    if (foldA)
        return foldB ? compareUnits<true, true>(a, b, n) : compareUnits<true, false>(a, b, n);
    return foldB ? compareUnits<false, true>(a, b, n) : compareUnits<false, false>(a, b, n);
}

} // namespace

int PrefixIndex::compare(const Key& a, const Key& b) {
    if (const int c = compareUnits(a.units, a.foldOnRead, b.units, b.foldOnRead, std::min(a.size, b.size)))
        return c;
    return a.size < b.size ? -1 : a.size > b.size ? 1 : 0;
}

int PrefixIndex::comparePrefix(const Key& a, std::u16string_view prefix) {
    if (const int c = compareUnits(a.units, a.foldOnRead, prefix.data(), false, std::min(a.size, prefix.size())))
        return c;
    return a.size < prefix.size() ? -1 : 0;
}

void PrefixIndex::clear() {
    words_ = nullptr;
    order_ = nullptr;
    identity_.clear();
    folded_.clear();
    offsets_.clear();
    byKey_.clear();
    tree_.clear();
    heads_.clear();
    size_ = 0;
}

void PrefixIndex::build(const Headwords& headwords) {
    std::vector<int> identity(headwords.size());
    for (std::size_t i = 0; i < identity.size(); ++i)
        identity[i] = int(i);
    build(headwords, identity);
    identity_ = std::move(identity); // a vector's buffer stays where it is when moved
    order_ = &identity_;
}

void PrefixIndex::build(const Headwords& headwords, const std::vector<int>& order) {
    clear();
    words_ = &headwords;
    order_ = &order;
    size_ = int(order.size());
    foldOnRead_ = std::all_of(headwords.text.begin(), headwords.text.end(),
                              [](char16_t c) { return simpleCode(foldUnit(c)) != 0; });
    if (!foldOnRead_) {
        folded_.reserve(headwords.text.size() + headwords.text.size() / 8);
        offsets_.reserve(order.size() + 1);
        offsets_.push_back(0);
        for (const int row : order) {
            const std::u16string f = foldCase(headwords.at(std::size_t(row)));
            folded_.insert(folded_.end(), f.begin(), f.end());
            offsets_.push_back(std::uint32_t(folded_.size()));
        }
    }
    // Every position's folded start is packed into one number, which decides most comparisons:
    // ten six-bit codes when every headword is Russian letters, hyphens and spaces, else four units.
    heads_.resize(std::size_t(size_));
    std::vector<int> plain, other; // folded to small letters а–я only; the rest
    plain.reserve(order.size());
    for (int p = 0; p < size_; ++p) {
        const Key k = key(p);
        std::uint64_t head = 0;
        bool letters = true;
        for (std::size_t i = 0; i < k.size; ++i) {
            const char16_t c = k[i];
            letters = letters && c - 0x0430u < 0x20u;
            if (foldOnRead_ && i < 10)
                head |= std::uint64_t(simpleCode(c)) << (58 - 6 * i);
            else if (!foldOnRead_ && i < 4)
                head |= std::uint64_t(c) << (48 - 16 * i);
        }
        heads_[std::size_t(p)] = head;
        (letters ? plain : other).push_back(p);
    }
    auto less = [this](int a, int b) { return rowLess(a, b); };
    // In dictionary order, headwords of the letters а–я alone already come in the code-unit order
    // of their folded forms (only ё, hyphens and spaces order differently); checked, not assumed.
    if (!std::is_sorted(plain.begin(), plain.end(), less))
        sortRows(plain);
    sortRows(other);
    byKey_.resize(std::size_t(size_));
    std::merge(plain.begin(), plain.end(), other.begin(), other.end(), byKey_.begin(), less);
    heads_ = {};
    tree_.assign(std::size_t(2 * size_), 0);
    for (int i = 0; i < size_; ++i)
        tree_[std::size_t(size_ + i)] = byKey_[std::size_t(i)];
    for (int i = size_ - 1; i > 0; --i)
        tree_[std::size_t(i)] = std::min(tree_[std::size_t(2 * i)], tree_[std::size_t(2 * i + 1)]);
}

bool PrefixIndex::rowLess(int a, int b) const {
    const std::uint64_t ha = heads_[std::size_t(a)], hb = heads_[std::size_t(b)];
    if (ha != hb)
        return ha < hb;
    const int c = compare(key(a), key(b));
    return c != 0 ? c < 0 : a < b;
}

void PrefixIndex::sortRows(std::vector<int>& rows) const {
    std::vector<KeyedRow> keyed;
    keyed.reserve(rows.size());
    for (const int r : rows)
        keyed.emplace_back(heads_[std::size_t(r)], r);
    sortByKey(keyed, [this](int a, int b) { return rowLess(a, b); });
    for (std::size_t i = 0; i < rows.size(); ++i)
        rows[i] = keyed[i].second;
}

int PrefixIndex::first(QStringView text) const {
    if (size_ == 0)
        return -1;
    const std::u16string prefix = foldCase(text);
    const std::u16string_view p(prefix);
    const auto lo = std::partition_point(byKey_.begin(), byKey_.end(),
                                         [this, p](int position) { return comparePrefix(key(position), p) < 0; });
    const auto hi = std::partition_point(lo, byKey_.end(),
                                         [this, p](int position) { return comparePrefix(key(position), p) == 0; });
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

} // namespace lookup::detail
