// How long an entry whose memo chain loops takes to be reported as damaged, whatever the file's
// size: a dictionary of one volume with two chained entries is written, the first chain's first row
// made to point to itself and its declared length made the whole file's, and the file grown (sparse)
// to each size. Each figure is the median of 21 reads through the data set (locate, read the entry,
// the StoreError), against reading the sound chained entry of the same file in the same run.
//   bench_memo_chain

#include "JetFormat.h"
#include "JetWriter.h"
#include "Stats.h"
#include "Table.h"

#include <QByteArray>
#include <QCoreApplication>
#include <QFile>
#include <QTemporaryDir>

#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <vector>

namespace {

namespace fmt = jet::format;
using Clock = std::chrono::steady_clock;

quint32 le32(const QByteArray& b, qsizetype at) {
    const auto* p = reinterpret_cast<const unsigned char*>(b.constData() + at);
    return quint32(p[0]) | quint32(p[1]) << 8 | quint32(p[2]) << 16 | quint32(p[3]) << 24;
}
void put32(QByteArray& b, qsizetype at, quint32 v) {
    for (int i = 0; i < 4; ++i)
        b[at + i] = char((v >> (8 * i)) & 0xFF);
}

// Makes the first chained memo of the file loop on its first row, its length `length`. False when
// the file has no chained memo.
bool makeLoop(QByteArray& file, quint32 length) {
    const qsizetype page = fmt::kJet4.pageSize;
    for (qsizetype p = 3; p * page < file.size(); ++p) {
        if (file[p * page] != char(fmt::kDataPage) || file.mid(p * page + fmt::kJet4.dataOwnerAt, 4) != "LVAL")
            continue;
        const quint32 first = quint32(p) << 8; // row 0 of the first LVAL page: the first piece
        const qsizetype row = p * page + (le32(file, p * page + fmt::kJet4.dataFirstOffsetAt()) & fmt::kRowOffsetMask);
        if (le32(file, row) == 0)
            continue; // a single-row memo
        // The memo field that refers to it, in a row on one of the table's data pages.
        for (qsizetype q = 3; q * page < file.size(); ++q) {
            if (file[q * page] != char(fmt::kDataPage) || file.mid(q * page + fmt::kJet4.dataOwnerAt, 4) == "LVAL")
                continue;
            for (qsizetype at = q * page + fmt::kJet4.dataFirstOffsetAt(); at + 12 <= (q + 1) * page; ++at)
                if (le32(file, at + 4) == first && (le32(file, at) & fmt::kMemoKindMask) == fmt::kMemoChain &&
                    le32(file, at + 8) == 0) {
                    put32(file, row, first);
                    put32(file, at, length & fmt::kMemoLengthMask);
                    return true;
                }
        }
    }
    return false;
}

// The median time of reading the entry of `headword` (its StoreError counted as the read's end);
// `damaged`: whether the read said so, `chars`: what it read otherwise.
double readMs(const QString& path, const QString& headword, bool& damaged, qsizetype& chars) {
    std::vector<double> times;
    for (int run = 0; run < 21; ++run) {
        lookup::TADOTable table;
        table.SetDatabaseFile(path);
        table.SetTableName(QStringLiteral("a"));
        table.Open();
        if (!table.Locate(QStringLiteral("ogl"), headword, lookup::LocateOption::PartialKey))
            return -1;
        const auto start = Clock::now();
        try {
            chars = table.FieldText(table.RecNo(), 1).size();
            damaged = false;
        } catch (const lookup::StoreError& e) {
            damaged = e.kind() == lookup::StoreErrorKind::FileDamaged;
        }
        times.push_back(std::chrono::duration<double, std::milli>(Clock::now() - start).count());
    }
    return bench::median(times);
}

} // namespace

int main(int argc, char* argv[]) {
    QCoreApplication app(argc, argv);
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("db1.mdb"));
    jet::Table volume{QStringLiteral("a"), jet::dictionaryColumns(), {}};
    volume.rows.push_back({QStringLiteral("арбуз"), QString(20000, QChar(u'я'))});
    volume.rows.push_back({QStringLiteral("астра"), QString(20000, QChar(u'ц'))});
    jet::writeDatabase(path, {volume});
    QFile f(path);
    if (!f.open(QIODevice::ReadOnly))
        return 1;
    const QByteArray written = f.readAll();
    f.close();
    std::printf("a memo chain that loops on its first row, its declared length the file's: time to the damage "
                "report (median of 21), against reading the sound chained entry of 20000 characters\n");
    for (const qint64 megabytes : {1, 9, 256, 2048}) {
        QByteArray file = written;
        const qint64 size = std::max<qint64>(megabytes << 20, file.size());
        if (!makeLoop(file, quint32(std::min<qint64>(size, fmt::kMemoLengthMask))))
            return 1;
        QFile out(path);
        if (!out.open(QIODevice::WriteOnly | QIODevice::Truncate) || out.write(file) != file.size())
            return 1;
        out.close();
        if (::truncate(QFile::encodeName(path).constData(), off_t(size)) != 0)
            return 1;
        bool loopDamaged = false, soundDamaged = true;
        qsizetype loopChars = 0, soundChars = 0;
        const double loop = readMs(path, QStringLiteral("арбуз"), loopDamaged, loopChars);
        const double sound = readMs(path, QStringLiteral("астра"), soundDamaged, soundChars);
        if (!loopDamaged || soundDamaged) {
            std::printf("  file %lld MB: the looping chain read %s, the sound one %s\n", megabytes,
                        loopDamaged ? "as damaged" : "as text", soundDamaged ? "as damaged" : "as text");
            return 1;
        }
        std::printf("  file %5lld MB: looping chain %.3f ms (reported damaged), sound chain %.3f ms (%lld characters), "
                    "ratio %.2f\n",
                    megabytes, loop, sound, static_cast<long long>(soundChars), loop / sound);
    }
    return 0;
}
