// Open and locate times of the dictionary store, and the ODBC route's open of the largest volume
// (unixODBC with mdbtools' driver: connect, fetch every ogl and baza, sort) as the baseline, in one
// run, on dictionaries the benchmark makes itself (bench/Corpus.h) at each size asked for.
//   bench_lookup [SIZE...]   SIZE as in bench/Corpus.h: N or NxK (N rows, K homonyms each), +signs
//                            for one headword in a hundred with punctuation, digits or Latin
//                            letters, +sorted for volumes in the store's order; default: every
//                            size of bench::kSizes, 80,000 to 2,000,000, shuffled and sorted
// A summary at the end gives, per size, the open of the largest volume plus its first search
// against the ODBC route, warm and with the file dropped from the page cache (target: at least 100
// times faster both).

#include "Collation.h"
#include "Corpus.h"
#include "DictionaryFile.h"
#include "PrefixIndex.h"
#include "Search.h"
#include "Stats.h"
#include "Table.h"

#include <QCollator>
#include <QCoreApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QRandomGenerator>
#include <QTemporaryDir>

#include <fcntl.h>
#include <malloc.h>
#include <unistd.h>

#ifdef MDB_ODBC_DRIVER
#include <sql.h>
#include <sqlext.h>
#endif

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <memory>
#include <vector>

namespace {

using Clock = std::chrono::steady_clock;

double millis(Clock::duration d) {
    return std::chrono::duration<double, std::milli>(d).count();
}

template <class F> double timeMs(F&& f) {
    const auto t0 = Clock::now();
    f();
    return millis(Clock::now() - t0);
}

using bench::median;
using bench::quantile;

std::size_t heapInUse() {
    const struct mallinfo2 m = mallinfo2();
    return m.uordblks + m.hblkhd;
}

// Drops the file's pages from the page cache (the file was flushed when written, so none is dirty),
// so that the next read of it comes from the disk.
void dropFromCache(const QString& path) {
    const int fd = ::open(QFile::encodeName(path).constData(), O_RDONLY | O_CLOEXEC);
    if (fd < 0)
        return;
    ::posix_fadvise(fd, 0, 0, POSIX_FADV_DONTNEED);
    ::close(fd);
}

void reopen(lookup::TADOTable& t, const QString& volume) {
    t.Close();
    t.SetTableName(volume);
    t.Open();
}

// Typed prefixes as a user types them: 1500 headwords of the volume, each typed letter by letter
// up to 12 letters, a fifth of them with a capital first letter, one in ten ending in a letter that
// makes it a miss.
std::vector<QString> typedPrefixes(const jet::Table& volume) {
    QRandomGenerator random(7);
    std::vector<QString> out;
    for (int n = 0; n < 1500; ++n) {
        QString word = *volume.rows[std::size_t(random.bounded(qint64(volume.rows.size())))][0];
        if (n % 5 == 0)
            word[0] = word[0].toUpper();
        if (n % 10 == 0)
            word = word.left(3) + QString::fromUtf8("ъъ");
        for (int len = 1; len <= std::min<qsizetype>(word.size(), 12); ++len)
            out.push_back(word.left(len));
    }
    return out;
}

// Where the read of a volume from the file goes, medians of 31 runs: opening the file (header and
// catalog), the page scan, the order, the prefix index with a first search.
void printPhases(const QString& path, const QString& volume, const QString& probe) {
    std::vector<double> file, scan, order, index;
    for (int i = 0; i < 31; ++i) {
        std::unique_ptr<lookup::detail::DictionaryFile> f;
        file.push_back(timeMs([&] { f = std::make_unique<lookup::detail::DictionaryFile>(path); }));
        lookup::detail::VolumeRows rows;
        scan.push_back(timeMs([&] { rows = f->readVolume(volume); }));
        lookup::detail::VolumeOrder o;
        order.push_back(timeMs([&] { o = lookup::detail::orderVolume(rows.headwords); }));
        lookup::detail::PrefixIndex p;
        index.push_back(timeMs([&] {
            p.build(rows.headwords, o);
            p.first(probe);
        }));
    }
    std::printf("read of the largest volume in phases (medians of 31): file %.3f ms, page scan %.3f ms, order %.3f ms "
                "(%s), prefix index and first search %.3f ms\n",
                median(file), median(scan), median(order),
                lookup::detail::orderVolume(lookup::detail::DictionaryFile(path).readVolume(volume).headwords).plain
                    ? "by table"
                    : "through ICU",
                median(index));
}

#ifdef MDB_ODBC_DRIVER
// Connect to the file, fetch every row's ogl and baza, sort by headword (QCollator, Russian, any
// case, through sort keys). Returns the rows fetched, or -1 on an ODBC error; adds the length of
// the entries fetched to `entryChars`.
long odbcOpen(const QString& path, const QString& volume, qint64& entryChars) {
    SQLHENV env = SQL_NULL_HENV;
    SQLHDBC dbc = SQL_NULL_HDBC;
    SQLHSTMT stmt = SQL_NULL_HSTMT;
    long rows = -1;
    SQLAllocHandle(SQL_HANDLE_ENV, SQL_NULL_HANDLE, &env);
    SQLSetEnvAttr(env, SQL_ATTR_ODBC_VERSION, reinterpret_cast<SQLPOINTER>(SQL_OV_ODBC3), 0);
    SQLAllocHandle(SQL_HANDLE_DBC, env, &dbc);
    QByteArray connect = "DRIVER=" MDB_ODBC_DRIVER ";DBQ=" + QFile::encodeName(path) + ";";
    SQLCHAR out[1024];
    SQLSMALLINT outLen = 0;
    if (SQL_SUCCEEDED(SQLDriverConnect(dbc, nullptr, reinterpret_cast<SQLCHAR*>(connect.data()), SQL_NTS, out,
                                       sizeof out, &outLen, SQL_DRIVER_NOPROMPT))) {
        SQLAllocHandle(SQL_HANDLE_STMT, dbc, &stmt);
        QByteArray sql = "SELECT ogl, baza FROM " + volume.toUtf8();
        if (SQL_SUCCEEDED(SQLExecDirect(stmt, reinterpret_cast<SQLCHAR*>(sql.data()), SQL_NTS))) {
            std::vector<std::pair<QString, QString>> fetched;
            std::vector<char> buf(1 << 16);
            auto column = [&](SQLUSMALLINT c) {
                QByteArray value;
                SQLLEN ind = 0;
                for (;;) {
                    const SQLRETURN r = SQLGetData(stmt, c, SQL_C_CHAR, buf.data(), SQLLEN(buf.size()), &ind);
                    if (!SQL_SUCCEEDED(r) || ind == SQL_NULL_DATA)
                        break;
                    const bool more = r == SQL_SUCCESS_WITH_INFO && (ind == SQL_NO_TOTAL || ind >= SQLLEN(buf.size()));
                    value.append(buf.data(), more ? qsizetype(buf.size() - 1) : qsizetype(ind));
                    if (!more)
                        break;
                }
                return QString::fromUtf8(value);
            };
            while (SQL_SUCCEEDED(SQLFetch(stmt))) {
                QString ogl = column(1);
                QString baza = column(2);
                entryChars += baza.size();
                fetched.emplace_back(std::move(ogl), std::move(baza));
            }
            QCollator collator(QLocale(QLocale::Russian, QLocale::Russia));
            collator.setCaseSensitivity(Qt::CaseInsensitive);
            std::vector<std::pair<QCollatorSortKey, std::size_t>> keys;
            keys.reserve(fetched.size());
            for (std::size_t i = 0; i < fetched.size(); ++i)
                keys.emplace_back(collator.sortKey(fetched[i].first), i);
            std::sort(keys.begin(), keys.end(),
                      [](const auto& a, const auto& b) { return a.first.compare(b.first) < 0; });
            rows = long(fetched.size());
        }
        SQLFreeHandle(SQL_HANDLE_STMT, stmt);
        SQLDisconnect(dbc);
    }
    SQLFreeHandle(SQL_HANDLE_DBC, dbc);
    SQLFreeHandle(SQL_HANDLE_ENV, env);
    return rows;
}
#endif

struct Figures {
    QString size;
    std::size_t headwords = 0, largestRows = 0;
    double openAndSearch = 0, odbc = -1, heldMB = 0;
    double coldOpenAndSearch = 0, coldOdbc = -1;
};

// Every figure for one size; false when the ODBC baseline failed.
bool measure(const QString& size, const corpus::Options& options, Figures& figures) {
    QTemporaryDir dir;
    const QString path = dir.filePath("db1.mdb");
    QElapsedTimer making;
    making.start();
    std::vector<jet::Table> tables = bench::writeCorpusDictionary(options, path);
    for (jet::Table& t : tables)
        for (jet::Row& row : t.rows)
            row[1].reset(); // the entries are in the file; the benchmark needs the headwords
    std::printf("\n== %s: made and written in %.1f s\n", qPrintable(size), double(making.elapsed()) / 1000);

    std::size_t headwords = 0;
    const jet::Table* largest = &tables.front();
    for (const jet::Table& t : tables) {
        headwords += t.rows.size();
        if (t.rows.size() > largest->rows.size())
            largest = &t;
    }
    const QString big = largest->name;
    const QString other = big == "a" ? QStringLiteral("b") : QStringLiteral("a");
    const auto withSigns = std::count_if(largest->rows.begin(), largest->rows.end(), [](const jet::Row& row) {
        return std::any_of(row[0]->begin(), row[0]->end(), [](QChar c) {
            return !(c.toLower().unicode() - 0x0430u < 0x20u || c.toLower() == u'ё' || c == u'-' || c == u' ');
        });
    });
    std::printf("corpus: %zu headwords in %zu volumes, file %.1f MB; largest volume \"%s\", %zu rows, %td of them "
                "with other characters than Russian letters, hyphens and spaces\n",
                headwords, tables.size(), double(QFileInfo(path).size()) / 1e6, qPrintable(big), largest->rows.size(),
                withSigns);

    lookup::TADOTable table;
    table.SetDatabaseFile(path);
    table.SetTableName(big);
    const std::size_t heapBefore = heapInUse();
    const double first = timeMs([&] { table.Open(); });
    table.Locate(QStringLiteral("ogl"), QStringLiteral("а"),
                 lookup::LocateOption::PartialKey | lookup::LocateOption::CaseInsensitive); // with the index
    const std::size_t held = heapInUse() - heapBefore;
    std::printf("open largest, first in process: %.3f ms\n", first);

    // A data set keeps the open volume, and those open before it only while together they have no
    // more rows than it: a fresh data set per run measures reading the volume; the same data set,
    // after a smaller volume, reads it again; closed and opened again, it reuses it. The prefix
    // index is built by a volume's first search: timed apart, after the open.
    std::vector<double> again, afterSmaller, remembered, firstSearch;
    const QString someHeadword = *largest->rows[largest->rows.size() / 2][0];
    for (int i = 0; i < 31; ++i) {
        lookup::TADOTable fresh;
        fresh.SetDatabaseFile(path);
        reopen(fresh, other);
        fresh.Close();
        fresh.SetTableName(big);
        again.push_back(timeMs([&] { fresh.Open(); }));
        firstSearch.push_back(timeMs([&] {
            fresh.Locate(QStringLiteral("ogl"), someHeadword.left(3),
                         lookup::LocateOption::PartialKey | lookup::LocateOption::CaseInsensitive);
        }));
        reopen(table, other);
        table.Close();
        table.SetTableName(big);
        afterSmaller.push_back(timeMs([&] { table.Open(); }));
        table.Close();
        remembered.push_back(timeMs([&] { table.Open(); }));
    }
    const double reopenMedian = median(again);
    std::printf("open largest, after another volume, read from the file: median %.3f ms, max %.3f ms (31 runs)\n",
                reopenMedian, quantile(again, 1.0));
    std::printf("open largest, same data set: after a smaller volume (read again) median %.3f ms; closed and opened "
                "again (kept) median %.3f ms\n",
                median(afterSmaller), median(remembered));
    std::printf("first search in the largest volume after reading it (builds its prefix index): median %.3f ms, "
                "max %.3f ms\n",
                median(firstSearch), quantile(firstSearch, 1.0));
    printPhases(path, big, someHeadword.left(3));

    std::vector<std::vector<double>> perVolume(tables.size());
    for (int round = 0; round < 5; ++round) {
        lookup::TADOTable fresh;
        fresh.SetDatabaseFile(path);
        for (std::size_t v = 0; v < tables.size(); ++v) {
            fresh.Close();
            fresh.SetTableName(tables[v].name);
            perVolume[v].push_back(timeMs([&] { fresh.Open(); }));
        }
    }
    std::vector<double> volumeMedians;
    for (const auto& runs : perVolume)
        volumeMedians.push_back(median(runs));
    std::printf("open every volume, read from the file (median of 5 each): median %.3f ms, max %.3f ms\n",
                median(volumeMedians), quantile(volumeMedians, 1.0));

    reopen(table, big);
    const std::vector<QString> prefixes = typedPrefixes(*largest);
    std::vector<double> locates;
    locates.reserve(prefixes.size());
    int hits = 0;
    for (const QString& p : prefixes) {
        const auto t0 = Clock::now();
        hits += table.Locate(QStringLiteral("ogl"), p,
                             lookup::LocateOption::PartialKey | lookup::LocateOption::CaseInsensitive);
        locates.push_back(millis(Clock::now() - t0) * 1000.0);
    }
    std::printf("locate on largest: median %.2f us, p99 %.2f us (%zu typed prefixes, %d found)\n", median(locates),
                quantile(locates, 0.99), prefixes.size(), hits);

    std::vector<double> keystrokes;
    for (std::size_t i = 0; i < prefixes.size(); i += 7)
        keystrokes.push_back(timeMs([&] { lookup::SearchTextChanged(prefixes[i], table); }) * 1000.0);
    std::printf("search-box change (volume switch when needed, then locate): median %.2f us, p99 %.1f us\n",
                median(keystrokes), quantile(keystrokes, 0.99));

    qint64 storeChars = 0;
    reopen(table, big);
    const double allEntries = timeMs([&] {
        for (int i = 0; i < table.RecordCount(); ++i)
            storeChars += table.FieldText(i, 1).size();
    });
    std::printf("reading every entry of the largest volume: %.1f ms (%lld characters)\n", allEntries, storeChars);
    table.Close();
    std::printf("memory held by the open largest volume: %.2f MB (heap growth over the first open and a search)\n",
                double(held) / 1e6);
    figures.size = size;
    figures.headwords = headwords;
    figures.largestRows = largest->rows.size();
    figures.openAndSearch = reopenMedian + median(firstSearch);

    // The same with the file dropped from the page cache before each run: a fresh data set, after
    // another volume, opens the largest volume and searches it once.
    std::vector<double> cold;
    for (int i = 0; i < 7; ++i) {
        lookup::TADOTable fresh;
        fresh.SetDatabaseFile(path);
        reopen(fresh, other);
        fresh.Close();
        fresh.SetTableName(big);
        dropFromCache(path);
        cold.push_back(timeMs([&] {
            fresh.Open();
            fresh.Locate(QStringLiteral("ogl"), someHeadword.left(3),
                         lookup::LocateOption::PartialKey | lookup::LocateOption::CaseInsensitive);
        }));
    }
    figures.coldOpenAndSearch = median(cold);
    std::printf("open largest after another volume and first search, the file dropped from the page cache: median "
                "%.3f ms, max %.3f ms (7 runs)\n",
                median(cold), quantile(cold, 1.0));
    figures.heldMB = double(held) / 1e6;

#ifdef MDB_ODBC_DRIVER
    std::vector<double> odbc;
    long odbcRows = 0;
    qint64 odbcChars = 0;
    for (int i = 0; i < 7; ++i)
        odbc.push_back(timeMs([&] { odbcRows = odbcOpen(path, big, odbcChars); }));
    if (odbcRows < 0) {
        std::printf("odbc: the driver did not connect or query\n");
        return false;
    }
    const double odbcMedian = median(odbc);
    std::printf("odbc open largest (connect, fetch ogl and baza, sort): median %.1f ms, min %.1f ms, max %.1f ms "
                "(7 runs, %ld rows)\n",
                odbcMedian, quantile(odbc, 0.0), quantile(odbc, 1.0), odbcRows);
    std::printf("odbc fetched %lld characters of entries a run; the store reads %lld for the same rows\n",
                odbcChars / 7, storeChars);
    std::printf("odbc ratio: %.0fx\n", odbcMedian / reopenMedian); // against reading the volume from the file
    std::printf("odbc ratio against the first open in the process: %.0fx\n", odbcMedian / first);
    std::printf("odbc ratio against a read from the file and its first search: %.0fx\n",
                odbcMedian / (reopenMedian + median(firstSearch)));
    figures.odbc = odbcMedian;
    std::vector<double> odbcCold;
    for (int i = 0; i < 7; ++i) {
        dropFromCache(path);
        odbcCold.push_back(timeMs([&] { odbcRows = odbcOpen(path, big, odbcChars); }));
    }
    figures.coldOdbc = median(odbcCold);
    std::printf("odbc open largest, the file dropped from the page cache: median %.1f ms, min %.1f ms (7 runs); "
                "ratio %.0fx\n",
                figures.coldOdbc, quantile(odbcCold, 0.0), figures.coldOdbc / figures.coldOpenAndSearch);
#else
    std::printf("odbc: built without unixODBC or mdbtools' driver, no baseline\n");
#endif
    return true;
}

} // namespace

int main(int argc, char* argv[]) {
    QCoreApplication app(argc, argv);
    QStringList sizes = app.arguments().mid(1);
    if (sizes.isEmpty())
        sizes = bench::kSizes;
    std::vector<Figures> all;
    for (const QString& size : sizes) {
        const std::optional<corpus::Options> options = bench::sizeOptions(size);
        if (!options) {
            std::fprintf(stderr, "bench_lookup: not a size: %s (N or NxK, then +signs or not)\n", qPrintable(size));
            return 2;
        }
        Figures figures;
        if (!measure(size, *options, figures))
            return 1;
        all.push_back(figures);
    }
    std::printf("\nsummary: open of the largest volume read from the file plus its first search, against the ODBC "
                "route, warm and with the file dropped from the page cache (target >= 100x both)\n");
    for (const Figures& f : all)
        std::printf("  %s: %zu headwords, largest volume %zu rows: %.3f ms, odbc %.1f ms, ratio %.0fx; cold %.3f ms, "
                    "odbc %.1f ms, ratio %.0fx; memory held %.2f MB\n",
                    qPrintable(f.size), f.headwords, f.largestRows, f.openAndSearch, f.odbc,
                    f.odbc > 0 ? f.odbc / f.openAndSearch : 0.0, f.coldOpenAndSearch, f.coldOdbc,
                    f.coldOdbc > 0 ? f.coldOdbc / f.coldOpenAndSearch : 0.0, f.heldMB);
    return 0;
}
