#pragma once
// Windows-1251, the code page the dictionary's rules are defined on.
//
// Qt holds text as UTF-16; the volume rule works on the Windows-1251 bytes of the search text.
// These helpers convert both ways and lower-case bytes the way the Russian locale does.

#include <QByteArray>
#include <QString>
#include <QStringView>

namespace lookup {

// The Windows-1251 form of `text`. A character the code page cannot represent (anything
// outside its 255 characters, a lone surrogate, a pair outside the BMP) becomes one "?".
QByteArray toWin1251(QStringView text);

// The Unicode form of Windows-1251 bytes. 0x98, unassigned in the code page, maps to U+0098.
QString fromWin1251(QByteArrayView bytes);

// One byte lower-cased by the locale's rules: Latin A–Z to a–z, А–Я to а–я, Ё to ё, and the
// other capitals of the upper half (Ђ, Ѓ, Љ, Њ, Ќ, Ћ, Џ, Ў, Ј, Ґ, Є, Ї, І, Ѕ) to their small
// letters. Every other byte is unchanged.
char lowerWin1251(char c);
QByteArray lowerWin1251(QByteArrayView bytes);

} // namespace lookup
