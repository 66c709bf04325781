#include "HeadwordIndex.h"

#include "Headwords.h"
#include "StoreError.h"
#include "VolumeHeadwords.h"
#include "VolumeName.h"
#include "Win1251.h"

#include <algorithm>
#include <array>
#include <cstring>

namespace lookup {

namespace {

constexpr std::uint8_t kSmallYo = 0xB8, kSmallYe = 0xE5;
constexpr char kUnwritable = char(0x98); // unassigned in the code page: no typed text has it
constexpr char kEnd = '\0';
constexpr int kMostEdits = 2;

// The letters of `text` as the index matches them: its Windows-1251 bytes without stress marks, each
// character the code page cannot write (and U+0098 and NUL, which would stand for one) as
// kUnwritable; `unwritable` counts those.
QByteArray lettersOf(QStringView text, int& unwritable) {
    QByteArray bytes = toWin1251(text);
    unwritable = 0;
    if (!bytes.contains('?') && !bytes.contains(kUnwritable) && !bytes.contains(kEnd))
        return bytes;
    QByteArray letters;
    letters.reserve(bytes.size());
    qsizetype i = 0; // toWin1251 gives one byte per character, a surrogate pair's too
    for (const char b : bytes) {
        const char16_t u = text[i].unicode();
        i += QChar::isHighSurrogate(u) && i + 1 < text.size() && QChar::isLowSurrogate(text[i + 1].unicode()) ? 2 : 1;
        if (detail::isStressMark(u))
            continue;
        if ((b == '?' && u != u'?') || b == kUnwritable || b == kEnd) {
            letters.append(kUnwritable);
            ++unwritable;
        } else {
            letters.append(b);
        }
    }
    return letters;
}

// Each byte's key: lower-cased by the code page's rules, ё read as е.
const std::array<std::uint8_t, 256>& keyBytes() {
    static const std::array<std::uint8_t, 256> table = [] {
        std::array<std::uint8_t, 256> t{};
        for (int b = 0; b < 256; ++b) {
            const auto lowered = std::uint8_t(lowerWin1251(char(b)));
            t[std::size_t(b)] = lowered == kSmallYo ? kSmallYe : lowered;
        }
        return t;
    }();
    return table;
}

// Where each small letter sits on the Russian (ЙЦУКЕН) keyboard: row and column, -1 for none.
struct KeyPosition {
    int row = -1, column = -1;
};
const std::array<KeyPosition, 256>& keyPositions() {
    static const std::array<KeyPosition, 256> table = [] {
        std::array<KeyPosition, 256> t{};
        const QString rows[] = {QStringLiteral("йцукенгшщзхъ"), QStringLiteral("фывапролджэ"),
                                QStringLiteral("ячсмитьбю")};
        for (int r = 0; r < 3; ++r) {
            const QByteArray bytes = toWin1251(rows[r]);
            for (int c = 0; c < bytes.size(); ++c)
                t[std::uint8_t(bytes[c])] = {r, c};
        }
        return t;
    }();
    return table;
}

// Whether two keys touch on the keyboard: beside each other in a row, or in rows next to each other,
// where a lower row's key sits under the upper row's key of its column and the one right of it.
bool keyboardNeighbours(std::uint8_t a, std::uint8_t b) {
    KeyPosition p = keyPositions()[a], q = keyPositions()[b];
    if (p.row < 0 || q.row < 0)
        return false;
    if (p.row == q.row)
        return std::abs(p.column - q.column) == 1;
    if (p.row > q.row)
        std::swap(p, q);
    return q.row == p.row + 1 && (p.column == q.column || p.column == q.column + 1);
}

// The costs of the edits in the walk: sixteen per edit, so that the count of edits comes first, and
// a small weight that orders the edits of one count.
constexpr int kEdit = 16;
constexpr int kNeighbourReplaced = kEdit, kSwapped = kEdit + 1, kMissingOrExtra = kEdit + 2, kReplaced = kEdit + 3;

// The key of the letters at `letters` (ended by a NUL) against `key`: a prefix of it, when `prefix`,
// compares equal.
int compareKeys(const char* letters, const QByteArray& key, bool prefix) {
    const auto& keys = keyBytes();
    for (qsizetype i = 0; i < key.size(); ++i) {
        const std::uint8_t a = keys[std::uint8_t(letters[i])], b = std::uint8_t(key[i]);
        if (a != b)
            return a < b ? -1 : 1; // a headword that ends here (NUL) comes first
    }
    return prefix || letters[key.size()] == kEnd ? 0 : 1;
}

} // namespace

QByteArray HeadwordIndex::KeyOf(QStringView text) {
    int unwritable = 0;
    QByteArray bytes = lettersOf(text, unwritable);
    if (unwritable > 0)
        return {};
    const auto& keys = keyBytes();
    for (char& c : bytes)
        c = char(keys[std::uint8_t(c)]);
    return bytes;
}

void HeadwordIndex::add(QStringView headword) {
    int unwritable = 0;
    const QByteArray letters = lettersOf(headword, unwritable);
    if (letters.isEmpty() || unwritable > kMostEdits || 2 * unwritable >= letters.size())
        return;
    // Written otherwise than its letters: a stress mark left out, or a character written as kUnwritable.
    const bool otherwise = unwritable > 0 || letters.size() != headword.size();
    const QByteArray written = otherwise ? headword.toUtf8() : QByteArray();
    // Homonyms and a headword written twice are kept once from the start.
    const std::size_t hash = hashOf(letters, written);
    if (seen_.empty() || 4 * (starts_.size() + 1) > 3 * seen_.size())
        rehash(std::max<std::size_t>(1024, 2 * seen_.size()));
    std::size_t slot = hash & (seen_.size() - 1);
    for (; seen_[slot] != kNone; slot = (slot + 1) & (seen_.size() - 1))
        if (QByteArrayView(lettersAt(seen_[slot])) == letters && writtenAt(seen_[slot]) == QByteArrayView(written))
            return;
    const auto start = std::uint32_t(bytes_.size());
    seen_[slot] = start;
    starts_.push_back(start);
    bytes_.append(letters).append(kEnd);
    longest_ = std::max(longest_, std::size_t(letters.size()));
    if (otherwise) {
        otherwise_.push_back(start);
        written_.append(written);
        writtenStarts_.push_back(std::uint32_t(written_.size()));
    }
}

std::size_t HeadwordIndex::hashOf(QByteArrayView letters, QByteArrayView written) {
    std::uint64_t h = 14695981039346656037ull; // FNV-1a
    for (const char c : letters)
        h = (h ^ std::uint8_t(c)) * 1099511628211ull;
    for (const char c : written)
        h = (h ^ std::uint8_t(c)) * 1099511628211ull;
    return std::size_t(h ^ (h >> 29));
}

void HeadwordIndex::rehash(std::size_t slots) {
    seen_.assign(slots, kNone);
    for (const std::uint32_t start : starts_) {
        std::size_t slot = hashOf(QByteArrayView(lettersAt(start)), writtenAt(start)) & (slots - 1);
        while (seen_[slot] != kNone)
            slot = (slot + 1) & (slots - 1);
        seen_[slot] = start;
    }
}

QByteArrayView HeadwordIndex::writtenAt(std::uint32_t start) const {
    const auto at = std::lower_bound(otherwise_.begin(), otherwise_.end(), start);
    if (at == otherwise_.end() || *at != start)
        return {};
    const auto k = std::size_t(at - otherwise_.begin());
    return QByteArrayView(written_.constData() + writtenStarts_[k], writtenStarts_[k + 1] - writtenStarts_[k]);
}

int HeadwordIndex::compareHeadwords(std::uint32_t a, std::uint32_t b) const {
    // By key, then by the letters' bytes, then those written as their letters first, then by the
    // written form.
    const auto& keys = keyBytes();
    const auto* pa = reinterpret_cast<const std::uint8_t*>(lettersAt(a));
    const auto* pb = reinterpret_cast<const std::uint8_t*>(lettersAt(b));
    for (std::size_t i = 0;; ++i) {
        if (const auto ka = keys[pa[i]], kb = keys[pb[i]]; ka != kb)
            return ka < kb ? -1 : 1;
        if (pa[i] == 0)
            break;
    }
    if (const int letters = std::strcmp(lettersAt(a), lettersAt(b)); letters != 0)
        return letters < 0 ? -1 : 1;
    const QByteArrayView wa = writtenAt(a), wb = writtenAt(b);
    if (wa.isNull() || wb.isNull())
        return wa.isNull() == wb.isNull() ? 0 : (wa.isNull() ? -1 : 1);
    const int written = wa.compare(wb);
    return written < 0 ? -1 : (written > 0 ? 1 : 0);
}

void HeadwordIndex::finish() {
    // The offsets are sorted, the bytes stay where they were read: the index needs no second copy.
    std::sort(starts_.begin(), starts_.end(),
              [this](std::uint32_t a, std::uint32_t b) { return compareHeadwords(a, b) < 0; });
    starts_.erase(std::unique(starts_.begin(), starts_.end(),
                              [this](std::uint32_t a, std::uint32_t b) { return compareHeadwords(a, b) == 0; }),
                  starts_.end());
    starts_.shrink_to_fit();
    std::vector<std::uint32_t>().swap(seen_);
    bytes_.squeeze();
    otherwise_.shrink_to_fit();
    writtenStarts_.shrink_to_fit();
    written_.squeeze();
}

HeadwordIndex HeadwordIndex::Read(const QString& databaseFile, const std::atomic<bool>& cancel) {
    HeadwordIndex index;
    // The headwords come straight from the pages, one volume after the other: the index sorts them
    // itself, so no volume is kept or sorted on the way.
    for (const std::string_view name : kVolumeNames) {
        if (cancel)
            break;
        const Mark before = index.mark();
        try {
            ReadVolumeHeadwords(
                databaseFile, lookup::VolumeTableName(name), [&] { index.rollBack(before); },
                [&](QStringView headword) { index.add(headword); });
        } catch (const StoreError&) {
            index.rollBack(before); // a volume that cannot be read is left out whole
        }
    }
    index.finish();
    return index;
}

HeadwordIndex::Mark HeadwordIndex::mark() const {
    return {starts_.size(), std::size_t(bytes_.size()), otherwise_.size(), std::size_t(written_.size()), longest_};
}

void HeadwordIndex::rollBack(const Mark& m) {
    starts_.resize(m.starts);
    bytes_.truncate(qsizetype(m.bytes));
    otherwise_.resize(m.otherwise);
    writtenStarts_.resize(m.otherwise + 1);
    written_.truncate(qsizetype(m.written));
    longest_ = m.longest;
    rehash(std::max<std::size_t>(1024, seen_.size()));
}

QString HeadwordIndex::Headword(std::size_t i) const {
    if (const QByteArrayView written = writtenAt(starts_[i]); !written.isNull())
        return QString::fromUtf8(written);
    return fromWin1251(QByteArrayView(letters(i)));
}

std::size_t HeadwordIndex::MemoryBytes() const {
    return std::size_t(bytes_.capacity()) + std::size_t(written_.capacity()) +
           (starts_.capacity() + otherwise_.capacity() + writtenStarts_.capacity()) * sizeof(std::uint32_t);
}

std::uint8_t HeadwordIndex::keyAt(std::size_t i, std::size_t depth) const {
    return keyBytes()[std::uint8_t(letters(i)[depth])];
}

std::pair<std::size_t, std::size_t> HeadwordIndex::range(const QByteArray& key, bool prefix) const {
    if (key.isEmpty())
        return {0, 0};
    std::size_t lo = 0, hi = size();
    // The first headword not before the key, then the first after every one the key begins (or is).
    while (lo < hi) {
        const std::size_t mid = (lo + hi) / 2;
        if (compareKeys(letters(mid), key, prefix) < 0)
            lo = mid + 1;
        else
            hi = mid;
    }
    std::size_t first = lo;
    hi = size();
    while (lo < hi) {
        const std::size_t mid = (lo + hi) / 2;
        if (compareKeys(letters(mid), key, prefix) <= 0)
            lo = mid + 1;
        else
            hi = mid;
    }
    return {first, lo};
}

std::pair<std::size_t, std::size_t> HeadwordIndex::KeyRange(QStringView text) const {
    return range(KeyOf(text), false);
}

std::vector<std::size_t> HeadwordIndex::YoVariants(QStringView text, std::size_t limit) const {
    std::vector<std::size_t> found;
    int unwritable = 0;
    const QByteArray typed = lowerWin1251(lettersOf(text, unwritable));
    if (unwritable > 0 || !typed.contains(char(kSmallYe)))
        return found;
    QByteArray key = typed; // KeyOf(text), from the letters already lowered
    for (char& c : key)
        c = char(keyBytes()[std::uint8_t(c)]);
    const auto [first, last] = range(key, true);
    for (std::size_t i = first; i < last && found.size() < limit; ++i) {
        const char* written = letters(i);
        bool yo = false, other = false;
        for (qsizetype k = 0; k < typed.size() && !other; ++k) {
            const auto h = std::uint8_t(lowerWin1251(written[k])), t = std::uint8_t(typed[k]);
            if (h == t)
                continue;
            yo = t == kSmallYe && h == kSmallYo;
            other = !yo;
        }
        // (Within the range the two differ only where one has е and the other ё.)
        if (!other && yo)
            found.push_back(i);
    }
    return found;
}

std::vector<HeadwordIndex::Near> HeadwordIndex::NearHeadwords(QStringView text, int maxEdits, std::size_t limit) const {
    const QByteArray query = KeyOf(text);
    std::vector<Near> found;
    if (query.isEmpty() || empty() || limit == 0 || std::size_t(query.size()) > longest_ + std::size_t(maxEdits))
        return found;
    const int m = int(query.size());
    const int bound = maxEdits * kEdit + kEdit - 1;
    const auto q = [&](int j) { return std::uint8_t(query[j]); };
    // rows[d][j]: the cost from the first d letters of the walked key to the first j letters of the
    // query; path[d] the walked key's letter d.
    // (The walk goes no deeper than the longest headword.)
    std::vector<std::vector<int>> rows(std::min(std::size_t(m + maxEdits), longest_) + 1,
                                       std::vector<int>(std::size_t(m + 1)));
    std::vector<std::uint8_t> path(rows.size());
    for (int j = 0; j <= m; ++j)
        rows[0][std::size_t(j)] = j * kMissingOrExtra;
    // The candidates are gathered up to a bound many times the limit (short texts are near thousands
    // of headwords), then the nearest kept.
    const std::size_t gather = std::max<std::size_t>(limit * 64, 4096);

    const auto walk = [&](const auto& self, std::size_t depth, std::size_t lo, std::size_t hi) -> void {
        const std::vector<int>& row = rows[depth];
        while (lo < hi && letters(lo)[depth] == kEnd) {
            if (const int cost = row[std::size_t(m)]; cost > 0 && cost <= bound && found.size() < gather)
                found.push_back({lo, cost / kEdit, cost});
            ++lo;
        }
        if (depth + 1 >= rows.size())
            return;
        std::vector<int>& next = rows[depth + 1];
        while (lo < hi && found.size() < gather) {
            const std::uint8_t c = keyAt(lo, depth);
            std::size_t a = lo, b = hi; // the first headword of the range with another letter here
            while (a < b) {
                const std::size_t mid = (a + b) / 2;
                if (keyAt(mid, depth) <= c)
                    a = mid + 1;
                else
                    b = mid;
            }
            const std::size_t end = a;
            path[depth] = c;
            next[0] = int(depth + 1) * kMissingOrExtra;
            int best = next[0];
            for (int j = 1; j <= m; ++j) {
                const int replace =
                    c == q(j - 1) ? 0 : (keyboardNeighbours(c, q(j - 1)) ? kNeighbourReplaced : kReplaced);
                int cost = std::min({row[std::size_t(j)] + kMissingOrExtra, next[std::size_t(j - 1)] + kMissingOrExtra,
                                     row[std::size_t(j - 1)] + replace});
                if (depth >= 1 && j >= 2 && c == q(j - 2) && path[depth - 1] == q(j - 1) && c != q(j - 1))
                    cost = std::min(cost, rows[depth - 1][std::size_t(j - 2)] + kSwapped);
                next[std::size_t(j)] = cost;
                best = std::min(best, cost);
            }
            if (best <= bound)
                self(self, depth + 1, lo, end);
            lo = end;
        }
    };
    walk(walk, 0, 0, size());
    std::sort(found.begin(), found.end(), [](const Near& a, const Near& b) {
        return a.cost != b.cost ? a.cost < b.cost : a.position < b.position;
    });
    if (found.size() > limit)
        found.resize(limit);
    return found;
}

} // namespace lookup
