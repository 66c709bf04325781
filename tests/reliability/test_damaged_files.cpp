// Damaged dictionary files: every page-boundary truncation of a small db1.mdb and a few hundred
// seeded random byte flips. Each case runs a whole session (catalog, all 33 volumes, every headword
// and entry, locates) in a child process with a time limit: the outcome must be rows or store
// errors, never a crash, another exception or a hang. The same holds when the file is cut or
// overwritten in place while a volume is open.

#include "Child.h"
#include "Fixture.h"
#include "Seeds.h"
#include "Session.h"
#include "Table.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRandomGenerator>
#include <QTemporaryDir>
#include <QTest>

#include <cstdlib>
#include <map>

namespace {

constexpr int kPage = 4096;
constexpr unsigned kSecondsPerCase = 20; // a session takes milliseconds; this only catches hangs
constexpr int kFlipCases = 300;

bool writeFile(const QString& path, const QByteArray& bytes) {
    QFile f(path);
    return f.open(QIODevice::WriteOnly | QIODevice::Truncate) && f.write(bytes) == bytes.size();
}

// Rows read, store errors other than missing volumes, volumes opened.
child::Result sessionInChild(const QString& path) {
    return child::run(
        [&] {
            const session::Outcome out = session::readWholeFile(path);
            return child::Report{out.rows, out.errors - out.missingVolumes, out.volumesOpened, 0};
        },
        kSecondsPerCase);
}

// A digest of every headword and entry of volume "a" (FNV-1a over their UTF-16 units); 0 when the
// volume does not read.
long long contentDigest(const QString& path) {
    try {
        lookup::TADOTable table;
        table.SetDatabaseFile(path);
        table.SetTableName(QStringLiteral("a"));
        table.Open();
        std::uint64_t h = 14695981039346656037ull;
        auto add = [&h](const QString& s) {
            for (const QChar c : s + QChar(u'\n'))
                h = (h ^ c.unicode()) * 1099511628211ull;
        };
        for (int row = 0; row < table.RecordCount(); ++row) {
            add(table.FieldText(row, 0));
            add(table.FieldText(row, 1));
        }
        return static_cast<long long>(h);
    } catch (const lookup::StoreError&) {
        return 0;
    }
}

} // namespace

class DamagedFilesTest : public QObject {
    Q_OBJECT

    QTemporaryDir dir_;
    QByteArray good_, other_; // the small dictionary, and one of the same size with other entries
    std::map<QString, QString> goodEntries_, otherEntries_; // headword -> entry
    session::Outcome whole_;

    // Every headword of the file at `path` with its entry.
    static std::map<QString, QString> entriesOf(const QString& path) {
        std::map<QString, QString> out;
        lookup::TADOTable table;
        table.SetDatabaseFile(path);
        for (const QString& v : {QStringLiteral("a"), QStringLiteral("p2"), QStringLiteral("ya")}) {
            table.Close();
            table.SetTableName(v);
            table.Open();
            for (int row = 0; row < table.RecordCount(); ++row)
                out[table.FieldText(row, 0)] = table.FieldText(row, 1);
        }
        return out;
    }

private Q_SLOTS:
    void initTestCase() {
        QVERIFY(dir_.isValid());
        good_ = seeds::smallDictionary(dir_.filePath(QStringLiteral("work.mdb")));
        QVERIFY(good_.size() % kPage == 0 && good_.size() >= 8 * kPage);
        const QString path = dir_.filePath(QStringLiteral("db1.mdb"));
        QVERIFY(writeFile(path, good_));
        whole_ = session::readWholeFile(path);
        QCOMPARE(whole_.volumesOpened, 3);
        QCOMPARE(whole_.rows, 7);
        QVERIFY2(whole_.errors == whole_.missingVolumes, qPrintable(whole_.firstError.value_or(QString())));
        goodEntries_ = entriesOf(path);
        QCOMPARE(goodEntries_.size(), std::size_t(7));
        const QString otherPath = dir_.filePath(QStringLiteral("other.mdb"));
        other_ = seeds::smallDictionary(otherPath, 1);
        QCOMPARE(other_.size(), good_.size());
        QVERIFY(other_ != good_);
        otherEntries_ = entriesOf(otherPath);
        QCOMPARE(otherEntries_.size(), std::size_t(7));
    }

    void truncatedFile_data() {
        QTest::addColumn<int>("length");
        const int pages = int(good_.size() / kPage);
        for (int n = 0; n < pages; ++n)
            QTest::addRow("cut to %d of %d pages", n, pages) << n * kPage;
        QTest::addRow("cut inside page 1") << kPage + 100;
        QTest::addRow("cut inside the last page") << int(good_.size()) - 1;
    }

    // A file cut short never reads as more than the whole file, and one cut before the catalog's
    // pages opens no volume.
    void truncatedFile() {
        QFETCH(int, length);
        const QString path = dir_.filePath(QStringLiteral("cut.mdb"));
        QVERIFY(writeFile(path, good_.left(length)));
        const child::Result r = sessionInChild(path);
        QVERIFY2(r.end == child::Result::End::Finished, qPrintable(r.describe()));
        const auto [rows, damage, opened, unused] = r.report;
        QVERIFY(rows <= whole_.rows);
        if (length < 3 * kPage || length % kPage != 0) {
            QCOMPARE(opened, 0);
            QVERIFY(damage > 0);
        } else if (rows < whole_.rows) {
            QVERIFY2(damage > 0, "rows went missing without an error");
        }
    }

    void flippedBytes_data() {
        QTest::addColumn<quint32>("seed");
        for (quint32 seed = 1; seed <= kFlipCases; ++seed)
            QTest::addRow("flips seed %u", seed) << seed;
    }

    // One to four flipped bits: in even cases anywhere in the file, in odd ones in the first pages
    // (header, catalog, the first volume's definition and maps), where a reader trusts the most.
    void flippedBytes() {
        QFETCH(quint32, seed);
        QRandomGenerator random(seed);
        QByteArray f = good_;
        const int flips = 1 + int(random.bounded(4));
        for (int i = 0; i < flips; ++i) {
            const qsizetype at =
                seed % 2 ? qsizetype(random.bounded(6 * kPage)) : qsizetype(random.bounded(qint64(f.size())));
            f[at] = char(f[at] ^ (1 << random.bounded(8)));
        }
        const QString path = dir_.filePath(QStringLiteral("flipped.mdb"));
        QVERIFY(writeFile(path, f));
        const child::Result r = sessionInChild(path);
        QVERIFY2(r.end == child::Result::End::Finished, qPrintable(r.describe()));
    }

    // A search path with an empty element (MDBPATH, which mdbtools' library searches for a name it
    // cannot open, and loops on): a missing file, a folder or a file that is not a database must
    // still fail at once.
    void hostileSearchPath_data() {
        QTest::addColumn<QString>("name");
        QTest::addColumn<int>("kind");
        QTest::newRow("missing file") << QStringLiteral("absent.mdb") << int(lookup::StoreErrorKind::FileMissing);
        QTest::newRow("a folder") << QStringLiteral("folder.mdb") << int(lookup::StoreErrorKind::NotAccessFile);
        QTest::newRow("empty file") << QStringLiteral("empty.mdb") << int(lookup::StoreErrorKind::NotAccessFile);
    }

    void hostileSearchPath() {
        QFETCH(QString, name);
        QFETCH(int, kind);
        QVERIFY(QDir(dir_.path()).mkpath(QStringLiteral("folder.mdb")));
        QVERIFY(writeFile(dir_.filePath(QStringLiteral("empty.mdb")), {}));
        const QString path = dir_.filePath(name);
        const child::Result r = child::run(
            [&] {
                ::setenv("MDBPATH", ":/nonexistent::", 1);
                lookup::TADOTable table;
                table.SetDatabaseFile(path);
                table.SetTableName(QStringLiteral("a"));
                try {
                    table.Open();
                } catch (const lookup::StoreError& e) {
                    return child::Report{int(e.kind()), 0, 0, 0};
                }
                return child::Report{-1, 0, 0, 0};
            },
            kSecondsPerCase);
        QVERIFY2(r.end == child::Result::End::Finished, qPrintable(r.describe()));
        QCOMPARE(int(r.report[0]), kind);
    }

    // No environment variable decides how a file reads: the variables mdbtools' library reads
    // (the Jet 3 code page, the name conversion, the search path, debugging options) with hostile
    // values leave every headword and entry of a Jet 4 and a Jet 3 file as they are.
    void hostileEnvironment_data() {
        QTest::addColumn<QString>("file");
        QTest::addColumn<QByteArray>("variable");
        QTest::addColumn<QByteArray>("value");
        const QList<std::pair<QByteArray, QByteArray>> hostile = {
            {"MDB_JET3_CHARSET", "CP1252"}, {"MDB_JET3_CHARSET", "KOI8-R"},  {"MDB_JET3_CHARSET", "no such"},
            {"MDBICONV", "KOI8-R"},         {"MDBICONV", "UTF-16"},          {"MDBPATH", ":/nonexistent::"},
            {"MDBOPTS", "debug_all"},       {"MDBOPTS", "use_index:no_memo"}};
        for (const QString& file : {QStringLiteral("jet4.mdb"), QStringLiteral("jet3.mdb")})
            for (const auto& [variable, value] : hostile)
                QTest::addRow("%s, %s=%s", qPrintable(file), variable.constData(), value.constData())
                    << file << variable << value;
    }
    void hostileEnvironment() {
        QFETCH(QString, file);
        QFETCH(QByteArray, variable);
        QFETCH(QByteArray, value);
        const QString path = dir_.filePath(file);
        if (!QFileInfo::exists(path)) {
            if (file == u"jet4.mdb") {
                QVERIFY(writeFile(path, good_));
            } else {
                const std::vector<fixture::Entry> rows = {{QStringLiteral("абажур"), QStringLiteral("Колпак.")},
                                                          {QStringLiteral("Ёлка"), QString(1500, QChar(u'ё'))},
                                                          {QStringLiteral("август"), QString(5000, QChar(u'щ'))},
                                                          {QStringLiteral("Ѓ ђ"), QStringLiteral("Џџ Ќќ")}};
                fixture::write(path, {fixture::volume(QStringLiteral("a"), rows)}, {jet::Format::Jet3, 1251, false});
            }
        }
        auto digest = [&](const QByteArray& name, const QByteArray& setting) {
            return child::run(
                [&] {
                    if (!name.isEmpty())
                        ::setenv(name.constData(), setting.constData(), 1);
                    return child::Report{contentDigest(path), 0, 0, 0};
                },
                kSecondsPerCase);
        };
        const child::Result plain = digest({}, {}), hostile = digest(variable, value);
        QVERIFY2(plain.end == child::Result::End::Finished, qPrintable(plain.describe()));
        QVERIFY2(hostile.end == child::Result::End::Finished, qPrintable(hostile.describe()));
        QVERIFY(plain.report[0] != 0);
        QCOMPARE(hostile.report[0], plain.report[0]);
    }

    void changedWhileOpen_data() {
        QTest::addColumn<int>("keep");        // bytes of the old file kept in place
        QTest::addColumn<QByteArray>("tail"); // written after them
        QTest::addColumn<bool>("damaged");    // whether the steps must meet store errors
        QTest::addColumn<bool>("replaced");   // the file now holds other_, else the same rows as before
        QTest::newRow("cut to nothing") << 0 << QByteArray() << true << false;
        QTest::newRow("cut to three pages") << 3 * kPage << QByteArray() << true << false;
        QTest::newRow("cut inside a data page") << 9 * kPage + 77 << QByteArray() << true << false;
        QTest::newRow("overwritten with zeros") << 0 << QByteArray(int(good_.size()), '\0') << true << false;
        QTest::newRow("overwritten from page 3 with 0xFF")
            << 3 * kPage << QByteArray(int(good_.size()) - 3 * kPage, '\xFF') << true << false;
        QTest::newRow("grown by whole pages of garbage")
            << int(good_.size()) << QByteArray(5 * kPage, '\x5A') << false << false;
        QTest::newRow("rewritten with another dictionary of the same size") << 0 << other_ << false << true;
    }

    // The file changes in place under an open volume (another program rewrites it): reading the
    // open volume's entries, locating and switching volumes give rows or store errors, and every
    // entry shown belongs to its headword in the file as it now is.
    void changedWhileOpen() {
        QFETCH(int, keep);
        QFETCH(QByteArray, tail);
        QFETCH(bool, damaged);
        QFETCH(bool, replaced);
        const QString path = dir_.filePath(QStringLiteral("changing.mdb"));
        QVERIFY(writeFile(path, good_));
        const std::map<QString, QString>& entries = replaced ? otherEntries_ : goodEntries_;
        const child::Result r = child::run(
            [&] {
                long long errors = 0, read = 0, wrong = 0;
                lookup::TADOTable table;
                table.SetDatabaseFile(path);
                table.SetTableName(QStringLiteral("a"));
                table.Open();
                QFile f(path);
                if (!f.open(QIODevice::ReadWrite) || !f.resize(keep) || !f.seek(keep) || f.write(tail) != tail.size())
                    throw std::runtime_error("file not changed");
                f.close();
                for (const QString& step : {QStringLiteral("entries"), QStringLiteral("p2"), QStringLiteral("a")}) {
                    try {
                        if (step != u"entries") {
                            table.Close();
                            table.SetTableName(step);
                            table.Open();
                        }
                        for (int row = 0; row < table.RecordCount(); ++row, ++read) {
                            table.SetRecNo(row); // as the memo reads it: the current row's entry
                            table.Refresh();
                            const QString entry = table.FieldText(table.RecNo(), 1);
                            const auto it = entries.find(table.FieldText(table.RecNo(), 0));
                            wrong += it == entries.end() || it->second != entry;
                        }
                        table.Locate(QStringLiteral("ogl"), QStringLiteral("аб"), lookup::LocateOption::PartialKey);
                    } catch (const lookup::StoreError&) {
                        ++errors;
                    }
                }
                return child::Report{read, errors, wrong, 0};
            },
            kSecondsPerCase);
        QVERIFY2(r.end == child::Result::End::Finished, qPrintable(r.describe()));
        const auto [read, errors, wrong, unused] = r.report;
        QCOMPARE(wrong, 0);
        QCOMPARE(errors > 0, damaged);
        if (!damaged)
            QCOMPARE(read, 5 + 2 + 5);
    }
};

QTEST_GUILESS_MAIN(DamagedFilesTest)
#include "test_damaged_files.moc"
