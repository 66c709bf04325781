#pragma once
// The standard Russian keyboard (ЙЦУКЕН) as it is printed on the keys, row by row, for tests that
// press physical keys: which key (its X key code, the Linux input code + 8) and whether Shift
// types each character of a word. Written out here apart from the program's own table, which the
// tests check against it.

#include <QList>
#include <QString>

namespace keyboard {

struct Row {
    int firstKeyCode;      // the key code of the row's leftmost key
    const char16_t* lower; // the row's keys left to right
    const char16_t* upper; // the same keys with Shift
};

inline constexpr Row kRussianRows[] = {
    {49, u"ё", u"Ё"},                       // left of 1
    {24, u"йцукенгшщзхъ", u"ЙЦУКЕНГШЩЗХЪ"}, // the row of Q
    {38, u"фывапролджэ", u"ФЫВАПРОЛДЖЭ"},   // the row of A
    {52, u"ячсмитьбю.", u"ЯЧСМИТЬБЮ,"},     // the row of Z
    {65, u" ", u" "},                       // the space bar
};

struct KeyPress {
    int keyCode;
    bool shift;
};

// The key presses that type `word` on the Russian layout; empty when a character is on no key.
inline QList<KeyPress> keysOf(const QString& word) {
    QList<KeyPress> keys;
    for (const QChar c : word) {
        bool found = false;
        for (const Row& row : kRussianRows) {
            const QString lower = QString::fromUtf16(row.lower), upper = QString::fromUtf16(row.upper);
            if (const qsizetype at = lower.indexOf(c); at >= 0) {
                keys.append({row.firstKeyCode + int(at), false});
                found = true;
            } else if (const qsizetype up = upper.indexOf(c); up >= 0) {
                keys.append({row.firstKeyCode + int(up), true});
                found = true;
            }
            if (found)
                break;
        }
        if (!found)
            return {};
    }
    return keys;
}

} // namespace keyboard
