#include "Generator.h"

#include "Collation.h"
#include "Random.h"
#include "VolumeName.h"

#include <QBuffer>
#include <QFile>
#include <QHash>
#include <QLocale>
#include <QSet>

#include <algorithm>
#include <exception>
#include <numeric>
#include <system_error>
#include <thread>

namespace corpus {
namespace {

static_assert(std::accumulate(kVolumeShares.begin(), kVolumeShares.end(), 0) == 100000);

constexpr int kVolumes = int(lookup::kVolumeNames.size());
constexpr double kRefShare = 0.05;
constexpr double kHyphenShare = 0.008;
constexpr double kBackslashChance = 1.0 / 120;

// Streams of one seed, so that one use of the random numbers does not shift another.
enum Stream : std::uint64_t { kPick = 1, kHyphens, kKinds, kOrder, kSigns, kEntries = 1000 };

enum class Kind { Normal, Reference, Long, Huge };

QString capitalised(const QString& word) {
    QString s = word;
    if (!s.isEmpty())
        s[0] = s[0].toUpper();
    return s;
}

// Hyphenated headwords the list lacks: adverbs "по-русски" from adjectives "русский", and a few
// compounds of colours, indefinite pronouns and place names.
struct HyphenPool {
    std::vector<QString> adverbs;
    std::vector<QString> others;
};

HyphenPool hyphenPool(const QStringList& words) {
    HyphenPool pool;
    for (const QString& w : words)
        if (w.size() >= 7 && (w.endsWith(u"ский") || w.endsWith(u"цкий")) && w == w.toLower())
            pool.adverbs.push_back(QStringLiteral("по-") + w.chopped(1));
    const char16_t* shades[] = {u"светло", u"тёмно",  u"ярко",  u"бледно", u"серо",
                                u"сине",   u"красно", u"жёлто", u"зелёно", u"бело"};
    const char16_t* colours[] = {u"зелёный", u"синий",      u"красный",    u"жёлтый",    u"серый", u"голубой",
                                 u"розовый", u"коричневый", u"фиолетовый", u"оранжевый", u"белый", u"чёрный"};
    for (const char16_t* shade : shades)
        for (const char16_t* colour : colours) {
            const QString s = QString::fromUtf16(shade), c = QString::fromUtf16(colour);
            if (!c.startsWith(s.chopped(1)))
                pool.others.push_back(s + u'-' + c);
        }
    const char16_t* pronouns[] = {u"кто", u"что",    u"где",    u"куда",  u"когда",   u"как",   u"какой",
                                  u"чей", u"откуда", u"почему", u"зачем", u"сколько", u"отчего"};
    for (const char16_t* p : pronouns)
        for (const char16_t* particle : {u"то", u"нибудь", u"либо"})
            pool.others.push_back(QString::fromUtf16(p) + u'-' + QString::fromUtf16(particle));
    for (int i = 0; i < 8; ++i)
        pool.others.push_back(QStringLiteral("кое-") + QString::fromUtf16(pronouns[i]));
    for (const char16_t* place :
         {u"Йошкар-Ола", u"Улан-Удэ", u"Ростов-на-Дону", u"Комсомольск-на-Амуре", u"Петропавловск-Камчатский",
          u"Горно-Алтайск", u"Усть-Каменогорск", u"Нарьян-Мар", u"Ханты-Мансийск", u"Нью-Йорк"})
        pool.others.push_back(QString::fromUtf16(place));
    return pool;
}

// `total` split over the volumes by their shares (largest remainders), at most cap[v] each, the
// excess of a full volume spread over the others; with `total` >= 33 every volume that can have
// a row has one.
std::array<int, kVolumes> quotas(int total, const std::array<int, kVolumes>& cap) {
    std::array<int, kVolumes> quota{};
    int remaining = total;
    if (total >= kVolumes)
        for (int v = 0; v < kVolumes; ++v)
            if (cap[v] > 0) {
                quota[v] = 1;
                --remaining;
            }
    while (remaining > 0) {
        long long weight = 0;
        for (int v = 0; v < kVolumes; ++v)
            if (quota[v] < cap[v])
                weight += kVolumeShares[v];
        if (weight == 0)
            throw CorpusError(
                QStringLiteral("в списке слов слишком мало заглавных слов: недостаёт %1").arg(remaining).toStdString());
        std::array<int, kVolumes> add{};
        std::vector<std::pair<long long, int>> remainders;
        int given = 0;
        for (int v = 0; v < kVolumes; ++v)
            if (quota[v] < cap[v]) {
                const long long exact = static_cast<long long>(remaining) * kVolumeShares[v];
                add[v] = int(exact / weight);
                given += add[v];
                remainders.emplace_back(-(exact % weight), v);
            }
        std::sort(remainders.begin(), remainders.end());
        for (int i = 0; given < remaining; ++i, ++given)
            ++add[remainders[i].second];
        for (int v = 0; v < kVolumes; ++v) {
            const int take = std::min(add[v], cap[v] - quota[v]);
            quota[v] += take;
            remaining -= take;
        }
    }
    return quota;
}

std::vector<QString> pickHeadwords(const QStringList& words, int total, Rng& rng, Rng& hyphenRng) {
    std::array<std::vector<QString>, kVolumes> plain;
    QSet<QString> lower;
    lower.reserve(words.size());
    for (const QString& w : words)
        if (w == w.toLower())
            lower.insert(w);
    for (const QString& w : words) {
        const auto volume = volumeForHeadword(w);
        if (!volume)
            continue;
        if (w != w.toLower()) {
            const QString key = w.toLower();
            if (lower.contains(key))
                continue;
            lower.insert(key);
        }
        plain[lookup::VolumeIndex(*volume)].push_back(w);
    }

    HyphenPool pool = hyphenPool(words);
    hyphenRng.shuffle(pool.adverbs);
    hyphenRng.shuffle(pool.others);
    const int hyphens = int(total * kHyphenShare + 0.5);
    std::array<std::vector<QString>, kVolumes> hyphenated;
    const auto takeHyphens = [&](std::vector<QString>& from, int n) {
        for (int i = 0; i < n && i < int(from.size()); ++i)
            if (const auto volume = volumeForHeadword(from[i]); volume && !lower.contains(from[i].toLower()))
                hyphenated[lookup::VolumeIndex(*volume)].push_back(from[i]);
    };
    takeHyphens(pool.adverbs, hyphens / 2);
    takeHyphens(pool.others, hyphens - hyphens / 2);

    std::array<int, kVolumes> cap{};
    for (int v = 0; v < kVolumes; ++v)
        cap[v] = int(plain[v].size() + hyphenated[v].size());
    const std::array<int, kVolumes> quota = quotas(total, cap);

    std::vector<QString> chosen;
    chosen.reserve(total);
    for (int v = 0; v < kVolumes; ++v) {
        int need = quota[v];
        for (const QString& h : hyphenated[v])
            if (need > 0) {
                chosen.push_back(h);
                --need;
            }
        // A partial Fisher–Yates: the first `need` places get a uniform sample.
        std::vector<QString>& from = plain[v];
        for (int i = 0; i < need; ++i) {
            std::swap(from[i], from[i + rng.below(from.size() - i)]);
            chosen.push_back(from[i]);
        }
    }
    return chosen;
}

// Rewrites `signs` parts in 1,000 of `headwords` with signs (see generateCorpus), drawing from
// `rng` and the word list's small Russian words.
void addSigns(std::vector<QString>& headwords, const QStringList& words, int signs, Rng& rng) {
    std::vector<QString> small;
    for (const QString& w : words)
        if (w.size() >= 2 && w.size() <= 8 &&
            std::all_of(w.begin(), w.end(), [](QChar c) { return c.unicode() >= 0x0430 && c.unicode() <= 0x044F; }))
            small.push_back(w);
    if (small.empty())
        return;
    QSet<QString> folded;
    for (const QString& h : headwords)
        folded.insert(h.toCaseFolded());
    const char16_t* latin[] = {u"IT", u"TV", u"SMS", u"DVD", u"web", u"PR", u"VIP", u"online"};
    for (QString& h : headwords) {
        if (!rng.chance(signs / 1000.0))
            continue;
        const QString other = rng.pick(small);
        const int cut = h.size() > 2 ? rng.between(2, int(h.size()) - 1) : int(h.size());
        QString made;
        switch (rng.below(7)) {
        case 0:
            made = h + u'!';
            break;
        case 1:
            made = h + QStringLiteral(", ") + other;
            break;
        case 2:
            made = h.left(std::min(cut, 4)) + QStringLiteral(". ") + other.left(1) + u'.';
            break;
        case 3:
            made = h.left(cut) + (rng.chance(0.5) ? u'\'' : u'\u2019') + h.mid(cut);
            break;
        case 4:
            made = h + (rng.chance(0.5) ? u' ' : u'-') + QString::number(rng.between(1, 99));
            break;
        case 5:
            made = h + u'-' + QString::fromUtf16(rng.pick(latin));
            break;
        default:
            made = h + QStringLiteral(" (") + other + u')';
            break;
        }
        const QString key = made.toCaseFolded();
        if (made.size() > kMaxHeadwordUnits || volumeForHeadword(made) != volumeForHeadword(h) || folded.contains(key))
            continue;
        folded.insert(key);
        h = made;
    }
}

// The text of one entry, assembled from the word list.
class EntryWriter {
public:
    EntryWriter(const QStringList& words, Rng& rng, QString& out) : words_(words), rng_(rng), out_(out) {}

    void write(const QString& headword, Kind kind) {
        out_ += headword.toUpper();
        out_ += grammar(headword);
        switch (kind) {
        case Kind::Reference:
            out_ += rng_.chance(0.5) ? u"То же, что " : u"См. ";
            out_ += word();
            out_ += u'.';
            return;
        case Kind::Normal: {
            const int target = 40 + int(360 * (rng_.unit() + rng_.unit()) / 2);
            if (target < 300 || rng_.chance(0.6)) {
                sense(headword, target - int(out_.size()));
            } else {
                const int senses = std::clamp(target / 150, 2, 6);
                for (int i = 1; i <= senses; ++i)
                    numberedSense(headword, i, target / senses);
            }
            break;
        }
        case Kind::Long:
            article(headword, rng_.between(1500, 6000), 400);
            break;
        case Kind::Huge:
            article(headword, rng_.between(int(kHugeMinChars), 70000), 1500);
            break;
        }
        if (rng_.chance(kBackslashChance))
            insertBackslash();
    }

private:
    const QString& word() { return words_[qsizetype(rng_.below(words_.size()))]; }

    QString grammar(const QString& headword) {
        if (headword.front().isUpper())
            return rng_.chance(0.5) ? QStringLiteral(", собств. ") : QStringLiteral(" ");
        if (headword.endsWith(u"ть") || headword.endsWith(u"ться") || headword.endsWith(u"ти")) {
            const char16_t* tags[] = {u", несов. ", u", сов. ", u", -ю, -ешь; несов. ", u", -у, -ишь; сов. "};
            return QString::fromUtf16(rng_.pick(tags));
        }
        if (headword.endsWith(u"ый") || headword.endsWith(u"ий") || headword.endsWith(u"ой")) {
            const char16_t* tags[] = {u", -ая, -ое. ", u", прил. ", u", -ая, -ее; -ен, -на. "};
            return QString::fromUtf16(rng_.pick(tags));
        }
        if (headword.endsWith(u"о") || headword.endsWith(u"е"))
            return rng_.chance(0.5) ? QStringLiteral(", нареч. ") : QStringLiteral(", -а, ср. ");
        const char16_t* tags[] = {u", -а, м. ", u", -ы, ж. ", u", -и, ж. ", u", м. ", u", ж. ", u", нескл. "};
        return QString::fromUtf16(rng_.pick(tags));
    }

    void sentence() {
        const int n = rng_.between(3, 12);
        int inBrackets = 0;
        for (int i = 0; i < n; ++i) {
            if (i > 0) {
                const double r = rng_.unit();
                out_ += r < 0.10 ? QStringLiteral(", ") : r < 0.115 ? QStringView(u" — ") : QStringView(u" ");
                if (inBrackets == 0 && i + 1 < n && rng_.chance(0.03)) {
                    out_ += u'(';
                    inBrackets = rng_.between(1, 3);
                }
            }
            out_ += i == 0 ? capitalised(word()) : word();
            if (inBrackets > 0 && (--inBrackets == 0 || i + 1 == n)) {
                out_ += u')';
                inBrackets = 0;
            }
        }
        const double r = rng_.unit();
        out_ += r < 0.03 ? u'!' : r < 0.06 ? u'?' : r < 0.08 ? u'…' : u'.';
    }

    void example(const QString& headword) {
        const int n = rng_.between(2, 6), at = rng_.between(0, n - 1);
        out_ += u'«';
        for (int i = 0; i < n; ++i) {
            if (i > 0)
                out_ += u' ';
            if (i == at) {
                out_ += i == 0 ? headword.front().toUpper() : headword.front().toLower();
                out_ += u'.';
            } else {
                out_ += i == 0 ? capitalised(word()) : word();
            }
        }
        out_ += u"». ";
    }

    void sense(const QString& headword, int budget) {
        const qsizetype start = out_.size();
        if (rng_.chance(0.15)) {
            const char16_t* labels[] = {u"Разг. ", u"Перен. ", u"Устар. ", u"Спец. ", u"Книжн. ", u"Прост. "};
            out_ += rng_.pick(labels);
        }
        do {
            sentence();
            out_ += u' ';
        } while (out_.size() - start < budget);
        if (rng_.chance(0.4))
            example(headword);
        if (out_.endsWith(u' '))
            out_.chop(1);
    }

    void numberedSense(const QString& headword, int number, int budget) {
        if (out_.endsWith(u' '))
            out_.chop(1);
        out_ += u'\n';
        out_ += QString::number(number);
        out_ += u". ";
        sense(headword, budget);
    }

    // Numbered senses of about `perSense` characters until the entry has `target` characters;
    // now and then a sense gets a second paragraph.
    void article(const QString& headword, int target, int perSense) {
        for (int i = 1; out_.size() < target; ++i) {
            numberedSense(headword, i, rng_.between(perSense / 2, perSense * 3 / 2));
            if (rng_.chance(0.2)) {
                out_ += u'\n';
                sense(headword, perSense / 3);
            }
        }
    }

    // A backslash before a space or a line break, doubled, or as the text "\n".
    void insertBackslash() {
        std::vector<qsizetype> gaps;
        for (qsizetype i = 0; i < out_.size(); ++i)
            if (out_[i] == u' ' || out_[i] == u'\n')
                gaps.push_back(i);
        if (gaps.empty())
            return;
        const qsizetype at = rng_.pick(gaps);
        const double r = rng_.unit();
        out_.insert(at, r < 0.6 ? QStringView(u"\\") : r < 0.8 ? QStringView(u" \\\\") : QStringView(u" \\n"));
    }

    const QStringList& words_;
    Rng& rng_;
    QString& out_;
};

// Runs work(begin, end) over [0, n) split among a few threads (each entry has its own random
// numbers, so the split does not change the result); rethrows the exception of the first part
// that failed.
template <class Work> void inParallel(std::size_t n, const Work& work) {
    const std::size_t threads = std::clamp<std::size_t>(std::thread::hardware_concurrency(), 1, 8);
    if (threads == 1 || n < 1024) {
        work(0, n);
        return;
    }
    const std::size_t part = (n + threads - 1) / threads;
    std::vector<std::exception_ptr> errors(threads);
    const auto run = [&](std::size_t t) {
        try {
            work(std::min(n, t * part), std::min(n, (t + 1) * part));
        } catch (...) {
            errors[t] = std::current_exception();
        }
    };
    std::vector<std::thread> pool;
    for (std::size_t t = 1; t < threads; ++t) {
        try {
            pool.emplace_back(run, t);
        } catch (const std::system_error&) {
            run(t);
        }
    }
    run(0);
    for (std::thread& thread : pool)
        thread.join();
    for (const std::exception_ptr& error : errors)
        if (error)
            std::rethrow_exception(error);
}

std::vector<Kind> kinds(int total, Rng& rng) {
    std::vector<Kind> kind(total, Kind::Normal);
    std::vector<int> order(total);
    std::iota(order.begin(), order.end(), 0);
    rng.shuffle(order);
    const int huge = total >= 1000 ? std::max(1, total / 8000) : 0;
    const int longs = int(total * kLongShare + 0.5), refs = int(total * kRefShare + 0.5);
    int i = 0;
    for (int n = 0; n < huge && i < total; ++n)
        kind[order[i++]] = Kind::Huge;
    for (int n = 0; n < longs && i < total; ++n)
        kind[order[i++]] = Kind::Long;
    for (int n = 0; n < refs && i < total; ++n)
        kind[order[i++]] = Kind::Reference;
    return kind;
}

} // namespace

QStringList readWordList(const QString& path) {
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        throw CorpusError(QStringLiteral("Не удаётся прочитать список слов «%1»: %2 (он входит в пакет hunspell-ru)")
                              .arg(path, file.errorString())
                              .toStdString());
    const QString text = QString::fromUtf8(file.readAll());
    QStringList words;
    QSet<QString> seen;
    bool first = true;
    for (QStringView line : QStringView(text).split(u'\n')) {
        if (std::exchange(first, false))
            continue;
        qsizetype end = 0;
        while (end < line.size() && line[end] != u'/' && !line[end].isSpace())
            ++end;
        const QString word = line.first(end).toString();
        if (!word.isEmpty() && !seen.contains(word)) {
            seen.insert(word);
            words.push_back(word);
        }
    }
    if (words.isEmpty())
        throw CorpusError(QStringLiteral("В списке слов «%1» нет ни одного слова").arg(path).toStdString());
    return words;
}

std::vector<Row> generateCorpus(const QStringList& words, const Options& options) {
    if (options.headwords < 0)
        throw CorpusError(QStringLiteral("Число заглавных слов не может быть отрицательным: %1")
                              .arg(options.headwords)
                              .toStdString());
    if (options.homonyms < 1)
        throw CorpusError(
            QStringLiteral("Число омонимов должно быть не меньше 1: %1").arg(options.homonyms).toStdString());
    if (options.signs < 0 || options.signs > 1000)
        throw CorpusError(QStringLiteral("Доля заглавных слов со знаками задаётся в тысячных, от 0 до 1000: %1")
                              .arg(options.signs)
                              .toStdString());
    if (words.isEmpty())
        throw CorpusError("Список слов пуст");
    Rng pick(options.seed, kPick), hyphenRng(options.seed, kHyphens), kindRng(options.seed, kKinds);
    const int distinct = int((qint64(options.headwords) + options.homonyms - 1) / options.homonyms);
    std::vector<QString> headwords = pickHeadwords(words, distinct, pick, hyphenRng);
    if (options.signs > 0) {
        Rng signRng(options.seed, kSigns);
        addSigns(headwords, words, options.signs, signRng);
    }
    const std::vector<Kind> kind = kinds(options.headwords, kindRng);

    std::vector<Row> rows(std::size_t(options.headwords));
    inParallel(rows.size(), [&](std::size_t begin, std::size_t end) {
        for (std::size_t i = begin; i < end; ++i) {
            Rng rng(options.seed, kEntries + i);
            rows[i].headword = headwords[i / std::size_t(options.homonyms)];
            rows[i].entry.reserve(kind[i] == Kind::Huge ? 72000 : kind[i] == Kind::Long ? 9500 : 800);
            EntryWriter(words, rng, rows[i].entry).write(rows[i].headword, kind[i]);
        }
    });
    if (options.order == Order::Dictionary) {
        sortInDictionaryOrder(rows);
    } else {
        Rng order(options.seed, kOrder);
        order.shuffle(rows);
    }
    return rows;
}

void sortInDictionaryOrder(std::vector<Row>& rows) {
    std::vector<QString> headwords;
    headwords.reserve(rows.size());
    for (const Row& row : rows)
        headwords.push_back(row.headword);
    std::vector<Row> sorted;
    sorted.reserve(rows.size());
    for (const int i : lookup::dictionaryOrder(headwords))
        sorted.push_back(std::move(rows[std::size_t(i)]));
    rows = std::move(sorted);
}

qint64 writeTsv(const std::vector<Row>& rows, QIODevice& out) {
    constexpr std::size_t kBlock = 16384;
    qint64 written = 0;
    std::vector<QByteArray> lines;
    for (std::size_t start = 0; start < rows.size(); start += kBlock) {
        lines.assign(std::min(kBlock, rows.size() - start), QByteArray());
        inParallel(lines.size(), [&](std::size_t begin, std::size_t end) {
            for (std::size_t i = begin; i < end; ++i)
                lines[i] = tsvLine(rows[start + i]);
        });
        for (const QByteArray& line : lines) {
            if (out.write(line) != line.size())
                throw CorpusError(QStringLiteral("Ошибка записи: %1").arg(out.errorString()).toStdString());
            written += line.size();
        }
    }
    return written;
}

QByteArray toTsv(const std::vector<Row>& rows) {
    QByteArray text;
    qsizetype size = 0;
    for (const Row& row : rows)
        size += 2 * (row.headword.size() + row.entry.size()) + 2;
    text.reserve(size);
    QBuffer buffer(&text);
    buffer.open(QIODevice::WriteOnly);
    writeTsv(rows, buffer);
    return text;
}

std::array<int, 33> rowsPerVolume(const std::vector<Row>& rows) {
    std::array<int, 33> counts{};
    for (const Row& row : rows)
        if (const auto volume = volumeForHeadword(row.headword))
            ++counts[lookup::VolumeIndex(*volume)];
    return counts;
}

} // namespace corpus
