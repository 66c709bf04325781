#pragma once
// The upper halves (bytes 0x80..0xFF) of the Windows code pages that Jet 3 text is read in; the
// lower halves are ASCII. Bytes the code page leaves unassigned map to the C1 control of the same
// number, as the Windows conversion does.

#include <array>
#include <cstddef>
#include <cstdint>

namespace jet::codepages {

namespace detail {
constexpr std::array<char16_t, 64> kCyrillic80 = {
    0x0402, 0x0403, 0x201A, 0x0453, 0x201E, 0x2026, 0x2020, 0x2021, // 80
    0x20AC, 0x2030, 0x0409, 0x2039, 0x040A, 0x040C, 0x040B, 0x040F, // 88
    0x0452, 0x2018, 0x2019, 0x201C, 0x201D, 0x2022, 0x2013, 0x2014, // 90
    0x0098, 0x2122, 0x0459, 0x203A, 0x045A, 0x045C, 0x045B, 0x045F, // 98
    0x00A0, 0x040E, 0x045E, 0x0408, 0x00A4, 0x0490, 0x00A6, 0x00A7, // A0
    0x0401, 0x00A9, 0x0404, 0x00AB, 0x00AC, 0x00AD, 0x00AE, 0x0407, // A8
    0x00B0, 0x00B1, 0x0406, 0x0456, 0x0491, 0x00B5, 0x00B6, 0x00B7, // B0
    0x0451, 0x2116, 0x0454, 0x00BB, 0x0458, 0x0405, 0x0455, 0x0457, // B8
};
constexpr std::array<char16_t, 32> kWestern80 = {
    0x20AC, 0x0081, 0x201A, 0x0192, 0x201E, 0x2026, 0x2020, 0x2021, // 80
    0x02C6, 0x2030, 0x0160, 0x2039, 0x0152, 0x008D, 0x017D, 0x008F, // 88
    0x0090, 0x2018, 0x2019, 0x201C, 0x201D, 0x2022, 0x2013, 0x2014, // 90
    0x02DC, 0x2122, 0x0161, 0x203A, 0x0153, 0x009D, 0x017E, 0x0178, // 98
};
constexpr std::array<char16_t, 128> cyrillic() {
    std::array<char16_t, 128> t{};
    for (std::size_t i = 0; i < 64; ++i)
        t[i] = kCyrillic80[i];
    for (std::size_t i = 64; i < 128; ++i) // 0xC0..0xFF: А..я
        t[i] = char16_t(0x0410 + (i - 64));
    return t;
}
constexpr std::array<char16_t, 128> western() {
    std::array<char16_t, 128> t{};
    for (std::size_t i = 0; i < 32; ++i)
        t[i] = kWestern80[i];
    for (std::size_t i = 32; i < 128; ++i) // 0xA0..0xFF: Latin-1
        t[i] = char16_t(0x80 + i);
    return t;
}
} // namespace detail

// Windows-1251 (Cyrillic) and Windows-1252 (Western): entry b - 0x80 is the character of byte b.
inline constexpr std::array<char16_t, 128> kWindows1251 = detail::cyrillic();
inline constexpr std::array<char16_t, 128> kWindows1252 = detail::western();

// The ANSI code page of the language a Jet 3 sort order (a Windows LCID) names, for files whose code
// page is 0 ("the writer's ANSI code page"): the languages Access 97 sorts by, as the format notes
// of mdbtools and jackcess list them; 0 for a sort order not listed.
inline std::uint16_t ansiCodePageOfSortOrder(std::uint16_t lcid) {
    switch (lcid & 0x3FF) { // the primary language
    case 0x19:              // Russian
    case 0x22:              // Ukrainian
    case 0x23:              // Belarusian
    case 0x02:              // Bulgarian
    case 0x2F:              // Macedonian
    case 0x3F:              // Kazakh
    case 0x44:              // Tatar
        return 1251;
    case 0x1A: // Croatian, Serbian, Bosnian: Latin (1250) unless a Cyrillic sublanguage
        return lcid == 0x0C1A || lcid == 0x1C1A || lcid == 0x201A ? 1251 : 1250;
    case 0x05: // Czech
    case 0x0E: // Hungarian
    case 0x15: // Polish
    case 0x18: // Romanian
    case 0x1B: // Slovak
    case 0x1C: // Albanian
    case 0x24: // Slovenian
        return 1250;
    case 0x08: // Greek
        return 1253;
    case 0x1F: // Turkish
        return 1254;
    case 0x0D: // Hebrew
        return 1255;
    case 0x01: // Arabic
        return 1256;
    case 0x25: // Estonian
    case 0x26: // Latvian
    case 0x27: // Lithuanian
        return 1257;
    case 0x2A: // Vietnamese
        return 1258;
    case 0x1E: // Thai
        return 874;
    case 0x11: // Japanese
        return 932;
    case 0x04: // Chinese
        return lcid == 0x0804 || lcid == 0x1004 ? 936 : 950;
    case 0x12: // Korean
        return 949;
    case 0x03: // Catalan
    case 0x06: // Danish
    case 0x07: // German
    case 0x09: // English (Access's "General" sort order)
    case 0x0A: // Spanish
    case 0x0B: // Finnish
    case 0x0C: // French
    case 0x0F: // Icelandic
    case 0x10: // Italian
    case 0x13: // Dutch
    case 0x14: // Norwegian
    case 0x16: // Portuguese
    case 0x1D: // Swedish
    case 0x2D: // Basque
        return 1252;
    default:
        return 0;
    }
}

} // namespace jet::codepages
