#include "lookup/store/Collation.h"

#include "lookup/store/KeySort.h"

#include <unicode/ucol.h>

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <memory>

namespace lookup::detail {
namespace {

constexpr char16_t kSmallYa = 0x044F, kCapitalA = 0x0410; // А..я: capitals then small letters
constexpr char16_t kSmallYo = 0x0451, kCapitalYo = 0x0401;
constexpr unsigned char kPrimaryYe = 6; // е, whose primary weight ё shares

// ICU sort keys of many headwords, back to back.
struct Keys {
    std::vector<unsigned char> bytes;
    std::vector<std::uint32_t> offsets{0};

    int compare(int a, int b) const {
        const std::uint32_t la = offsets[a + 1] - offsets[a], lb = offsets[b + 1] - offsets[b];
        const int c = std::memcmp(bytes.data() + offsets[a], bytes.data() + offsets[b], std::min(la, lb));
        return c != 0 ? c : (la < lb ? -1 : la > lb ? 1 : 0);
    }
};

// Primary weight for the order without ICU: а–я 1..32 in either case, ё as е; 0 for a hyphen or a
// space, which are skipped as ICU skips shifted punctuation; -1 for any other character.
inline int primaryWeight(char16_t c) {
    if (c >= kCapitalA && c <= kSmallYa)
        return (c - kCapitalA) % 32 + 1;
    if (c == kSmallYo || c == kCapitalYo)
        return kPrimaryYe;
    return c == u'-' || c == u' ' ? 0 : -1;
}

bool isYo(char16_t c) {
    return c == kSmallYo || c == kCapitalYo;
}

// The order of ICU's keys at secondary strength, for headwords of Russian letters, hyphens and
// spaces: the letters' primary weights (a word that is a prefix of the other first), then, for the
// same letters, the first place where one has ё and the other е: ё is the greater.
int compareSimple(QStringView a, QStringView b) {
    qsizetype i = 0, j = 0;
    for (;;) {
        while (i < a.size() && primaryWeight(a[i].unicode()) == 0)
            ++i;
        while (j < b.size() && primaryWeight(b[j].unicode()) == 0)
            ++j;
        const bool endA = i == a.size(), endB = j == b.size();
        if (endA || endB)
            return endA == endB ? 0 : endA ? -1 : 1;
        const int pa = primaryWeight(a[i].unicode()), pb = primaryWeight(b[j].unicode());
        if (pa != pb)
            return pa < pb ? -1 : 1;
        ++i;
        ++j;
    }
}

int compareSimpleFully(QStringView a, QStringView b) {
    if (const int primary = compareSimple(a, b))
        return primary;
    for (qsizetype i = 0, j = 0;; ++i, ++j) {
        while (i < a.size() && primaryWeight(a[i].unicode()) == 0)
            ++i;
        while (j < b.size() && primaryWeight(b[j].unicode()) == 0)
            ++j;
        if (i == a.size() || j == b.size())
            return 0; // same letters, so both end together
        const bool ya = isYo(a[i].unicode()), yb = isYo(b[j].unicode());
        if (ya != yb)
            return ya ? 1 : -1;
    }
}

// The first twenty primary weights packed into six bits each, ten per number (0 marks the end);
// false when the headword has a character outside the table.
bool simpleHead(QStringView s, std::uint64_t& first, std::uint64_t& second) {
    std::uint64_t h[2] = {0, 0};
    int letters = 0;
    for (const char16_t *p = s.utf16(), *end = p + s.size(); p != end; ++p) {
        const unsigned c = *p;
        unsigned w;
        if (c - kCapitalA < 0x40u)
            w = ((c - kCapitalA) & 31u) + 1u;
        else if (c == kSmallYo || c == kCapitalYo)
            w = kPrimaryYe;
        else if (c == u'-' || c == u' ')
            continue;
        else
            return false;
        if (letters < 20)
            h[letters / 10] |= std::uint64_t(w) << (58 - 6 * (letters % 10));
        ++letters;
    }
    first = h[0];
    second = h[1];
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

} // namespace

bool hasSimpleKey(QStringView headword) {
    std::uint64_t first = 0, second = 0;
    return simpleHead(headword, first, second);
}

std::vector<int> dictionaryOrder(const Headwords& headwords) {
    const std::size_t n = headwords.size();
    // Each row gets the start of its key packed into one number, which decides most comparisons:
    // ten primary weights for the order without ICU, the first eight bytes of ICU's key otherwise.
    // Rows whose first ten letters agree are told apart by the next ten before anything else.
    std::vector<KeyedRow> rows;
    std::vector<std::uint64_t> nextHead(n);
    rows.reserve(n);
    bool simple = true;
    for (std::size_t i = 0; i < n && simple; ++i) {
        std::uint64_t head = 0;
        simple = simpleHead(headwords.at(i), head, nextHead[i]);
        rows.emplace_back(head, int(i));
    }
    Keys keys; // ICU's keys, when one headword needs them
    if (!simple) {
        rows.clear();
        keys.offsets.reserve(n + 1);
        for (std::size_t i = 0; i < n; ++i) {
            const std::size_t at = keys.bytes.size();
            appendCollatorKey(headwords.at(i), keys.bytes);
            keys.offsets.push_back(std::uint32_t(keys.bytes.size()));
            std::uint64_t head = 0;
            for (std::size_t k = 0; k < 8 && at + k < keys.bytes.size(); ++k)
                head |= std::uint64_t(keys.bytes[at + k]) << (56 - 8 * k);
            rows.emplace_back(head, int(i));
        }
    }
    auto compareRows = [&](int a, int b) {
        const QStringView ha = headwords.at(std::size_t(a)), hb = headwords.at(std::size_t(b));
        if (simple && nextHead[std::size_t(a)] != nextHead[std::size_t(b)])
            return nextHead[std::size_t(a)] < nextHead[std::size_t(b)] ? -1 : 1;
        const int c = simple ? compareSimpleFully(ha, hb) : keys.compare(a, b);
        return c != 0 ? c : ha.compare(hb);
    };
    const bool ordered = std::is_sorted(rows.begin(), rows.end(), [&](const KeyedRow& a, const KeyedRow& b) {
        return a.first != b.first ? a.first < b.first : compareRows(a.second, b.second) < 0;
    });
    if (!ordered)
        sortByKey(rows, [&](int a, int b) {
            const int c = compareRows(a, b);
            return c != 0 ? c < 0 : a < b;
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

int compareWithCollator(QStringView a, QStringView b) {
    Keys keys;
    for (const QStringView s : {a, b}) {
        appendCollatorKey(s, keys.bytes);
        keys.offsets.push_back(std::uint32_t(keys.bytes.size()));
    }
    return keys.compare(0, 1);
}

int compareWithSimpleKey(QStringView a, QStringView b) {
    return compareSimpleFully(a, b);
}

} // namespace lookup::detail
