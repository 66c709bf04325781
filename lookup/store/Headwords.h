#pragma once
// Headwords of one volume held back to back in one buffer (internal to the store): one allocation
// per volume instead of one per row, and scans that read memory in order. And the one definition
// of a plain headword, the kind the store orders and searches by table instead of through ICU.

#include <QStringView>

#include <cstdint>
#include <vector>

namespace lookup::detail {

struct Headwords {
    std::vector<char16_t> text;        // all headwords, back to back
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

// A plain headword is made of the Russian letters А–Я, а–я, Ё, ё, the hyphen and the space only.
//
// plainWeight is a unit's weight in the dictionary order: a letter's place in the alphabet without
// regard to case, ё counted as е (1 to 32); 0 for the hyphen and the space, which the order skips;
// -1 for any other code unit (the headword is not plain).
inline constexpr char16_t kSmallA = 0x0430, kSmallYo = 0x0451;
inline constexpr int kPlainWeightYe = 6;
// А–Я or а–я: the letters other than Ё and ё.
inline constexpr bool isLetterNotYo(char16_t c) {
    return unsigned(c) - 0x0410u < 0x40u;
}
// а–я: the small letters other than ё, of which most headwords are made.
inline constexpr bool isSmallLetterNotYo(char16_t c) {
    return unsigned(c) - kSmallA < 0x20u;
}
inline constexpr int plainWeight(char16_t c) {
    if (isLetterNotYo(c))
        return int((unsigned(c) - 0x0410u) & 31u) + 1;
    if (c == 0x0401 || c == kSmallYo) // Ё, ё
        return kPlainWeightYe;
    return c == u'-' || c == u' ' ? 0 : -1;
}
inline constexpr bool isYo(char16_t c) {
    return c == 0x0401 || c == kSmallYo;
}
// The case folding of a unit of a plain headword, as Unicode's: А–Я to а–я, Ё to ё; small letters,
// hyphen and space stay.
inline constexpr char16_t foldPlain(char16_t c) {
    return unsigned(c) - 0x0410u < 0x20u ? char16_t(c + 0x20) : c == 0x0401 ? kSmallYo : c;
}

} // namespace lookup::detail
