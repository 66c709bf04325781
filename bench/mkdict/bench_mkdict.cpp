// First the peak memory (maximum resident set) of the mkdict program on a large source of each
// format (MEMORY_CARDS cards: TSV, DSL in UTF-16LE plain and compressed and in Windows-1251, StarDict
// with its .dict plain and compressed, dictd with its .index in headword order), against the size
// of its output. Then the time to convert a dictionary source of 150,000 cards into db1.mdb, per
// source format: the sources are generated here (Russian-like headwords, entries of 2-6 lines with
// the format's markup), written to a temporary folder, then read and written by mkdict's library
// three times; the medians of the read, the write and the whole are printed, and how close the
// bounds of the file's size that mkdict checks against the 2 GB limit come to the file written.
// Usage: bench_mkdict [CARDS [MEMORY_CARDS [FORMAT]]]   (default 150000 and 1000000; 0: no figures of that
// kind; FORMAT: only the peak-memory lines whose name contains it, such as "DSL" or "dictd")

#include "Dictionary.h"
#include "Stats.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QStringEncoder>
#include <QTemporaryDir>
#include <QtEndian>

#include <zlib.h>

#include <fcntl.h>
#include <malloc.h>
#include <spawn.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <functional>
#include <numeric>
#include <random>
#include <vector>

namespace {

using Clock = std::chrono::steady_clock;

double millis(Clock::duration d) {
    return std::chrono::duration<double, std::milli>(d).count();
}

using bench::median;

// One dictionary entry before it takes on a format. Every writer below gets the same cards, so the
// formats are compared on the same content.
struct Card {
    QString headword;
    QStringList lines;
};

// The seeds of the timed sources' cards and of the peak-memory sources'.
constexpr unsigned kTimedSeed = 12345, kMemorySeed = 54321;

// Cards of Russian-like headwords and entries of 2-6 numbered lines, the same for the same seed.
class CardMaker {
public:
    explicit CardMaker(unsigned seed) : rng_(seed) {}

    Card next() {
        static const QString first = QString::fromUtf8("абвгдеёжзийклмнопрстуфхцчшщэюя");
        static const QString letters = QString::fromUtf8("абвгдежзийклмнопрстуфхцчшщъыьэюяё");
        static const QStringList words = QString::fromUtf8("часть речи значение слова пример употребления "
                                                           "устаревшее разговорное книжное переносное действие "
                                                           "предмет признак состояние свойство человек время место "
                                                           "образ")
                                             .split(u' ');
        Card c;
        c.headword = first[pick(int(first.size()))];
        for (int k = 3 + pick(10); k > 0; --k)
            c.headword += letters[pick(int(letters.size()))];
        for (int l = 2 + pick(5); l > 0; --l) {
            QString line = QString::number(l) + QStringLiteral(". ");
            for (int w = 5 + pick(15); w > 0; --w)
                line += words[pick(int(words.size()))] + u' ';
            c.lines << line.trimmed();
        }
        return c;
    }

private:
    int pick(int n) { return int(rng_() % unsigned(n)); }
    std::mt19937 rng_;
};

// A source file written as it is made (so that this process stays small), compressed by gzip when
// asked; offset() counts the bytes before compression.
class SourceFile {
public:
    SourceFile(const QString& path, bool compressed) : file_(path), compressed_(compressed) {
        if (!file_.open(QIODevice::WriteOnly))
            qFatal("cannot write %s", qPrintable(path));
        if (compressed_)
            deflateInit2(&z_, Z_BEST_SPEED, Z_DEFLATED, 16 + MAX_WBITS, 8, Z_DEFAULT_STRATEGY);
    }
    ~SourceFile() {
        if (compressed_) {
            deflateSome(Z_FINISH);
            deflateEnd(&z_);
        }
    }
    SourceFile(const SourceFile&) = delete;
    SourceFile& operator=(const SourceFile&) = delete;

    void write(QByteArrayView bytes) {
        offset_ += bytes.size();
        if (!compressed_) {
            if (file_.write(bytes.data(), bytes.size()) != bytes.size())
                qFatal("cannot write %s", qPrintable(file_.fileName()));
            return;
        }
        z_.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(bytes.data()));
        z_.avail_in = uInt(bytes.size());
        deflateSome(Z_NO_FLUSH);
    }
    qint64 offset() const { return offset_; }

private:
    void deflateSome(int flush) {
        char out[1 << 16];
        do {
            z_.next_out = reinterpret_cast<Bytef*>(out);
            z_.avail_out = sizeof out;
            deflate(&z_, flush);
            file_.write(out, qint64(sizeof out - z_.avail_out));
        } while (z_.avail_out == 0);
    }

    QFile file_;
    bool compressed_;
    z_stream z_{};
    qint64 offset_ = 0;
};

QString tsvLine(const Card& c) {
    return c.headword + u'\t' + c.lines.join(QStringLiteral("\\n")) + u'\n';
}

QString dslHeader() {
    return QStringLiteral("#NAME \"bench\"\n#INDEX_LANGUAGE \"Russian\"\n#CONTENTS_LANGUAGE \"Russian\"\n\n");
}

QString dslCard(const Card& c) {
    QString s = c.headword + u'\n';
    for (qsizetype l = 0; l < c.lines.size(); ++l)
        s += QStringLiteral("\t[m%1][b]~[/b] [i]%2[/i][/m]\n").arg(l == 0 ? 1 : 2).arg(c.lines[l]);
    return s;
}

QByteArray utf16le(const QString& s) {
    QByteArray out(s.size() * 2, Qt::Uninitialized);
    for (qsizetype i = 0; i < s.size(); ++i)
        qToLittleEndian(s[i].unicode(), out.data() + 2 * i);
    return out;
}

QByteArray bigEndian32(quint32 v) {
    char b[4];
    qToBigEndian(v, b);
    return QByteArray(b, 4);
}

// Writes a number in base 64, highest digit first and without padding, as dictd's index has it;
// this is not the encoding of bytes. 100 is 1*64 + 36 and gives "Bk"; the do-while makes 0 "A"
// instead of an empty string.
QString base64(quint64 v) {
    static const char digits[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
    QString s;
    do {
        s.prepend(QLatin1Char(digits[v % 64]));
        v /= 64;
    } while (v > 0);
    return s;
}

// The sources, each of `count` cards of CardMaker(seed) written a card at a time (so that this
// process stays small) to `base` and the format's extensions; each returns the path to give mkdict.

QString tsvSource(const QString& base, int count, unsigned seed) {
    const QString path = base + QStringLiteral(".tsv");
    SourceFile f(path, false);
    CardMaker maker(seed);
    for (int i = 0; i < count; ++i)
        f.write(tsvLine(maker.next()).toUtf8());
    return path;
}

// A DSL source in UTF-16LE with its mark, or in Windows-1251 (its header names Russian).
QString dslSource(const QString& base, int count, unsigned seed, bool compressed, bool windows1251) {
    const QString path = base + (compressed ? QStringLiteral(".dsl.dz") : QStringLiteral(".dsl"));
    SourceFile f(path, compressed);
    QStringEncoder cp1251("windows-1251");
    const auto encode = [&](const QString& text) {
        return windows1251 ? QByteArray(cp1251.encode(text)) : utf16le(text);
    };
    if (!windows1251)
        f.write("\xFF\xFE");
    f.write(encode(dslHeader()));
    CardMaker maker(seed);
    for (int i = 0; i < count; ++i)
        f.write(encode(dslCard(maker.next())));
    return path;
}

// StarDict as its tools write it: the .dict in .idx order, plain or compressed, of plain text
// (type m) or HTML (type h).
QString starDictSource(const QString& base, int count, unsigned seed, bool compressed, bool html) {
    qint64 idxBytes = 0;
    {
        SourceFile dict(base + (compressed ? QStringLiteral(".dict.dz") : QStringLiteral(".dict")), compressed);
        SourceFile idx(base + QStringLiteral(".idx"), false);
        CardMaker maker(seed);
        for (int i = 0; i < count; ++i) {
            const Card c = maker.next();
            const QByteArray text =
                (html ? QStringLiteral("<b>%1</b><br>").arg(c.headword) + c.lines.join(QStringLiteral("<br>&nbsp;"))
                      : c.lines.join(u'\n'))
                    .toUtf8();
            idx.write(c.headword.toUtf8() + '\0' + bigEndian32(quint32(dict.offset())) +
                      bigEndian32(quint32(text.size())));
            dict.write(text);
        }
        idxBytes = idx.offset();
    }
    SourceFile ifo(base + QStringLiteral(".ifo"), false);
    ifo.write(QStringLiteral("StarDict's dict ifo file\nversion=2.4.2\nwordcount=%1\nidxfilesize=%2\nbookname=bench\n"
                             "sametypesequence=%3\n")
                  .arg(count)
                  .arg(idxBytes)
                  .arg(html ? QStringLiteral("h") : QStringLiteral("m"))
                  .toUtf8());
    return base + QStringLiteral(".ifo");
}

// dictd with its .dict.dz in card order and its .index in card order too, or sorted by headword as
// dictfmt writes it, so that the index points all over the .dict.
QString dictdSource(const QString& base, int count, unsigned seed, bool sortedIndex) {
    QByteArray headwords; // every headword's UTF-8 and a NUL: one allocation, given back when done
    std::vector<qint64> at;
    std::vector<std::pair<quint32, quint32>> articles;
    at.reserve(size_t(count));
    articles.reserve(size_t(count));
    {
        SourceFile dict(base + QStringLiteral(".dict.dz"), true);
        CardMaker maker(seed);
        for (int i = 0; i < count; ++i) {
            const Card c = maker.next();
            const QByteArray text = (c.headword + u'\n' + c.lines.join(u'\n') + u'\n').toUtf8();
            at.push_back(headwords.size());
            headwords += c.headword.toUtf8() + '\0';
            articles.emplace_back(quint32(dict.offset()), quint32(text.size()));
            dict.write(text);
        }
    }
    std::vector<int> order(static_cast<size_t>(count));
    std::iota(order.begin(), order.end(), 0);
    const auto word = [&](int i) { return QByteArrayView(headwords.constData() + at[size_t(i)]); };
    if (sortedIndex)
        std::stable_sort(order.begin(), order.end(), [&](int a, int b) { return word(a) < word(b); });
    SourceFile index(base + QStringLiteral(".index"), false);
    for (int i : order)
        index.write(word(i).toByteArray() + '\t' + base64(articles[size_t(i)].first).toLatin1() + '\t' +
                    base64(articles[size_t(i)].second).toLatin1() + '\n');
    return base + QStringLiteral(".index");
}

// The size of the source's files: those named like its main file, whatever the extension.
qint64 sourceBytes(const QString& path) {
    const QFileInfo main(path);
    qint64 bytes = 0;
    // baseName stops at the first dot, so dictd.index also finds dictd.dict.dz. This relies on
    // each writer using a base name of its own in the shared folder. Compressed files count at
    // their size on disk.
    for (const QFileInfo& f : main.dir().entryInfoList({main.baseName() + QStringLiteral(".*")}, QDir::Files))
        bytes += f.size();
    return bytes;
}

void removeSource(const QString& path) {
    const QFileInfo main(path);
    for (const QFileInfo& f : main.dir().entryInfoList({main.baseName() + QStringLiteral(".*")}, QDir::Files))
        QFile::remove(f.filePath());
}

// The peak memory (maximum resident set) of the mkdict program converting the source at `source`,
// against the size of the file it writes.
void measurePeakMemory(const char* name, int count, const QString& source, const QString& dir) {
    const QString output = dir + QStringLiteral("/peak-output.mdb");
    const QByteArray program = QByteArrayLiteral(MKDICT_PATH), in = QFile::encodeName(source),
                     out = QFile::encodeName(output);
    char* const argv[] = {const_cast<char*>(program.constData()), const_cast<char*>(in.constData()),
                          const_cast<char*>(out.constData()), nullptr};
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, STDOUT_FILENO, "/dev/null", O_WRONLY, 0);
    pid_t pid = 0;
    const auto t0 = Clock::now();
    if (posix_spawn(&pid, argv[0], &actions, nullptr, argv, environ) != 0)
        qFatal("cannot start %s", argv[0]);
    posix_spawn_file_actions_destroy(&actions);
    int status = 0;
    rusage usage{};
    wait4(pid, &status, 0, &usage);
    const double seconds = std::chrono::duration<double>(Clock::now() - t0).count();
    if (!WIFEXITED(status) || WEXITSTATUS(status) != 0)
        qFatal("mkdict failed on %s", qPrintable(source));
    const double peak = double(usage.ru_maxrss) * 1024, file = double(QFileInfo(output).size());
    std::printf("  peak memory of mkdict, %d cards, %-24s %5.0f MB for a db1.mdb of %4.0f MB (%.3f of it; source "
                "%4.0f MB, %5.1f s)\n",
                count, name, peak / 1e6, file / 1e6, peak / file, double(sourceBytes(source)) / 1e6, seconds);
    std::fflush(stdout);
    QFile::remove(output);
}

} // namespace

int main(int argc, char* argv[]) {
    QCoreApplication app(argc, argv);
    const int count = argc > 1 ? std::atoi(argv[1]) : 150000;
    const int memoryCards = argc > 2 ? std::atoi(argv[2]) : 1000000;
    const QByteArray only = argc > 3 ? QByteArray(argv[3]) : QByteArray();
    QTemporaryDir dir;
    // First, while this process is small: the child's peak counts the memory it started with.
    const QString memory = dir.filePath(QStringLiteral("memory"));
    const int n = memoryCards;
    const unsigned seed = kMemorySeed;
    const std::vector<std::pair<const char*, std::function<QString()>>> large = {
        {"TSV", [&] { return tsvSource(memory, n, seed); }},
        {"DSL UTF-16LE", [&] { return dslSource(memory, n, seed, false, false); }},
        {"DSL UTF-16LE .dsl.dz", [&] { return dslSource(memory, n, seed, true, false); }},
        {"DSL Windows-1251", [&] { return dslSource(memory, n, seed, false, true); }},
        {"StarDict .dict", [&] { return starDictSource(memory + QStringLiteral("-stardict"), n, seed, false, false); }},
        {"StarDict .dict.dz",
         [&] { return starDictSource(memory + QStringLiteral("-stardict"), n, seed, true, false); }},
        {"dictd .dict.dz", [&] { return dictdSource(memory + QStringLiteral("-dictd"), n, seed, true); }},
    };
    for (const auto& [name, make] : large) {
        if (memoryCards <= 0 || !QByteArrayView(name).contains(only))
            continue;
        const QString source = make();
        malloc_trim(0); // what making it took is given back before mkdict starts
        measurePeakMemory(name, memoryCards, source, dir.path());
        removeSource(source);
    }
    if (count <= 0)
        return 0;
    struct Source {
        const char* name;
        QString path;
    };
    const auto at = [&](const char* name) { return dir.filePath(QLatin1StringView(name)); };
    const std::vector<Source> sources = {
        {"TSV", tsvSource(at("tsv"), count, kTimedSeed)},
        {"DSL (UTF-16LE, markup)", dslSource(at("dsl"), count, kTimedSeed, false, false)},
        {"DSL .dsl.dz", dslSource(at("dz"), count, kTimedSeed, true, false)},
        {"StarDict m, .dict.dz", starDictSource(at("stardict-m"), count, kTimedSeed, true, false)},
        {"StarDict h (HTML), .dict.dz", starDictSource(at("stardict-h"), count, kTimedSeed, true, true)},
        {"dictd, .dict.dz", dictdSource(at("dictd"), count, kTimedSeed, false)},
    };
    const QString out = dir.filePath(QStringLiteral("db1.mdb"));
    std::printf("bench_mkdict: %d cards per source, median of 3 runs (read: source to volumes; write: db1.mdb)\n",
                count);
    for (const Source& s : sources) {
        std::vector<double> read, written, total;
        qint64 headwords = 0;
        mkdict::FileSize bounds;
        for (int run = 0; run < 3; ++run) {
            const auto t0 = Clock::now();
            mkdict::Conversion c = mkdict::readSource(s.path);
            const auto t1 = Clock::now();
            jet::writeDatabase(out, c.volumes);
            const auto t2 = Clock::now();
            read.push_back(millis(t1 - t0));
            written.push_back(millis(t2 - t1));
            total.push_back(millis(t2 - t0));
            headwords = c.report.totalHeadwords();
            bounds = c.size;
        }
        const double file = double(QFileInfo(out).size());
        std::printf("  %-28s read %7.0f ms  write %6.0f ms  total %7.0f ms  (%lld headwords, source files %.1f MB, "
                    "db1.mdb %.1f MB, size bounds %.3f-%.3f of it)\n",
                    s.name, median(read), median(written), median(total), static_cast<long long>(headwords),
                    double(sourceBytes(s.path)) / 1e6, file / 1e6, double(bounds.lower) / file,
                    double(bounds.upper) / file);
        std::fflush(stdout);
    }
    return 0;
}
