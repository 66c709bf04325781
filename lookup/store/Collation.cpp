#include "lookup/store/Collation.h"

#include "lookup/store/KeySort.h"

#include <unicode/ucol.h>

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <memory>

namespace lookup::detail {
namespace {

constexpr char16_t kSmallA = 0x0430, kSmallYa = 0x044F, kCapitalA = 0x0410, kCapitalYa = 0x042F;
constexpr char16_t kSmallYo = 0x0451, kCapitalYo = 0x0401;
constexpr unsigned char kPrimaryYe = 6; // е, whose primary weight ё shares

// Sort keys of many headwords, back to back.
struct Keys {
    std::vector<unsigned char> bytes;
    std::vector<std::uint32_t> offsets{0};

    int compare(int a, int b) const {
        const std::uint32_t la = offsets[a + 1] - offsets[a], lb = offsets[b + 1] - offsets[b];
        const int c = std::memcmp(bytes.data() + offsets[a], bytes.data() + offsets[b], std::min(la, lb));
        return c != 0 ? c : (la < lb ? -1 : la > lb ? 1 : 0);
    }
};

// Primary weights of the letters (ё as е), a zero, then one secondary weight per letter (ё above
// the rest); hyphens and spaces contribute nothing, as shifted punctuation does in ICU. Returns false
// (and leaves `out` as it was) for a headword with any other character.
bool appendSimpleKey(QStringView s, std::vector<unsigned char>& out) {
    const std::size_t mark = out.size();
    std::size_t letters = 0;
    out.resize(mark + 2 * std::size_t(s.size()) + 1);
    unsigned char* primary = out.data() + mark;
    for (const QChar ch : s) {
        const char16_t c = ch.unicode();
        if (c >= kSmallA && c <= kSmallYa)
            primary[letters++] = static_cast<unsigned char>(c - kSmallA + 1);
        else if (c >= kCapitalA && c <= kCapitalYa)
            primary[letters++] = static_cast<unsigned char>(c - kCapitalA + 1);
        else if (c == kSmallYo || c == kCapitalYo)
            primary[letters++] = kPrimaryYe;
        else if (c != u'-' && c != u' ') {
            out.resize(mark);
            return false;
        }
    }
    primary[letters] = 0;
    unsigned char* secondary = primary + letters + 1;
    for (const QChar ch : s) {
        const char16_t c = ch.unicode();
        if (c == kSmallYo || c == kCapitalYo)
            *secondary++ = 2;
        else if (c != u'-' && c != u' ')
            *secondary++ = 1;
    }
    out.resize(mark + 2 * letters + 1);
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

template <class Append> int compareBy(Append append, QStringView a, QStringView b) {
    Keys keys;
    for (const QStringView s : {a, b}) {
        append(s, keys.bytes);
        keys.offsets.push_back(std::uint32_t(keys.bytes.size()));
    }
    return keys.compare(0, 1);
}

} // namespace

bool hasSimpleKey(QStringView headword) {
    std::vector<unsigned char> key;
    return appendSimpleKey(headword, key);
}

std::vector<int> dictionaryOrder(const Headwords& headwords) {
    const std::size_t n = headwords.size();
    Keys keys;
    keys.offsets.reserve(n + 1);
    keys.bytes.reserve(2 * headwords.text.size() + n);
    // The table-built key for all rows, or ICU's for all when one headword needs it.
    bool simple = true;
    for (std::size_t i = 0; i < n && simple; ++i) {
        simple = appendSimpleKey(headwords.at(i), keys.bytes);
        keys.offsets.push_back(std::uint32_t(keys.bytes.size()));
    }
    if (!simple) {
        keys = Keys{};
        for (std::size_t i = 0; i < n; ++i) {
            appendCollatorKey(headwords.at(i), keys.bytes);
            keys.offsets.push_back(std::uint32_t(keys.bytes.size()));
        }
    }
    // Each row also gets the first bytes of its key packed into one number, which decides most
    // comparisons: ten primary weights of six bits for the table-built key (they are 1..32, and 0
    // marks the end), the first eight bytes for ICU's key.
    std::vector<KeyedRow> rows;
    rows.reserve(n);
    for (std::size_t i = 0; i < n; ++i) {
        const unsigned char* k = keys.bytes.data() + keys.offsets[i];
        const std::size_t len = keys.offsets[i + 1] - keys.offsets[i];
        std::uint64_t head = 0;
        if (simple) {
            for (std::size_t j = 0; j < 10 && j < len && k[j] != 0; ++j)
                head |= std::uint64_t(k[j]) << (58 - 6 * j);
        } else {
            for (std::size_t j = 0; j < 8 && j < len; ++j)
                head |= std::uint64_t(k[j]) << (56 - 8 * j);
        }
        rows.emplace_back(head, int(i));
    }
    const bool ordered = std::is_sorted(rows.begin(), rows.end(), [&](const KeyedRow& a, const KeyedRow& b) {
        if (a.first != b.first)
            return a.first < b.first;
        const int c = keys.compare(a.second, b.second);
        return c != 0 ? c < 0 : headwords.at(std::size_t(a.second)).compare(headwords.at(std::size_t(b.second))) < 0;
    });
    if (!ordered)
        sortByKey(rows, [&](int a, int b) {
            const int c = keys.compare(a, b);
            if (c != 0)
                return c < 0;
            const int raw = headwords.at(std::size_t(a)).compare(headwords.at(std::size_t(b)));
            return raw != 0 ? raw < 0 : a < b;
        });
    std::vector<int> order;
    order.reserve(n);
    for (const auto& r : rows)
        order.push_back(r.second);
    return order;
}

std::vector<int> dictionaryOrder(const std::vector<QString>& headwords) {
    Headwords all;
    for (const QString& h : headwords)
        all.append(h);
    return dictionaryOrder(all);
}

int compareWithCollator(QStringView a, QStringView b) { return compareBy(appendCollatorKey, a, b); }

int compareWithSimpleKey(QStringView a, QStringView b) { return compareBy(appendSimpleKey, a, b); }

} // namespace lookup::detail
