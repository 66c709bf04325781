#include "Collation.h"

#include "KeySort.h"

#include <unicode/ucol.h>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <memory>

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

// The first level of ICU's keys for plain headwords: the letters' weights, a word that is a prefix
// of the other first (comparePlain adds the second: for the same letters, the first place where
// one has ё and the other е decides, ё is the greater).
int compareWeights(QStringView a, QStringView b) {
    qsizetype i = 0, j = 0;
    for (;;) {
        while (i < a.size() && plainWeight(a[i].unicode()) == 0)
            ++i;
        while (j < b.size() && plainWeight(b[j].unicode()) == 0)
            ++j;
        const bool endA = i == a.size(), endB = j == b.size();
        if (endA || endB)
            return endA == endB ? 0 : endA ? -1 : 1;
        const int pa = plainWeight(a[i].unicode()), pb = plainWeight(b[j].unicode());
        if (pa != pb)
            return pa < pb ? -1 : 1;
        ++i;
        ++j;
    }
}

// The sort key of a plain headword. `head`: the weights of the first 8 letters in six bits each
// from the highest bits down (0 marks the end), the low 16 bits clear. `next`: the weights of
// letters 9 to 18 the same way in bits 4 to 63. `flags`: whether the numbers leave something
// undecided (ё, a hyphen, a space, a capital letter or more than 18 letters), whether it has
// more than 18 letters, more than 64. Two headwords whose `head` and `next` are equal and that
// leave nothing undecided are the same text. `yo`: bit 63 - i set when letter i is ё (i < 64).
// `letterRun` as in VolumeOrder.
struct PlainKey {
    std::uint64_t head = 0, next = 0, yo = 0;
    std::uint8_t flags = 0, letterRun = 0;
};
constexpr std::uint8_t kUndecided = 1, kOver18 = 2, kOver64 = 4;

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
    // Units to weights (а–я: 1 to 32), 0 past the end; `other` gets a bit for every other unit.
    const auto weights = [&](std::size_t at) {
        const __m128i w = _mm_sub_epi16(load(at), _mm_set1_epi16(kSmallA - 1)); // isSmallLetterNotYo: 1 to 32
        const __m128i in = _mm_cmplt_epi16(_mm_add_epi16(firstLane, _mm_set1_epi16(short(at))), inside);
        const __m128i letter = _mm_cmpeq_epi16(_mm_and_si128(_mm_sub_epi16(w, _mm_set1_epi16(1)), _mm_set1_epi16(-32)),
                                               _mm_setzero_si128());
        other |= _mm_movemask_epi8(_mm_andnot_si128(letter, in));
        return _mm_and_si128(w, in);
    };
    // Eight weights of six bits to one number of 48 bits, the first the highest.
    const auto pack = [](__m128i w) {
        const __m128i pairs = _mm_madd_epi16(w, _mm_setr_epi16(64, 1, 64, 1, 64, 1, 64, 1));
        const __m128i quads =
            _mm_madd_epi16(_mm_packs_epi32(pairs, pairs), _mm_setr_epi16(4096, 1, 4096, 1, 0, 0, 0, 0));
        return std::uint64_t(std::uint32_t(_mm_cvtsi128_si32(quads))) << 24 |
               std::uint32_t(_mm_cvtsi128_si32(_mm_srli_si128(quads, 4)));
    };
    const __m128i first = weights(0), second = weights(8), third = weights(16);
    for (std::size_t i = 18; i < size; ++i)
        other |= int(!isSmallLetterNotYo(units[i]));
    if (other)
        return false;
    const std::uint64_t last = std::uint32_t(_mm_cvtsi128_si32(third));
    key.head = pack(first) << 16;
    key.next = (pack(second) << 12 | (last & 63) << 6 | (last >> 16 & 63)) << 4;
    key.yo = 0;
    key.flags = std::uint8_t((size > 18 ? kUndecided | kOver18 : 0) | (size > 64 ? kOver64 : 0));
    key.letterRun = std::uint8_t(std::min<std::size_t>(size, 255));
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
    const char16_t* runEnd = end; // the first unit that is not а–я or А–Я
    std::uint64_t head = 0, next = 0, yo = 0;
    unsigned flags = 0;
    int letters = 0;
    for (const char16_t* p = begin; p != end; ++p) {
        const char16_t c = *p;
        const int weight = plainWeight(c);
        if (weight < 0)
            return false;
        if (!isSmallLetterNotYo(c))
            flags |= kUndecided;
        if (runEnd == end && !isLetterNotYo(c))
            runEnd = p;
        if (weight == 0)
            continue;
        if (isYo(c) && letters < 64)
            yo |= std::uint64_t(1) << (63 - letters);
        if (letters < 8)
            head |= std::uint64_t(weight) << (58 - 6 * letters);
        else if (letters < 18)
            next |= std::uint64_t(weight) << (58 - 6 * (letters - 8));
        ++letters;
    }
    key.head = head;
    key.next = next;
    key.yo = yo;
    key.flags = std::uint8_t(flags | (letters > 18 ? kUndecided | kOver18 : 0) | (letters > 64 ? kOver64 : 0));
    key.letterRun = std::uint8_t(std::min<std::ptrdiff_t>(runEnd - begin, 255));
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
    unsigned other = 0; // no early exit, so that the loop runs over many units at once
    for (const char16_t *p = headword.utf16(), *end = p + headword.size(); p != end; ++p)
        other |= unsigned(plainWeight(*p) < 0);
    return other == 0;
}

VolumeOrder orderVolume(const Headwords& headwords) {
    const std::size_t n = headwords.size();
    // Each row gets the start of its key packed into one number, which a radix sort orders: eight
    // letters' weights for the order without ICU, the first eight bytes of ICU's key otherwise.
    // Rows of equal starts are ordered by comparing them, plain ones first by the next ten letters.
    VolumeOrder result;
    std::vector<std::uint64_t> head(n), next(n), yo(n); // next, yo and flags: of plain headwords (PlainKey)
    std::vector<std::uint8_t> flags(n);
    result.letterRun.resize(n);
    result.plain = true;
    const char16_t* const text = headwords.text.data();
    for (std::size_t i = 0; i < n && result.plain; ++i) {
        PlainKey key;
        const std::uint32_t from = headwords.begin(i), size = headwords.ends[i] - from;
        if (!(from + kSmallLettersReadable <= headwords.text.size() && smallLettersKey(text + from, size, key)))
            result.plain = plainKey(headwords.at(i), key);
        head[i] = key.head;
        next[i] = key.next;
        yo[i] = key.yo;
        flags[i] = key.flags;
        result.letterRun[i] = key.letterRun;
    }
    if (result.plain) {
        sortRows(head.data(), next.data(), n, result.order, [&](int a, int b) {
            const unsigned either = flags[std::size_t(a)] | flags[std::size_t(b)];
            if (!(either & kUndecided))
                return 0; // both told by their numbers alone: the same text
            const QStringView ha = headwords.at(std::size_t(a)), hb = headwords.at(std::size_t(b));
            if (either & kOver64)
                if (const int c = comparePlain(ha, hb))
                    return c;
            if (either & kOver18)
                if (const int c = compareWeights(ha, hb))
                    return c;
            if (yo[std::size_t(a)] != yo[std::size_t(b)])
                return yo[std::size_t(a)] < yo[std::size_t(b)] ? -1 : 1;
            return ha.compare(hb);
        });
        return result;
    }
    result.letterRun = {};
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
    sortRows(head.data(), nullptr, n, result.order, [&](int a, int b) {
        if (const int c = keys.compare(a, b))
            return c;
        return headwords.at(std::size_t(a)).compare(headwords.at(std::size_t(b)));
    });
    return result;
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
    for (qsizetype i = 0, j = 0;; ++i, ++j) {
        while (i < a.size() && plainWeight(a[i].unicode()) == 0)
            ++i;
        while (j < b.size() && plainWeight(b[j].unicode()) == 0)
            ++j;
        if (i == a.size() || j == b.size())
            return 0; // same letters, so both end together
        const bool ya = isYo(a[i].unicode()), yb = isYo(b[j].unicode());
        if (ya != yb)
            return ya ? 1 : -1;
    }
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
