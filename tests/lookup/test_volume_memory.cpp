// Which volumes a data set keeps for later opens: the open one, and the ones open before it while
// together they have no more rows than the open one; a kept volume opens again without a read of
// the file.

#include "Fixture.h"
#include "Table.h"

#include <QTemporaryDir>
#include <QTest>

class VolumeMemoryTest : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void keptWhileTheOpenVolumeIsAsLarge_data() {
        QTest::addColumn<QStringList>("opens"); // volumes opened in turn
        QTest::addColumn<QStringList>("kept");  // most recent first
        QTest::newRow("the last open volume") << QStringList{"b"} << QStringList{"b"};
        QTest::newRow("a smaller volume open before a larger one") << QStringList{"a", "b"} << QStringList{"b", "a"};
        QTest::newRow("a larger volume open before a smaller one") << QStringList{"b", "a"} << QStringList{"a"};
        QTest::newRow("two small ones fill a larger one's share")
            << QStringList{"a", "c", "b"} << QStringList{"b", "c", "a"};
        QTest::newRow("beyond the larger one's share") << QStringList{"a", "c", "d", "b"} << QStringList{"b", "d", "c"};
        QTest::newRow("a volume opened again moves to the front")
            << QStringList{"a", "c", "b", "a"} << QStringList{"a"};
    }
    void keptWhileTheOpenVolumeIsAsLarge() {
        QFETCH(QStringList, opens);
        QFETCH(QStringList, kept);
        QTemporaryDir dir;
        const QString path = dir.filePath("db1.mdb");
        // "b" has two rows, the others one each.
        fixture::write(path, {fixture::volume("a", {{"арбуз", ""}}), fixture::volume("b", {{"бык", ""}, {"бобр", ""}}),
                              fixture::volume("c", {{"волк", ""}}), fixture::volume("d", {{"гусь", ""}})});
        lookup::TADOTable table;
        table.SetDatabaseFile(path);
        for (const QString& volume : opens) {
            table.Close();
            table.SetTableName(volume);
            table.Open();
        }
        QCOMPARE(table.KeptVolumes(), kept);
        table.Close();
        QCOMPARE(table.KeptVolumes(), kept); // closing forgets nothing
    }

    // A changed file forgets every kept volume.
    void forgottenWhenTheFileChanges() {
        QTemporaryDir dir;
        const QString path = dir.filePath("db1.mdb");
        fixture::write(path, {fixture::volume("a", {{"арбуз", ""}}), fixture::volume("b", {{"бык", ""}})});
        lookup::TADOTable table;
        table.SetDatabaseFile(path);
        for (const char* volume : {"b", "a"}) {
            table.Close();
            table.SetTableName(volume);
            table.Open();
        }
        table.Close();
        fixture::write(path, {fixture::volume("a", {{"арка", ""}}), fixture::volume("b", {{"бык", ""}})});
        table.SetTableName("b");
        table.Open();
        QCOMPARE(table.KeptVolumes(), QStringList{"b"});
        table.Close();
        table.SetTableName("a");
        table.Open();
        QCOMPARE(table.FieldText(0, 0), QStringLiteral("арка"));
    }
};

QTEST_GUILESS_MAIN(VolumeMemoryTest)
#include "test_volume_memory.moc"
