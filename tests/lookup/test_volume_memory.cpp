// Which volumes a data set keeps for later opens: the open one, and the ones open before it while
// together they have no more rows than the open one. A kept volume is seen by rewriting the file in
// place with other headwords of the same size and putting its modification time back: the file
// keeps its identity, so a kept volume still shows the old headwords and a volume read again the
// new ones.

#include "lookup/store/Table.h"
#include "tests/lookup/Fixture.h"

#include <QFile>
#include <QTemporaryDir>
#include <QTest>

#include <fcntl.h>
#include <sys/stat.h>

class VolumeMemoryTest : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void keptWhileTheOpenVolumeIsAsLarge_data() {
        QTest::addColumn<QStringList>("opens"); // volumes opened in turn before the file changes
        QTest::addColumn<QString>("reopened");
        QTest::addColumn<bool>("kept");
        QTest::newRow("the last open volume") << QStringList{"b"} << "b" << true;
        QTest::newRow("a smaller volume open before a larger one") << QStringList{"a", "b"} << "a" << true;
        QTest::newRow("a larger volume open before a smaller one") << QStringList{"b", "a"} << "b" << false;
        QTest::newRow("two small ones fill a larger one's share") << QStringList{"a", "c", "b"} << "a" << true;
        QTest::newRow("beyond the larger one's share") << QStringList{"a", "c", "d", "b"} << "a" << false;
    }
    void keptWhileTheOpenVolumeIsAsLarge() {
        QFETCH(QStringList, opens);
        QFETCH(QString, reopened);
        QFETCH(bool, kept);
        QTemporaryDir dir;
        const QString path = dir.filePath("db1.mdb");
        // "b" has two rows, the others one each; the headwords end in `last`.
        const auto tables = [](const QString& last) {
            return std::vector<jet4::Table>{fixture::volume("a", {{"арбуз" + last, ""}}),
                                            fixture::volume("b", {{"бык" + last, ""}, {"бобр" + last, ""}}),
                                            fixture::volume("c", {{"волк" + last, ""}}),
                                            fixture::volume("d", {{"гусь" + last, ""}})};
        };
        fixture::write(path, tables("а"));
        struct stat written {};
        QVERIFY(::stat(QFile::encodeName(path).constData(), &written) == 0);
        lookup::TADOTable table;
        table.SetDatabaseFile(path);
        for (const QString& volume : opens) {
            table.Close();
            table.SetTableName(volume);
            table.Open();
        }
        table.Close();

        const QString other = dir.filePath("other.mdb");
        fixture::write(other, tables("б"));
        const QByteArray rewritten = fixture::readAll(other);
        QCOMPARE(rewritten.size(), fixture::readAll(path).size());
        fixture::writeAll(path, rewritten);
        const struct timespec times[2] = {written.st_atim, written.st_mtim};
        QVERIFY(::utimensat(AT_FDCWD, QFile::encodeName(path).constData(), times, 0) == 0);

        table.SetTableName(reopened);
        table.Open();
        QVERIFY(table.FieldText(0, 0).endsWith(kept ? u'а' : u'б'));
    }
};

QTEST_GUILESS_MAIN(VolumeMemoryTest)
#include "test_volume_memory.moc"
