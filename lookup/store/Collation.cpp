#include "lookup/store/Collation.h"

#include "lookup/store/KeySort.h"

#include <unicode/ucol.h>

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <memory>
#include <utility>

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

// The weights of units [First, First + N) of a headword of `size` units, packed from bit 58 down
// (0 beyond the end); sets `other` when one of them is not а–я. Unrolled, without branches.
template <std::size_t First, std::size_t... I>
std::uint64_t packSmallLetters(const char16_t* units, std::size_t size, unsigned& other, std::index_sequence<I...>) {
    const auto weight = [&](std::size_t i) {
        const unsigned w = unsigned(units[i]) - 0x042Fu; // а–я: 1 to 32
        const unsigned inside = i < size ? ~0u : 0u;
        other |= unsigned(w - 1u >= 32u) & inside;
        return std::uint64_t(w & inside & 63u);
    };
    return ((weight(First + I) << (58 - 6 * I)) | ...);
}

// The key of a headword of the small letters а–я alone, read without a branch on its length from
// `units`, of which at least 18 can be read; false when the headword has another unit.
bool smallLettersKey(const char16_t* units, std::size_t size, PlainKey& key) {
    unsigned other = 0;
    const std::uint64_t head = packSmallLetters<0>(units, size, other, std::make_index_sequence<8>());
    const std::uint64_t next = packSmallLetters<8>(units, size, other, std::make_index_sequence<10>());
    for (std::size_t i = 18; i < size; ++i)
        other |= unsigned(unsigned(units[i]) - 0x0430u >= 32u);
    if (other)
        return false;
    key.head = head;
    key.next = next;
    key.yo = 0;
    key.flags = std::uint8_t((size > 18 ? kUndecided | kOver18 : 0) | (size > 64 ? kOver64 : 0));
    key.letterRun = std::uint8_t(std::min<std::size_t>(size, 255));
    return true;
}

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
        if (!(unsigned(c) - 0x0430u < 0x20u)) // not а–я
            flags |= kUndecided;
        if (runEnd == end && !(unsigned(c) - 0x0410u < 0x40u && c != 0x0451))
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
    SortScratch& scratch = sortScratch();
    std::vector<std::uint64_t>& head = scratch.a;
    std::vector<std::uint64_t>& next = scratch.b; // of plain headwords (PlainKey)
    std::vector<std::uint64_t>& yo = scratch.c;
    std::vector<std::uint8_t>& flags = scratch.bytes;
    head.resize(n);
    next.resize(n);
    yo.resize(n);
    flags.resize(n);
    result.letterRun.resize(n);
    result.plain = true;
    const char16_t* const text = headwords.text.data();
    for (std::size_t i = 0; i < n && result.plain; ++i) {
        PlainKey key;
        const std::uint32_t from = headwords.begin(i), size = headwords.ends[i] - from;
        if (!(from + 18 <= headwords.text.size() && smallLettersKey(text + from, size, key)))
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
