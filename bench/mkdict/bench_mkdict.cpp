// Time to convert a dictionary source of 150,000 cards into db1.mdb, per source format: the
// sources are generated here (Russian-like headwords, entries of 2-6 lines with the format's
// markup), written to a temporary folder, then read and written by mkdict's library three times;
// the medians of the read, the write and the whole are printed, and how close the bounds of the
// file's size that mkdict checks against the 2 GB limit come to the file written. Then the peak
// memory (maximum resident set) of the mkdict program on a TSV source of MEMORY_CARDS cards, against
// the size of its output.
// Usage: bench_mkdict [CARDS [MEMORY_CARDS]]   (default 150000 and 1000000; 0: no memory figure)

#include "Dictionary.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>
#include <QtEndian>

#include <zlib.h>

#include <fcntl.h>
#include <spawn.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <functional>
#include <random>
#include <vector>

namespace {

using Clock = std::chrono::steady_clock;

double millis(Clock::duration d) {
    return std::chrono::duration<double, std::milli>(d).count();
}

double median(std::vector<double> v) {
    std::sort(v.begin(), v.end());
    return v[v.size() / 2];
}

struct Card {
    QString headword;
    QStringList lines;
};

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

std::vector<Card> generate(int count) {
    CardMaker maker(12345);
    std::vector<Card> cards;
    cards.reserve(size_t(count));
    for (int i = 0; i < count; ++i)
        cards.push_back(maker.next());
    return cards;
}

QString tsvLine(const Card& c) {
    return c.headword + u'\t' + c.lines.join(QStringLiteral("\\n")) + u'\n';
}

// The peak memory of the mkdict program converting a TSV source of `count` cards (written a card
// at a time, so that this process stays small), against the size of the file it writes.
void measurePeakMemory(int count, const QString& dir) {
    const QString source = dir + QStringLiteral("/memory.tsv"), output = dir + QStringLiteral("/memory.mdb");
    {
        QFile f(source);
        if (!f.open(QIODevice::WriteOnly))
            qFatal("cannot write %s", qPrintable(source));
        CardMaker maker(54321);
        for (int i = 0; i < count; ++i)
            f.write(tsvLine(maker.next()).toUtf8());
    }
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
    std::printf("  peak memory of mkdict, %d TSV cards: %.0f MB for a db1.mdb of %.0f MB (%.3f of it; source %.0f MB, "
                "%.1f s)\n",
                count, peak / 1e6, file / 1e6, peak / file, double(QFileInfo(source).size()) / 1e6, seconds);
    QFile::remove(source);
    QFile::remove(output);
}

void appendBigEndian(QByteArray& out, quint32 v) {
    char b[4];
    qToBigEndian(v, b);
    out.append(b, 4);
}

QByteArray gzip(const QByteArray& data) {
    z_stream z{};
    deflateInit2(&z, Z_BEST_SPEED, Z_DEFLATED, 16 + MAX_WBITS, 8, Z_DEFAULT_STRATEGY);
    QByteArray out(qsizetype(deflateBound(&z, uLong(data.size()))), Qt::Uninitialized);
    z.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(data.data()));
    z.avail_in = uInt(data.size());
    z.next_out = reinterpret_cast<Bytef*>(out.data());
    z.avail_out = uInt(out.size());
    deflate(&z, Z_FINISH);
    out.resize(qsizetype(z.total_out));
    deflateEnd(&z);
    return out;
}

void write(const QString& path, const QByteArray& bytes) {
    QFile f(path);
    if (!f.open(QIODevice::WriteOnly) || f.write(bytes) != bytes.size())
        qFatal("cannot write %s", qPrintable(path));
}

QByteArray utf16le(const QString& s) {
    QByteArray out("\xFF\xFE", 2);
    out.resize(2 + s.size() * 2);
    for (qsizetype i = 0; i < s.size(); ++i)
        qToLittleEndian(s[i].unicode(), out.data() + 2 + 2 * i);
    return out;
}

QString writeTsv(const std::vector<Card>& cards, const QString& dir) {
    QString s;
    for (const Card& c : cards)
        s += tsvLine(c);
    const QString path = dir + QStringLiteral("/tsv.tsv");
    write(path, s.toUtf8());
    return path;
}

QString dslText(const std::vector<Card>& cards) {
    QString s = QStringLiteral("#NAME \"bench\"\n#INDEX_LANGUAGE \"Russian\"\n#CONTENTS_LANGUAGE \"Russian\"\n\n");
    for (const Card& c : cards) {
        s += c.headword + u'\n';
        for (qsizetype l = 0; l < c.lines.size(); ++l)
            s += QStringLiteral("\t[m%1][b]~[/b] [i]%2[/i][/m]\n").arg(l == 0 ? 1 : 2).arg(c.lines[l]);
    }
    return s;
}

QString writeDsl(const std::vector<Card>& cards, const QString& dir, bool compressed) {
    const QString path = dir + (compressed ? QStringLiteral("/dz.dsl.dz") : QStringLiteral("/dsl.dsl"));
    const QByteArray bytes = utf16le(dslText(cards));
    write(path, compressed ? gzip(bytes) : bytes);
    return path;
}

QString writeStarDict(const std::vector<Card>& cards, const QString& dir, bool html) {
    QByteArray idx, dict;
    for (const Card& c : cards) {
        const QByteArray text =
            (html ? QStringLiteral("<b>%1</b><br>").arg(c.headword) + c.lines.join(QStringLiteral("<br>&nbsp;"))
                  : c.lines.join(u'\n'))
                .toUtf8();
        idx += c.headword.toUtf8() + '\0';
        appendBigEndian(idx, quint32(dict.size()));
        appendBigEndian(idx, quint32(text.size()));
        dict += text;
    }
    const QString base = dir + (html ? QStringLiteral("/stardict-h") : QStringLiteral("/stardict-m"));
    write(base + QStringLiteral(".ifo"),
          QStringLiteral("StarDict's dict ifo file\nversion=2.4.2\nwordcount=%1\nidxfilesize=%2\nbookname=bench\n"
                         "sametypesequence=%3\n")
              .arg(cards.size())
              .arg(idx.size())
              .arg(html ? QStringLiteral("h") : QStringLiteral("m"))
              .toUtf8());
    write(base + QStringLiteral(".idx"), idx);
    write(base + QStringLiteral(".dict.dz"), gzip(dict));
    return base + QStringLiteral(".ifo");
}

QString base64(quint64 v) {
    static const char digits[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
    QString s;
    do {
        s.prepend(QLatin1Char(digits[v % 64]));
        v /= 64;
    } while (v > 0);
    return s;
}

QString writeDictd(const std::vector<Card>& cards, const QString& dir) {
    QString index;
    QByteArray dict;
    for (const Card& c : cards) {
        const QByteArray text = (c.headword + u'\n' + c.lines.join(u'\n') + u'\n').toUtf8();
        index += c.headword + u'\t' + base64(quint64(dict.size())) + u'\t' + base64(quint64(text.size())) + u'\n';
        dict += text;
    }
    write(dir + QStringLiteral("/dictd.index"), index.toUtf8());
    write(dir + QStringLiteral("/dictd.dict.dz"), gzip(dict));
    return dir + QStringLiteral("/dictd.index");
}

// The size of the source's files: those named like its main file, whatever the extension.
qint64 sourceBytes(const QString& path) {
    const QFileInfo main(path);
    qint64 bytes = 0;
    for (const QFileInfo& f : main.dir().entryInfoList({main.baseName() + QStringLiteral(".*")}, QDir::Files))
        bytes += f.size();
    return bytes;
}

} // namespace

int main(int argc, char* argv[]) {
    QCoreApplication app(argc, argv);
    const int count = argc > 1 ? std::atoi(argv[1]) : 150000;
    const int memoryCards = argc > 2 ? std::atoi(argv[2]) : 1000000;
    QTemporaryDir dir;
    // First, while this process is small: the child's peak counts the memory it started with.
    if (memoryCards > 0)
        measurePeakMemory(memoryCards, dir.path());
    const std::vector<Card> cards = generate(count);
    struct Source {
        const char* name;
        QString path;
    };
    const std::vector<Source> sources = {
        {"TSV", writeTsv(cards, dir.path())},
        {"DSL (UTF-16LE, markup)", writeDsl(cards, dir.path(), false)},
        {"DSL .dsl.dz", writeDsl(cards, dir.path(), true)},
        {"StarDict m, .dict.dz", writeStarDict(cards, dir.path(), false)},
        {"StarDict h (HTML), .dict.dz", writeStarDict(cards, dir.path(), true)},
        {"dictd, .dict.dz", writeDictd(cards, dir.path())},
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
