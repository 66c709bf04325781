#pragma once
// Headwords of one volume held back to back in one buffer (internal to the order and the store): one allocation
// per volume instead of one per row, and scans that read memory in order. And the one definition
// of a plain headword, the kind the store orders and searches by its tables instead of through ICU.

#include <QString>
#include <QStringView>

#include <algorithm>
#include <array>
#include <cstdint>
#include <memory>
#include <new>
#include <utility>
#include <vector>

namespace lookup::detail {

// An allocator under which a vector's resize leaves new elements unset instead of zeroing them, for
// buffers that are written right after they grow (the page scan decodes headwords into room made
// for them).
template <class T> struct UnsetAllocator : std::allocator<T> {
    template <class U> struct rebind { using other = UnsetAllocator<U>; };
    UnsetAllocator() = default;
    template <class U> UnsetAllocator(const UnsetAllocator<U>&) noexcept {}
    template <class U> void construct(U* p) noexcept { ::new (static_cast<void*>(p)) U; }
    template <class U, class... A> void construct(U* p, A&&... args) {
        ::new (static_cast<void*>(p)) U(std::forward<A>(args)...);
    }
};

// A buffer kept on its thread from one volume's sort to the next, so that a sort does not fault
// fresh memory in: it holds at least `n` elements while the guard lives, and what it holds stays
// for the next sort up to kScratchKeptRows elements (the volumes of most dictionaries); a larger
// one is given back (such a volume is sorted once: its order is kept).
inline constexpr std::size_t kScratchKeptRows = std::size_t(1) << 13;
template <class Vector> class Scratch {
public:
    Scratch(Vector& buffer, std::size_t n) : buffer_(buffer) {
        if (buffer_.size() < n)
            buffer_.resize(n);
    }
    ~Scratch() {
        if (buffer_.size() > kScratchKeptRows)
            Vector().swap(buffer_);
    }
    Scratch(const Scratch&) = delete;
    Scratch& operator=(const Scratch&) = delete;

private:
    Vector& buffer_;
};

struct Headwords {
    using Text = std::vector<char16_t, UnsetAllocator<char16_t>>;
    Text text;                         // all headwords, back to back
    std::vector<std::uint32_t> ends{}; // row r is text[r == 0 ? 0 : ends[r - 1], ends[r])

    std::size_t size() const { return ends.size(); }
    std::uint32_t begin(std::size_t r) const { return r == 0 ? 0 : ends[r - 1]; }
    QStringView at(std::size_t r) const { return QStringView(text.data() + begin(r), qsizetype(ends[r] - begin(r))); }
    void append(QStringView s) {
        text.insert(text.end(), s.utf16(), s.utf16() + s.size());
        ends.push_back(std::uint32_t(text.size()));
    }
    bool operator==(const Headwords&) const = default;
};

// A plain headword is one the store orders and searches by its own tables instead of through ICU:
// made of the units whose place in ICU's order (Collation.h) does not depend on their neighbours.
// Those are the Russian letters А–Я, а–я, Ё, ё; the ASCII digits and Latin letters; the ASCII
// symbols ` ^ + < = > | ~ $; and the units the order skips: all other units of U+0000–U+007F
// (punctuation, spaces, controls), of U+0080–U+00BF those ICU ignores (controls, the no-break
// space, ¡ § « soft hyphen ¶ · » ¿), General Punctuation U+2000–U+206F but for U+2044 (⁄),
// U+2052 (⁒) and U+2065 (unassigned), and the stress marks U+0301 and U+0300 (isStressMark),
// which the order and the prefix search ignore, so that «за́мок» and «замо́к» stand where «замок»
// does and are found by it (they stay apart by their code units).
//
// orderWeight is a unit's primary weight in the dictionary order, without regard to case: 0 for a
// unit the order skips, then ascending as ICU orders them, symbols before digits before Russian
// before Latin letters: 1–9 the symbols, 10–19 the digits 0–9, 20–51 the letters а–я (ё counted as
// е), 52–77 the letters a–z; -1 for any other unit (the headword is not plain).
inline constexpr char16_t kSmallA = 0x0430, kSmallYo = 0x0451;
inline constexpr int kWeightFirstDigit = 10, kWeightSmallA = 20, kWeightFirstLatin = 52;
inline constexpr int kWeightYe = kWeightSmallA + 5;

namespace plain {
// The weights of U+0000–U+00BF.
inline constexpr std::array<std::int8_t, 0xC0> kLowWeights = [] {
    std::array<std::int8_t, 0xC0> w{};
    const char symbols[] = "`^+<=>|~$";
    for (int i = 0; symbols[i] != 0; ++i)
        w[std::size_t(symbols[i])] = std::int8_t(1 + i);
    for (int i = 0; i < 10; ++i)
        w[std::size_t('0' + i)] = std::int8_t(kWeightFirstDigit + i);
    for (int i = 0; i < 26; ++i)
        w[std::size_t('a' + i)] = w[std::size_t('A' + i)] = std::int8_t(kWeightFirstLatin + i);
    for (const int c : {0xA2, 0xA3, 0xA4, 0xA5, 0xA6, 0xA8, 0xA9, 0xAA, 0xAC, 0xAE, 0xAF, 0xB0,
                        0xB1, 0xB2, 0xB3, 0xB4, 0xB5, 0xB8, 0xB9, 0xBA, 0xBC, 0xBD, 0xBE})
        w[std::size_t(c)] = -1;
    return w;
}();
} // namespace plain

// А–Я or а–я: the letters other than Ё and ё.
inline constexpr bool isLetterNotYo(char16_t c) {
    return unsigned(c) - 0x0410u < 0x40u;
}
// а–я: the small letters other than ё, of which most headwords are made.
inline constexpr bool isSmallLetterNotYo(char16_t c) {
    return unsigned(c) - kSmallA < 0x20u;
}
// The combining acute and grave accents that mark stress in Russian headwords (за́мок, зама̀нчивый).
inline constexpr bool isStressMark(char16_t c) {
    return c == 0x0301 || c == 0x0300;
}
inline bool hasStressMark(QStringView text) {
    return std::any_of(text.begin(), text.end(), [](QChar c) { return isStressMark(c.unicode()); });
}
inline QString withoutStressMarks(QStringView text) {
    QString out = text.toString();
    out.removeIf([](QChar c) { return isStressMark(c.unicode()); });
    return out;
}
inline constexpr int orderWeight(char16_t c) {
    if (isLetterNotYo(c))
        return int((unsigned(c) - 0x0410u) & 31u) + kWeightSmallA;
    if (c < 0xC0)
        return plain::kLowWeights[c];
    if (c == 0x0401 || c == kSmallYo) // Ё, ё
        return kWeightYe;
    if (unsigned(c) - 0x2000u < 0x70u)
        return c == 0x2044 || c == 0x2052 || c == 0x2065 ? -1 : 0;
    return isStressMark(c) ? 0 : -1;
}
inline constexpr bool isYo(char16_t c) {
    return c == 0x0401 || c == kSmallYo;
}
// The case folding of a unit of a plain headword, as Unicode's: А–Я to а–я, Ё to ё, A–Z to a–z;
// every other unit stays.
inline constexpr char16_t foldPlain(char16_t c) {
    return unsigned(c) - 0x0410u < 0x20u || unsigned(c) - u'A' < 26u ? char16_t(c + 0x20) : c == 0x0401 ? kSmallYo : c;
}

} // namespace lookup::detail
