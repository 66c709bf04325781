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
// the rest); hyphens and spaces contribute nothing, as shifted punctuation does in ICU.
void appendSimpleKey(QStringView s, std::vector<unsigned char>& out) {
    const std::size_t mark = out.size();
    for (const QChar ch : s) {
        const char16_t c = ch.unicode();
        if (c >= kSmallA && c <= kSmallYa)
            out.push_back(static_cast<unsigned char>(c - kSmallA + 1));
        else if (c >= kCapitalA && c <= kCapitalYa)
            out.push_back(static_cast<unsigned char>(c - kCapitalA + 1));
        else if (c == kSmallYo || c == kCapitalYo)
            out.push_back(kPrimaryYe);
    }
    const std::size_t letters = out.size() - mark;
    out.push_back(0);
    for (const QChar ch : s) {
        const char16_t c = ch.unicode();
        if (c == kSmallYo || c == kCapitalYo)
            out.push_back(2);
        else if (c != u'-' && c != u' ')
            out.push_back(1);
    }
    Q_ASSERT(out.size() - mark == 2 * letters + 1);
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

int compareBy(void (*append)(QStringView, std::vector<unsigned char>&), QStringView a, QStringView b) {
    Keys keys;
    for (const QStringView s : {a, b}) {
        append(s, keys.bytes);
        keys.offsets.push_back(std::uint32_t(keys.bytes.size()));
    }
    return keys.compare(0, 1);
}

} // namespace

bool hasSimpleKey(QStringView headword) {
    for (const QChar ch : headword) {
        const char16_t c = ch.unicode();
        const bool letter = (c >= kCapitalA && c <= kSmallYa) || c == kSmallYo || c == kCapitalYo;
        if (!letter && c != u'-' && c != u' ')
            return false;
    }
    return true;
}

std::vector<int> dictionaryOrder(const std::vector<QString>& headwords) {
    const int n = int(headwords.size());
    const bool simple = std::all_of(headwords.begin(), headwords.end(), [](const QString& h) { return hasSimpleKey(h); });
    Keys keys;
    keys.offsets.reserve(std::size_t(n) + 1);
    keys.bytes.reserve(std::size_t(n) * 24);
    // Each row also gets the first bytes of its key packed into one number, which decides most
    // comparisons: ten primary weights of six bits for the table-built key (they are 1..32, and 0
    // marks the end), the first eight bytes for ICU's key.
    std::vector<KeyedRow> rows;
    rows.reserve(std::size_t(n));
    for (int i = 0; i < n; ++i) {
        const std::size_t at = keys.bytes.size();
        if (simple)
            appendSimpleKey(headwords[std::size_t(i)], keys.bytes);
        else
            appendCollatorKey(headwords[std::size_t(i)], keys.bytes);
        keys.offsets.push_back(std::uint32_t(keys.bytes.size()));
        std::uint64_t head = 0;
        const std::size_t len = keys.bytes.size() - at;
        if (simple) {
            for (std::size_t k = 0; k < 10 && k < len && keys.bytes[at + k] != 0; ++k)
                head |= std::uint64_t(keys.bytes[at + k]) << (58 - 6 * k);
        } else {
            for (std::size_t k = 0; k < 8 && k < len; ++k)
                head |= std::uint64_t(keys.bytes[at + k]) << (56 - 8 * k);
        }
        rows.emplace_back(head, i);
    }
    sortByKey(rows, [&](int a, int b) {
        const int c = keys.compare(a, b);
        if (c != 0)
            return c < 0;
        const int raw = QStringView(headwords[std::size_t(a)]).compare(QStringView(headwords[std::size_t(b)]));
        return raw != 0 ? raw < 0 : a < b;
    });
    std::vector<int> order;
    order.reserve(rows.size());
    for (const auto& r : rows)
        order.push_back(r.second);
    return order;
}

int compareWithCollator(QStringView a, QStringView b) { return compareBy(appendCollatorKey, a, b); }

int compareWithSimpleKey(QStringView a, QStringView b) { return compareBy(appendSimpleKey, a, b); }

} // namespace lookup::detail
