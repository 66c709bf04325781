#include "PrefixIndex.h"

#include "KeySort.h"

#include <unicode/uchar.h>
#include <unicode/ustring.h>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

#include <algorithm>
#include <bit>

namespace lookup::detail {

namespace {

// Folded units of plain headwords as six-bit codes in code-unit order: the space, the hyphen and
// а–я, ё have codes of their own, the units between them share one; a packed start ends after a
// shared code, so that starts still order as the units do. A shared code comes with kSharedCode added.
constexpr unsigned kSharedCode = 64;
unsigned foldedCode(char16_t c) {
    if (isSmallLetterNotYo(c))
        return 6 + unsigned(c - kSmallA);
    switch (c) {
    case u' ':
        return 2;
    case u'-':
        return 4;
    case kSmallYo:
        return 39;
    default:
        return kSharedCode | (c < u' ' ? 1 : c < u'-' ? 3 : c < kSmallA ? 5 : c < kSmallYo ? 38 : 40);
    }
}

// Compares the first `n` units of `a` with those of `b`, each folded as it is read when marked so.
template <bool FoldA, bool FoldB> int compareUnits(const char16_t* a, const char16_t* b, std::size_t n) {
    for (std::size_t i = 0; i < n; ++i) {
        const char16_t x = FoldA ? foldPlain(a[i]) : a[i], y = FoldB ? foldPlain(b[i]) : b[i];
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

// Compares the letters of a plain headword with `letters` (а–я only) as the dictionary order
// does, up to as many letters as the text has: 0 when the headword's letters begin with them.
int compareLetters(QStringView headword, std::u16string_view letters) {
    std::size_t k = 0;
    for (const QChar unit : headword) {
        if (k == letters.size())
            return 0;
        const int w = orderWeight(unit.unicode());
        if (w == 0)
            continue;
        const int want = orderWeight(letters[k]);
        if (w != want)
            return w < want ? -1 : 1;
        ++k;
    }
    return k == letters.size() ? 0 : -1;
}

// Whether a plain headword's first units, stress marks left out and folded as read, are `folded`.
bool beginsWithUnmarked(QStringView headword, std::u16string_view folded) {
    std::size_t k = 0;
    for (const QChar unit : headword) {
        if (k == folded.size())
            return true;
        if (isStressMark(unit.unicode()))
            continue;
        if (foldPlain(unit.unicode()) != folded[k])
            return false;
        ++k;
    }
    return k == folded.size();
}

// How many letters А–Я or а–я other than Ё and ё a headword starts with, stress marks between them
// not counted (at most 255: longer runs count as 255). `readable`: how many units from the
// headword's start may be read (the units past it belong to the next headwords and count for
// nothing), so that eight are compared at once.
std::uint8_t letterRun(QStringView headword, std::size_t readable) {
    const char16_t* const units = headword.utf16();
    const std::size_t size = std::size_t(headword.size());
    std::size_t at = 0;
#if defined(__SSE2__)
    for (; at + 8 <= readable && at < size; at += 8) {
        const __m128i w = _mm_loadu_si128(reinterpret_cast<const __m128i*>(units + at));
        const __m128i offset = _mm_and_si128(_mm_sub_epi16(w, _mm_set1_epi16(0x0410)), _mm_set1_epi16(-64));
        const unsigned letters = unsigned(_mm_movemask_epi8(_mm_cmpeq_epi16(offset, _mm_setzero_si128())));
        if (letters != 0xFFFF) {
            at += std::size_t(std::countr_one(letters)) / 2;
            break;
        }
    }
#endif
    std::size_t letters = std::min(at, size);
    for (at = letters; at < size; ++at) {
        if (isLetterNotYo(units[at]))
            ++letters;
        else if (!isStressMark(units[at]))
            break;
    }
    return std::uint8_t(std::min<std::size_t>(letters, 255));
}

// `text` as the prefix search compares it: folded, without stress marks.
std::u16string searchForm(QStringView text) {
    std::u16string folded = foldCase(text);
    std::erase_if(folded, isStressMark);
    return folded;
}

} // namespace

std::u16string foldCase(QStringView text) {
    std::u16string out(std::size_t(text.size()), u'\0');
    if (isPlain(text)) {
        std::transform(text.utf16(), text.utf16() + text.size(), out.begin(), foldPlain);
        return out;
    }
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

FoldedIndex::Key FoldedIndex::key(int item) const {
    if (foldOnRead_) {
        const std::size_t row = std::size_t((*order_)[std::size_t(positions_[std::size_t(item)])]);
        const std::uint32_t from = words_->begin(row);
        return {words_->text.data() + from, words_->ends[row] - from, true};
    }
    const std::uint32_t from = offsets_[std::size_t(item)];
    return {folded_.data() + from, offsets_[std::size_t(item) + 1] - from, false};
}

void FoldedIndex::build(const Headwords& headwords, const std::vector<int>& order, std::vector<int> positions,
                        bool plain) {
    words_ = &headwords;
    order_ = &order;
    foldOnRead_ = plain;
    positions_ = std::move(positions);
    const std::size_t n = positions_.size();
    folded_.clear();
    offsets_.clear();
    if (!plain) {
        offsets_.reserve(n + 1);
        offsets_.push_back(0);
        for (const int p : positions_) {
            const std::u16string f = searchForm(headwords.at(std::size_t(order[std::size_t(p)])));
            folded_.insert(folded_.end(), f.begin(), f.end());
            offsets_.push_back(std::uint32_t(folded_.size()));
        }
    }
    // Every item's folded start is packed into one number, which decides most comparisons: ten
    // six-bit codes when the headwords are plain, else four units.
    std::vector<std::uint64_t> heads(n);
    for (std::size_t i = 0; i < n; ++i) {
        const Key k = key(int(i));
        std::uint64_t head = 0;
        for (std::size_t u = 0; u < k.size && u < (plain ? 10 : 4); ++u) {
            if (!plain) {
                head |= std::uint64_t(k.units[u]) << (48 - 16 * u);
                continue;
            }
            const unsigned code = foldedCode(foldPlain(k.units[u]));
            head |= std::uint64_t(code & ~kSharedCode) << (58 - 6 * u);
            if (code & kSharedCode)
                break;
        }
        heads[i] = head;
    }
    sortRows(heads.data(), nullptr, nullptr, n, byKey_, [this](int a, int b) {
        const Key ka = key(a), kb = key(b);
        if (const int c = compareUnits(ka.units, ka.foldOnRead, kb.units, kb.foldOnRead, std::min(ka.size, kb.size)))
            return c;
        return ka.size < kb.size ? -1 : ka.size > kb.size ? 1 : 0;
    });
    tree_.assign(2 * n, 0);
    for (std::size_t i = 0; i < n; ++i)
        tree_[n + i] = positions_[std::size_t(byKey_[i])];
    for (std::size_t i = n - 1; i > 0 && n > 0; --i)
        tree_[i] = std::min(tree_[2 * i], tree_[2 * i + 1]);
}

int FoldedIndex::first(std::u16string_view folded) const {
    const auto beforePrefix = [&](int item) {
        const Key k = key(item);
        if (const int c = compareUnits(k.units, k.foldOnRead, folded.data(), false, std::min(k.size, folded.size())))
            return c;
        return k.size < folded.size() ? -1 : 0; // 0: begins with the prefix
    };
    const auto lo = std::partition_point(byKey_.begin(), byKey_.end(), [&](int i) { return beforePrefix(i) < 0; });
    const auto hi = std::partition_point(lo, byKey_.end(), [&](int i) { return beforePrefix(i) == 0; });
    const int size = int(byKey_.size());
    int l = int(lo - byKey_.begin()) + size, h = int(hi - byKey_.begin()) + size;
    if (l >= h)
        return -1;
    int best = tree_[std::size_t(l)];
    for (; l < h; l /= 2, h /= 2) {
        if (l & 1)
            best = std::min(best, tree_[std::size_t(l++)]);
        if (h & 1)
            best = std::min(best, tree_[std::size_t(--h)]);
    }
    return best;
}

void PrefixIndex::clear() {
    words_ = nullptr;
    order_ = nullptr;
    size_ = 0;
    leaves_ = 0;
    runTree_ = {};
    marked_ = {};
    markedBuilt_ = false;
    all_ = {};
}

void PrefixIndex::build(const Headwords& headwords, const VolumeOrder& order) {
    clear();
    words_ = &headwords;
    order_ = &order;
    size_ = int(order.order.size());
    if (!order.plain) {
        std::vector<int> positions(order.order.size());
        for (std::size_t p = 0; p < positions.size(); ++p)
            positions[p] = int(p);
        all_.build(headwords, order.order, std::move(positions), false);
        return;
    }
    leaves_ = 1;
    while (leaves_ < size_)
        leaves_ *= 2;
    runTree_.assign(std::size_t(2 * leaves_), 0);
    const std::size_t rows = std::size_t(size_);
    std::vector<std::uint8_t> runs(rows); // by row: the headwords are read in memory order
    for (std::size_t row = 0; row < runs.size(); ++row)
        runs[row] = letterRun(headwords.at(row), headwords.text.size() - headwords.begin(row));
    for (int p = 0; p < size_; ++p)
        runTree_[std::size_t(leaves_ + p)] = runs[std::size_t(order.order[std::size_t(p)])];
    for (int i = leaves_ - 1; i > 0; --i)
        runTree_[std::size_t(i)] = std::max(runTree_[std::size_t(2 * i)], runTree_[std::size_t(2 * i + 1)]);
}

int PrefixIndex::firstLetterRun(int from, std::size_t atLeast) const {
    if (from >= size_)
        return -1;
    const std::uint8_t k = std::uint8_t(std::min<std::size_t>(atLeast, 255));
    std::size_t i = std::size_t(leaves_ + from);
    while (runTree_[i] < k) { // on to the next subtree to the right
        while (i & 1)
            i >>= 1;
        if (i == 0)
            return -1;
        ++i;
    }
    while (i < std::size_t(leaves_))
        i = runTree_[2 * i] >= k ? 2 * i : 2 * i + 1;
    return int(i) - leaves_;
}

int PrefixIndex::firstPlain(std::u16string_view folded) const {
    if (folded.empty())
        return 0;
    bool letters = true;
    for (const char16_t c : folded) {
        if (orderWeight(c) < 0 || foldPlain(c) != c)
            return -1; // folded plain headwords have no other unit
        letters = letters && isSmallLetterNotYo(c);
    }
    if (!letters) { // only a headword with ё, a hyphen or a space can match
        if (!markedBuilt_) {
            std::vector<int> marked;
            bool stressed = false; // then folded copies without the marks, else units folded as read
            for (int p = 0; p < size_; ++p) {
                const std::size_t row = std::size_t(order_->order[std::size_t(p)]);
                if (runTree_[std::size_t(leaves_ + p)] < words_->ends[row] - words_->begin(row)) {
                    marked.push_back(p);
                    stressed = stressed || hasStressMark(words_->at(row));
                }
            }
            marked_.build(*words_, order_->order, std::move(marked), !stressed);
            markedBuilt_ = true;
        }
        return marked_.first(folded);
    }
    const auto headword = [this](int p) { return words_->at(std::size_t(order_->order[std::size_t(p)])); };
    int lo = 0, hi = size_; // the range of positions whose letters begin with the text's
    for (int count = hi - lo; count > 0;) {
        const int half = count / 2;
        if (compareLetters(headword(lo + half), folded) < 0) {
            lo += half + 1;
            count -= half + 1;
        } else {
            count = half;
        }
    }
    int start = lo;
    for (int count = hi - lo; count > 0;) {
        const int half = count / 2;
        if (compareLetters(headword(start + half), folded) == 0) {
            start += half + 1;
            count -= half + 1;
        } else {
            count = half;
        }
    }
    hi = start;
    for (int p = firstLetterRun(lo, folded.size()); p >= 0 && p < hi; p = firstLetterRun(p + 1, folded.size())) {
        if (beginsWithUnmarked(headword(p), folded))
            return p;
    }
    return -1;
}

int PrefixIndex::first(QStringView text) const {
    if (size_ == 0)
        return -1;
    const std::u16string folded = searchForm(text);
    return order_->plain ? firstPlain(folded) : all_.first(folded);
}

} // namespace lookup::detail
