#include "Collation.h"

#include "KeySort.h"

#include <unicode/ucol.h>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

#include <algorithm>
#include <bit>
#include <cstdint>
#include <cstring>
#include <memory>
#include <numeric>
#include <tuple>

namespace lookup::detail {
namespace {

// ICU sort keys of many headwords, back to back.
struct Keys {
    std::vector<unsigned char> bytes;
    std::vector<std::uint32_t> offsets{0};

    int compare(int a, int b) const {
        const std::uint32_t la = offsets[a + 1] - offsets[a], lb = offsets[b + 1] - offsets[b];
        const int c = std::memcmp(bytes.data() + offsets[a], bytes.data() + offsets[b], std::min(la, lb));
        return c != 0 ? c : (la < lb ? -1 : la > lb ? 1 : 0);
    }
};

// A plain headword's letters: its units that the order does not skip ("letters" below counts
// digits and symbols too).
bool skipped(char16_t c) {
    return orderWeight(c) == 0;
}

// The first level of ICU's keys for plain headwords: the letters' weights, a word that is a prefix
// of the other first.
int compareWeights(QStringView a, QStringView b) {
    qsizetype i = 0, j = 0;
    for (;;) {
        while (i < a.size() && skipped(a[i].unicode()))
            ++i;
        while (j < b.size() && skipped(b[j].unicode()))
            ++j;
        const bool endA = i == a.size(), endB = j == b.size();
        if (endA || endB)
            return endA == endB ? 0 : endA ? -1 : 1;
        const int pa = orderWeight(a[i].unicode()), pb = orderWeight(b[j].unicode());
        if (pa != pb)
            return pa < pb ? -1 : 1;
        ++i;
        ++j;
    }
}

// The second level, for plain headwords of the same letters: the first letter where one has ё and
// the other е decides, ё is the greater (no other unit of a plain headword differs there).
int compareYo(QStringView a, QStringView b) {
    for (qsizetype i = 0, j = 0;; ++i, ++j) {
        while (i < a.size() && skipped(a[i].unicode()))
            ++i;
        while (j < b.size() && skipped(b[j].unicode()))
            ++j;
        if (i == a.size() || j == b.size())
            return 0; // same letters, so both end together
        const bool ya = isYo(a[i].unicode()), yb = isYo(b[j].unicode());
        if (ya != yb)
            return ya ? 1 : -1;
    }
}

// A letter's weight in six bits of a packed key start: the Russian and Latin letters each their own
// (2 to 59, in the order of the weights), the digits and symbols one for all (1), after which the
// start holds no more letters, so that starts still order as the weights do.
constexpr int kLastSharedWeight = kWeightFirstDigit + 9;
constexpr unsigned kSmallACode = 2;
constexpr unsigned packedCode(int weight) {
    return weight <= kLastSharedWeight ? 1u : unsigned(weight - kWeightSmallA) + kSmallACode;
}

// The sort key's start of a plain headword. `head`: the first 8 letters' packed codes in six bits
// each from the highest bits down (0 marks the end), the low 16 bits clear. `next`: letters 9 to 18
// the same way in bits 4 to 63. `flags`: whether the numbers leave something undecided (any unit
// but а–я: ё, a capital, a skipped unit, a digit, a Latin letter, a symbol; or a start that does not
// hold every letter's weight), whether that start holds not every letter's weight (more than 18
// letters, or a digit or symbol, after which the start ends), and whether it has ё. Two headwords
// whose `head` and `next` are equal and that leave nothing undecided are the same text.
struct PlainKey {
    std::uint64_t head = 0, next = 0;
    std::uint8_t flags = 0;
};
constexpr std::uint8_t kUndecided = 1, kPartial = 2, kWithYo = 4;

// The key of a headword of the small letters а–я alone, taken eight units at a time from `units`,
// of which at least kSmallLettersReadable can be read (the units past the headword belong to the
// next ones and count for nothing); false when the headword has another unit, or without SSE2.
constexpr std::size_t kSmallLettersReadable = 24;
#if defined(__SSE2__)
bool smallLettersKey(const char16_t* units, std::size_t size, PlainKey& key) {
    const auto load = [&](std::size_t at) { return _mm_loadu_si128(reinterpret_cast<const __m128i*>(units + at)); };
    const __m128i inside = _mm_set1_epi16(short(std::min<std::size_t>(size, 18)));
    const __m128i firstLane = _mm_setr_epi16(0, 1, 2, 3, 4, 5, 6, 7);
    int other = 0;
    // Units to codes (а–я: 2 to 33), 0 past the end; `other` gets a bit for every other unit.
    const auto codes = [&](std::size_t at) {
        const __m128i w = _mm_sub_epi16(load(at), _mm_set1_epi16(short(kSmallA - kSmallACode)));
        const __m128i in = _mm_cmplt_epi16(_mm_add_epi16(firstLane, _mm_set1_epi16(short(at))), inside);
        const __m128i letter =
            _mm_cmpeq_epi16(_mm_and_si128(_mm_sub_epi16(w, _mm_set1_epi16(short(kSmallACode))), _mm_set1_epi16(-32)),
                            _mm_setzero_si128());
        other |= _mm_movemask_epi8(_mm_andnot_si128(letter, in));
        return _mm_and_si128(w, in);
    };
    // Eight codes of six bits to one number of 48 bits, the first the highest.
    const auto pack = [](__m128i w) {
        const __m128i pairs = _mm_madd_epi16(w, _mm_setr_epi16(64, 1, 64, 1, 64, 1, 64, 1));
        const __m128i quads =
            _mm_madd_epi16(_mm_packs_epi32(pairs, pairs), _mm_setr_epi16(4096, 1, 4096, 1, 0, 0, 0, 0));
        return std::uint64_t(std::uint32_t(_mm_cvtsi128_si32(quads))) << 24 |
               std::uint32_t(_mm_cvtsi128_si32(_mm_srli_si128(quads, 4)));
    };
    const __m128i first = codes(0), second = codes(8), third = codes(16);
    for (std::size_t i = 18; i < size; ++i)
        other |= int(!isSmallLetterNotYo(units[i]));
    if (other)
        return false;
    const std::uint64_t last = std::uint32_t(_mm_cvtsi128_si32(third));
    key.head = pack(first) << 16;
    key.next = (pack(second) << 12 | (last & 63) << 6 | (last >> 16 & 63)) << 4;
    key.flags = std::uint8_t(size > 18 ? kUndecided | kPartial : 0);
    return true;
}
#else
bool smallLettersKey(const char16_t*, std::size_t, PlainKey&) {
    return false;
}
#endif

// The key of any headword; false when it is not plain.
bool plainKey(QStringView s, PlainKey& key) {
    const char16_t *const begin = s.utf16(), *const end = begin + s.size();
    std::uint64_t head = 0, next = 0;
    unsigned flags = 0;
    int packed = 0; // letters in the numbers; -1 once a shared code has ended them
    for (const char16_t* p = begin; p != end; ++p) {
        const char16_t c = *p;
        const int weight = orderWeight(c);
        if (weight < 0)
            return false;
        if (!isSmallLetterNotYo(c))
            flags |= isYo(c) ? kUndecided | kWithYo : kUndecided;
        if (weight == 0 || packed < 0)
            continue;
        const std::uint64_t code = packedCode(weight);
        if (packed < 8)
            head |= code << (58 - 6 * packed);
        else if (packed < 18)
            next |= code << (58 - 6 * (packed - 8));
        if (packed >= 18 || weight <= kLastSharedWeight) {
            flags |= kPartial;
            packed = -1;
        } else {
            ++packed;
        }
    }
    key.head = head;
    key.next = next;
    key.flags = std::uint8_t(flags & kPartial ? flags | kUndecided : flags);
    return true;
}

// Compares two plain headwords in the order orderVolume gives them, before rows: weights, ё, code
// units. Most pairs first differ at a small letter а–я in both, which decides by its unit alone; the
// units are compared eight at a time up to there, and only other pairs as the order compares them.
// Inlined: the neighbour scan of a large volume calls it once a row, and a call costs a fifth of it.
[[gnu::always_inline]] inline int comparePlainUnits(const char16_t* const a, const char16_t* const aEnd,
                                                    const char16_t* const b, const char16_t* const bEnd) {
    const char16_t *pa = a, *pb = b;
#if defined(__SSE2__)
    const auto load = [](const char16_t* p) { return _mm_loadu_si128(reinterpret_cast<const __m128i*>(p)); };
    while (aEnd - pa >= 8 && bEnd - pb >= 8) {
        const unsigned same = unsigned(_mm_movemask_epi8(_mm_cmpeq_epi16(load(pa), load(pb))));
        if (same != 0xFFFF) {
            const int at = std::countr_zero(~same) / 2;
            pa += at;
            pb += at;
            break;
        }
        pa += 8;
        pb += 8;
    }
#endif
    std::tie(pa, pb) = std::mismatch(pa, aEnd, pb, bEnd);
    if (pa == aEnd || pb == bEnd) // the same word, or one the start of the other, so before it
        return pa == aEnd ? (pb == bEnd ? 0 : -1) : 1;
    if (isSmallLetterNotYo(*pa) && isSmallLetterNotYo(*pb))
        return *pa < *pb ? -1 : 1;
    const QStringView ha(a, aEnd - a), hb(b, bEnd - b);
    if (const int c = comparePlain(ha, hb))
        return c;
    return ha.compare(hb);
}

// Whether plain headwords stand in the order orderVolume gives them already (rows that compare
// equal are in order by row), checked on neighbours.
bool inPlainOrder(const Headwords& headwords) {
    const char16_t* const text = headwords.text.data();
    for (std::size_t r = 1; r < headwords.size(); ++r)
        if (comparePlainUnits(text + headwords.begin(r - 1), text + headwords.ends[r - 1], text + headwords.ends[r - 1],
                              text + headwords.ends[r]) > 0)
            return false;
    return true;
}

struct CollatorCloser {
    void operator()(UCollator* c) const { ucol_close(c); }
};

UCollator* collator() {
    thread_local std::unique_ptr<UCollator, CollatorCloser> c = [] {
        UErrorCode status = U_ZERO_ERROR;
        std::unique_ptr<UCollator, CollatorCloser> made(ucol_open("ru", &status));
        if (U_FAILURE(status))
            made.reset();
        if (made) {
            ucol_setAttribute(made.get(), UCOL_STRENGTH, UCOL_SECONDARY, &status);
            ucol_setAttribute(made.get(), UCOL_ALTERNATE_HANDLING, UCOL_SHIFTED, &status);
        }
        return made;
    }();
    return c.get();
}

void appendCollatorKey(QStringView s, std::vector<unsigned char>& out) {
    QString unmarked;
    if (hasStressMark(s)) {
        unmarked = withoutStressMarks(s);
        s = unmarked;
    }
    UCollator* c = collator();
    if (!c) { // no collation data: code-unit order still gives a total order
        for (const QChar ch : s) {
            out.push_back(static_cast<unsigned char>(ch.unicode() >> 8));
            out.push_back(static_cast<unsigned char>(ch.unicode() & 0xFF));
        }
        return;
    }
    const auto* text = reinterpret_cast<const UChar*>(s.utf16());
    const std::size_t at = out.size();
    out.resize(at + 64);
    int32_t need = ucol_getSortKey(c, text, int32_t(s.size()), out.data() + at, 64);
    if (need > 64) {
        out.resize(at + std::size_t(need));
        need = ucol_getSortKey(c, text, int32_t(s.size()), out.data() + at, need);
    }
    out.resize(at + std::size_t(std::max(need - 1, 0))); // without the terminating zero
}

} // namespace

bool isPlain(QStringView headword) {
    const char16_t *p = headword.utf16(), *const end = p + headword.size();
    unsigned other = 0; // no early exit, so that the loop runs over many units at once
#if defined(__SSE2__)
    // Eight units at a time while they are small letters а–я (most units of most volumes).
    for (; end - p >= 8 && other == 0; p += 8) {
        const __m128i w =
            _mm_sub_epi16(_mm_loadu_si128(reinterpret_cast<const __m128i*>(p)), _mm_set1_epi16(short(kSmallA)));
        if (_mm_movemask_epi8(_mm_cmpeq_epi16(_mm_and_si128(w, _mm_set1_epi16(-32)), _mm_setzero_si128())) == 0xFFFF)
            continue;
        for (int i = 0; i < 8; ++i)
            other |= unsigned(orderWeight(p[i]) < 0);
    }
#endif
    for (; p != end; ++p)
        other |= unsigned(orderWeight(*p) < 0);
    return other == 0;
}

VolumeOrder orderVolume(const Headwords& headwords) {
    const std::size_t n = headwords.size();
    // Each row gets the start of its key packed into one number, which a radix sort orders: eight
    // letters' codes for the order without ICU, the first eight bytes of ICU's key otherwise.
    // Rows of equal starts are ordered by comparing them, plain ones first by the next ten letters.
    VolumeOrder result;
    result.plain = isPlain(QStringView(headwords.text.data(), qsizetype(headwords.text.size())));
    // A volume written in this order (as the tools write them) needs no keys.
    if (result.plain && inPlainOrder(headwords)) {
        result.order.resize(n);
        std::iota(result.order.begin(), result.order.end(), 0);
        return result;
    }
    // Kept from one volume to the next on this thread (Scratch). next, flags: plain headwords; a
    // row's flags are set when its key leaves something undecided.
    using Numbers = std::vector<std::uint64_t, UnsetAllocator<std::uint64_t>>;
    using Flags = std::vector<std::uint8_t, UnsetAllocator<std::uint8_t>>;
    thread_local Numbers head, next;
    thread_local Flags flags;
    const Scratch<Numbers> keepHead(head, n);
    if (result.plain) {
        const Scratch<Numbers> keepNext(next, n);
        const Scratch<Flags> keepFlags(flags, n);
        const char16_t* const text = headwords.text.data();
        for (std::size_t i = 0; i < n; ++i) {
            PlainKey key;
            const std::uint32_t from = headwords.begin(i), size = headwords.ends[i] - from;
            if (!(from + kSmallLettersReadable <= headwords.text.size() && smallLettersKey(text + from, size, key)))
                plainKey(headwords.at(i), key); // plain: every unit has its weight
            head[i] = key.head;
            next[i] = key.next;
            flags[i] = key.flags;
        }
        sortRows(head.data(), next.data(), flags.data(), n, result.order, [&](int a, int b) {
            const unsigned either = flags[std::size_t(a)] | flags[std::size_t(b)];
            const QStringView ha = headwords.at(std::size_t(a)), hb = headwords.at(std::size_t(b));
            if (ha.size() == hb.size() && std::equal(ha.utf16(), ha.utf16() + ha.size(), hb.utf16()))
                return 0; // homonyms
            if (either & kPartial)
                if (const int c = compareWeights(ha, hb))
                    return c;
            if (either & kWithYo)
                if (const int c = compareYo(ha, hb))
                    return c;
            return ha.compare(hb);
        });
        return result;
    }
    Keys keys;
    keys.offsets.reserve(n + 1);
    for (std::size_t i = 0; i < n; ++i) {
        const std::size_t at = keys.bytes.size();
        appendCollatorKey(headwords.at(i), keys.bytes);
        keys.offsets.push_back(std::uint32_t(keys.bytes.size()));
        std::uint64_t start = 0;
        for (std::size_t k = 0; k < 8 && at + k < keys.bytes.size(); ++k)
            start |= std::uint64_t(keys.bytes[at + k]) << (56 - 8 * k);
        head[i] = start;
    }
    sortRows(head.data(), nullptr, nullptr, n, result.order, [&](int a, int b) {
        if (const int c = keys.compare(a, b))
            return c;
        return headwords.at(std::size_t(a)).compare(headwords.at(std::size_t(b)));
    });
    return result;
}

std::optional<std::vector<int>> firstInOrder(const Headwords& headwords, std::size_t count) {
    const std::size_t n = headwords.size();
    if (!isPlain(QStringView(headwords.text.data(), qsizetype(headwords.text.size()))))
        return std::nullopt;
    // The order orderVolume gives plain headwords: letters' weights, ё after е, code units, row.
    const auto before = [&](int a, int b) {
        const char16_t* const text = headwords.text.data();
        const int c = comparePlainUnits(text + headwords.begin(std::size_t(a)), text + headwords.ends[std::size_t(a)],
                                        text + headwords.begin(std::size_t(b)), text + headwords.ends[std::size_t(b)]);
        return c != 0 ? c < 0 : a < b;
    };
    // A heap of the first rows met, the last of them on top: a row after that one is passed over.
    std::vector<int> first;
    first.reserve(std::min(count, n) + 1);
    for (std::size_t r = 0; r < n && count > 0; ++r) {
        if (first.size() == count && !before(int(r), first.front()))
            continue;
        first.push_back(int(r));
        std::push_heap(first.begin(), first.end(), before);
        if (first.size() > count) {
            std::pop_heap(first.begin(), first.end(), before);
            first.pop_back();
        }
    }
    std::sort_heap(first.begin(), first.end(), before);
    return first;
}

int compareWithCollator(QStringView a, QStringView b) {
    Keys keys;
    for (const QStringView s : {a, b}) {
        appendCollatorKey(s, keys.bytes);
        keys.offsets.push_back(std::uint32_t(keys.bytes.size()));
    }
    return keys.compare(0, 1);
}

int comparePlain(QStringView a, QStringView b) {
    if (const int primary = compareWeights(a, b))
        return primary;
    return compareYo(a, b);
}

} // namespace lookup::detail

namespace lookup {

std::vector<int> dictionaryOrder(const std::vector<QString>& headwords) {
    detail::Headwords all;
    for (const QString& h : headwords)
        all.append(h);
    return detail::orderVolume(all).order;
}

} // namespace lookup
