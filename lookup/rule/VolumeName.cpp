#include "VolumeName.h"

#include "Win1251.h"

namespace lookup {
namespace {

// Windows-1251 codes of the small letters that decide.
constexpr unsigned char kPe = 0xEF; // п
constexpr unsigned char kEs = 0xF1; // с
constexpr unsigned char kO = 0xEE;  // о
constexpr unsigned char kEn = 0xED; // н

// Volumes of the small letters а..я (0xE0..0xFF); empty where the second letter decides
// (п, с) or where no volume exists (ъ, ы, ь).
constexpr std::array<std::string_view, 32> kByFirstLetter = {
    "a",  "b",    "v", "g", "d", "e",  "zh", "z",  // а б в г д е ж з
    "i",  "j",    "k", "l", "m", "n",  "o",  "",   // и й к л м н о п
    "r",  "",     "t", "u", "f", "h",  "ts", "ch", // р с т у ф х ц ч
    "sh", "shch", "",  "",  "",  "ee", "yu", "ya", // ш щ ъ ы ь э ю я
};
constexpr unsigned char kYoSmall = 0xB8; // ё

std::optional<std::string_view> forPe(unsigned char c2) {
    if (c2 == ' ')
        return "p";
    if (c2 >= 0x80 && c2 <= 0xED)
        return "p";
    if (c2 == kO)
        return "p1";
    if (c2 >= 0xEF)
        return "p2";
    return std::nullopt;
}

std::optional<std::string_view> forEs(unsigned char c2) {
    if (c2 == ' ')
        return "s";
    if (c2 >= 0x80 && c2 < kEn)
        return "s";
    if (c2 >= kEn)
        return "s1";
    return std::nullopt;
}

} // namespace

std::optional<std::string_view> VolumeNameFor(QByteArrayView text) {
    if (text.isEmpty())
        return std::nullopt;
    // Only the first two characters decide; lower-casing byte by byte keeps their positions.
    const auto c1 = static_cast<unsigned char>(lowerWin1251(text[0]));
    const auto c2 = text.size() >= 2 ? static_cast<unsigned char>(lowerWin1251(text[1]))
                                     : static_cast<unsigned char>(kSecondLetterSentinel);
    if (c1 == kYoSmall)
        return "yo";
    if (c1 == kPe)
        return forPe(c2);
    if (c1 == kEs)
        return forEs(c2);
    if (c1 >= 0xE0) {
        const std::string_view v = kByFirstLetter[c1 - 0xE0];
        if (!v.empty())
            return v;
    }
    return std::nullopt;
}

std::optional<std::string_view> VolumeNameFor(QStringView text) {
    // Two characters decide; converting more would only cost time on a long paste.
    qsizetype n = 0;
    for (int chars = 0; n < text.size() && chars < 2; ++chars)
        n += (text[n].isHighSurrogate() && n + 1 < text.size() && text[n + 1].isLowSurrogate()) ? 2 : 1;
    return VolumeNameFor(QByteArrayView(toWin1251(text.first(n))));
}

std::optional<std::string_view> VolumeForHeadword(QStringView headword) {
    if (headword.size() == 1) {
        const QChar c = headword.front().toLower();
        if (c == u'\u043F') // п
            return "p";
        if (c == u'\u0441') // с
            return "s";
    }
    return VolumeNameFor(headword);
}

int VolumeIndex(std::string_view volume) {
    for (std::size_t i = 0; i < kVolumeNames.size(); ++i)
        if (kVolumeNames[i] == volume)
            return int(i);
    return -1;
}

} // namespace lookup
