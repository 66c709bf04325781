#include "lookup/Win1251.h"

#include <array>

namespace lookup {
namespace {

// Unicode of the bytes 0x80..0xBF; 0xC0..0xFF are U+0410..U+044F in order.
constexpr std::array<char16_t, 64> kUpperHalf = {
    0x0402, 0x0403, 0x201A, 0x0453, 0x201E, 0x2026, 0x2020, 0x2021, // 80
    0x20AC, 0x2030, 0x0409, 0x2039, 0x040A, 0x040C, 0x040B, 0x040F, // 88
    0x0452, 0x2018, 0x2019, 0x201C, 0x201D, 0x2022, 0x2013, 0x2014, // 90
    0x0098, 0x2122, 0x0459, 0x203A, 0x045A, 0x045C, 0x045B, 0x045F, // 98
    0x00A0, 0x040E, 0x045E, 0x0408, 0x00A4, 0x0490, 0x00A6, 0x00A7, // A0
    0x0401, 0x00A9, 0x0404, 0x00AB, 0x00AC, 0x00AD, 0x00AE, 0x0407, // A8
    0x00B0, 0x00B1, 0x0406, 0x0456, 0x0491, 0x00B5, 0x00B6, 0x00B7, // B0
    0x0451, 0x2116, 0x0454, 0x00BB, 0x0458, 0x0405, 0x0455, 0x0457, // B8
};

constexpr char16_t toUnicode(unsigned char b) {
    if (b < 0x80)
        return b;
    if (b >= 0xC0)
        return char16_t(0x0410 + (b - 0xC0));
    return kUpperHalf[b - 0x80];
}

// Byte for a UTF-16 unit, or -1 when the code page has no such character.
int fromUnicode(char16_t u) {
    if (u < 0x80)
        return u;
    if (u >= 0x0410 && u <= 0x044F)
        return 0xC0 + (u - 0x0410);
    for (std::size_t i = 0; i < kUpperHalf.size(); ++i)
        if (kUpperHalf[i] == u)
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
                if (back >= 0)
                    map[b] = static_cast<unsigned char>(back);
            }
        }
    }
};

const LowerTable& lowerTable() {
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
