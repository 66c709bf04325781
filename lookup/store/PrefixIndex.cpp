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

void PrefixIndex::clear() {
    plain_.clear();
    other_.clear();
    codedHeads_.clear();
    unitHeads_.clear();
    folded_.clear();
    offsets_.clear();
    byKey_.clear();
    tree_.clear();
    size_ = 0;
}

std::u16string_view PrefixIndex::key(int row) const {
    return {folded_.data() + offsets_[row], offsets_[row + 1] - offsets_[row]};
}

void PrefixIndex::build(const Headwords& headwords) {
    start(headwords.size(), headwords.text.size());
    for (std::size_t r = 0; r < headwords.size(); ++r)
        append(headwords.at(r));
    finish();
}

void PrefixIndex::start(std::size_t rows, std::size_t units) {
    clear();
    folded_.reserve(units + units / 8);
    offsets_.reserve(rows + 1);
    offsets_.push_back(0);
    plain_.reserve(rows);
    codedHeads_.reserve(rows);
    unitHeads_.reserve(rows);
    allSimple_ = true;
}

void PrefixIndex::append(QStringView h) {
    const std::size_t at = folded_.size();
    folded_.resize(at + std::size_t(h.size()));
    char16_t* out = folded_.data() + at;
    bool letters = true, simple = true;
    std::uint64_t coded = 0, units = 0; // the start packed both ways (see finish)
    const char16_t* in = h.utf16();
    for (qsizetype i = 0, n = h.size(); i < n; ++i) {
        unsigned c = in[i];
        if (c - 0x0410u < 0x20u)
            c += 0x20;
        else if (c == 0x0401)
            c = 0x0451;
        unsigned code = c - 0x0430u + 3;
        if (c - 0x0430u >= 0x20u) {
            letters = false;
            code = simpleCode(char16_t(c));
            if (code == 0) {
                simple = false;
                break;
            }
        }
        if (i < 10)
            coded |= std::uint64_t(code) << (58 - 6 * i);
        if (i < 4)
            units |= std::uint64_t(c) << (48 - 16 * i);
        out[i] = char16_t(c);
    }
    if (!simple) {
        folded_.resize(at);
        const std::u16string f = foldCase(h);
        folded_.insert(folded_.end(), f.begin(), f.end());
        units = 0;
        for (std::size_t i = 0; i < 4 && i < f.size(); ++i)
            units |= std::uint64_t(f[i]) << (48 - 16 * i);
        allSimple_ = false;
    }
    offsets_.push_back(std::uint32_t(folded_.size()));
    codedHeads_.push_back(coded);
    unitHeads_.push_back(units);
    (letters ? plain_ : other_).push_back(size_++);
}

void PrefixIndex::finish() {
    // Every row's folded start is packed into one number, which decides most comparisons: ten
    // six-bit codes when every folded headword is Russian letters, hyphens and spaces, else four
    // whole units.
    heads_ = allSimple_ ? std::move(codedHeads_) : std::move(unitHeads_);
    codedHeads_ = {};
    unitHeads_ = {};
    auto less = [this](int a, int b) { return rowLess(a, b); };
    // In dictionary order, headwords of the letters а–я alone already come in the code-unit order
    // of their folded forms (only ё, hyphens and spaces order differently); checked, not assumed.
    if (!std::is_sorted(plain_.begin(), plain_.end(), less))
        sortRows(plain_);
    sortRows(other_);
    byKey_.resize(std::size_t(size_));
    std::merge(plain_.begin(), plain_.end(), other_.begin(), other_.end(), byKey_.begin(), less);
    plain_ = {};
    other_ = {};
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
    const std::u16string_view ka = key(a), kb = key(b);
    return ka != kb ? ka < kb : a < b;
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

} // namespace lookup::detail
