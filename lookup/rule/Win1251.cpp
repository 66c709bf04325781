/*
 * Converts between UTF-16 and Windows-1251 and lower-cases Windows-1251 bytes. Both directions use
 * kWindows1251, which holds the codes from 0x80 up. Lower-casing looks each byte up in a table
 * built from Qt's Unicode case rules through those same conversions, so it keeps text length and
 * positions.
 */
#include "Win1251.h"

#include "CodePages.h"

#include <array>

namespace lookup {
namespace {

using jet::codepages::kWindows1251;

constexpr char16_t toUnicode(unsigned char b) {
    return b < 0x80 ? char16_t(b) : kWindows1251[b - 0x80];
}

// Byte for a UTF-16 unit, or -1 when the code page has no such character.
int fromUnicode(char16_t u) {
    if (u < 0x80)
        return u;
    // The letters А to я are contiguous in both encodings: U+0430 becomes 0xE0. That leaves only
    // 0x80 to 0xBF to search.
    if (u >= 0x0410 && u <= 0x044F)
        return 0xC0 + (u - 0x0410);
    for (std::size_t i = 0; i < 64; ++i)
        if (kWindows1251[i] == u)
            return int(0x80 + i);
    return -1;
}

struct LowerTable {
    std::array<unsigned char, 256> map{};
    LowerTable() {
        for (int b = 0; b < 256; ++b) {
            map[b] = static_cast<unsigned char>(b);
            const char16_t u = toUnicode(static_cast<unsigned char>(b));
            const char16_t lower = QChar(u).toLower().unicode();
            if (lower != u) {
                const int back = fromUnicode(lower);
                // A letter whose small form is not in the code page keeps its own byte.
                if (back >= 0)
                    map[b] = static_cast<unsigned char>(back);
            }
        }
    }
};

const LowerTable& lowerTable() {
    // Built on the first call; C++ makes this initialization thread-safe.
    static const LowerTable table;
    return table;
}

} // namespace

QByteArray toWin1251(QStringView text) {
    QByteArray out;
    out.reserve(text.size());
    for (qsizetype i = 0; i < text.size(); ++i) {
        const char16_t u = text[i].unicode();
        if (QChar::isHighSurrogate(u) && i + 1 < text.size() && QChar::isLowSurrogate(text[i + 1].unicode()))
            ++i; // one character, one "?"
        // `u` still holds the high half of a skipped pair, so pairs and lone surrogates both end
        // as "?".
        const int b = QChar::isSurrogate(u) ? -1 : fromUnicode(u);
        out.append(b < 0 ? '?' : char(b));
    }
    return out;
}

QString fromWin1251(QByteArrayView bytes) {
    QString out(bytes.size(), Qt::Uninitialized);
    QChar* d = out.data();
    for (qsizetype i = 0; i < bytes.size(); ++i)
        d[i] = QChar(toUnicode(static_cast<unsigned char>(bytes[i])));
    return out;
}

char lowerWin1251(char c) {
    return char(lowerTable().map[static_cast<unsigned char>(c)]);
}

QByteArray lowerWin1251(QByteArrayView bytes) {
    QByteArray out(bytes.size(), Qt::Uninitialized);
    for (qsizetype i = 0; i < bytes.size(); ++i)
        out[i] = lowerWin1251(bytes[i]);
    return out;
}

} // namespace lookup
