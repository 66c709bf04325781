#pragma once
// The rule that picks the dictionary volume for a search text.
//
// The dictionary is split into 33 volumes, one per initial letter, with П and С split again by
// their second letter. VolumeNameFor maps a search text to the volume that holds the headwords
// beginning with it, or to no volume (the caller then keeps the volume it has open).

#include <QByteArrayView>
#include <QString>
#include <QStringView>

#include <array>
#include <optional>
#include <string_view>

namespace lookup {

// The 33 volume names, in the order of the alphabet.
inline constexpr std::array<std::string_view, 33> kVolumeNames = {
    "a",  "b",  "v", "g", "d",  "e", "yo", "zh", "z", "i",  "j",  "k",  "l",    "m",  "n",  "o", "p",
    "p1", "p2", "r", "s", "s1", "t", "u",  "f",  "h", "ts", "ch", "sh", "shch", "ee", "yu", "ya"};

// The second-letter sentinel: what the rule takes as the second character of a one-character text.
inline constexpr char kSecondLetterSentinel = '#';

// The volume for `text`, Windows-1251 bytes as read from the search box (any case), or none.
// The text is lower-cased by the code page's rules first; an empty text gives none.
std::optional<std::string_view> VolumeNameFor(QByteArrayView text);

// The same rule for Unicode text: a character that Windows-1251 cannot represent counts as "?".
std::optional<std::string_view> VolumeNameFor(QStringView text);

// The volume a headword is stored in: the volume VolumeNameFor gives for it, except that a
// one-letter П or С headword goes to "p" or "s" (the rule alone gives none for it). None for a
// headword that no volume holds (empty, ъ/ы/ь, Latin, a digit ...).
std::optional<std::string_view> VolumeForHeadword(QStringView headword);

// The position of `volume` in kVolumeNames, -1 when it is not a volume name.
int VolumeIndex(std::string_view volume);

// A volume name as the data set's table name.
inline QString VolumeTableName(std::string_view volume) {
    return QString::fromLatin1(volume.data(), qsizetype(volume.size()));
}

} // namespace lookup
