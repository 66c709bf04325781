// Which volumes a data set keeps for later opens: the open one, and the ones open before it while
// together they have no more rows than twice the open one and 16,384; a kept volume opens again without a read
// of the file. It keeps the order of every volume read while the file is unchanged: a volume read
// again is not sorted again.

#include "Fixture.h"
#include "Table.h"
#include "VolumeCache.h"
#include "VolumeMemory.h"

#include <QTemporaryDir>
#include <QTest>

#include <algorithm>
#include <numeric>
#include <random>

namespace {

// Opens `volumes` in turn in `table`.
void openEach(lookup::TADOTable& table, const QStringList& volumes) {
    for (const QString& volume : volumes) {
        table.Close();
        table.SetTableName(volume);
        table.Open();
    }
}

} // namespace

class VolumeMemoryTest : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void keptWithinTwiceTheOpenVolume_data() {
        QTest::addColumn<QStringList>("opens"); // volumes opened in turn
        QTest::addColumn<QStringList>("kept");  // most recent first
        QTest::newRow("the last open volume") << QStringList{"b"} << QStringList{"b"};
        QTest::newRow("a smaller volume open before a larger one") << QStringList{"a", "b"} << QStringList{"b", "a"};
        QTest::newRow("a volume of more than twice the rows open before") << QStringList{"b", "a"} << QStringList{"a"};
        QTest::newRow("one of twice the rows open before") << QStringList{"c", "a"} << QStringList{"a", "c"};
        QTest::newRow("smaller ones within twice the open one's rows")
            << QStringList{"a", "d", "c", "b"} << QStringList{"b", "c", "d", "a"};
        QTest::newRow("one dropped before is not kept again")
            << QStringList{"d", "c", "a", "b"} << QStringList{"b", "a", "c"};
        QTest::newRow("beyond twice the open one's rows")
            << QStringList{"b", "a", "d", "c"} << QStringList{"c", "d", "a"};
        QTest::newRow("a volume opened again moves to the front")
            << QStringList{"a", "c", "b", "a"} << QStringList{"a"};
    }
    void keptWithinTwiceTheOpenVolume() {
        QFETCH(QStringList, opens);
        QFETCH(QStringList, kept);
        QTemporaryDir dir;
        const QString path = dir.filePath("db1.mdb");
        // "a" and "d" have one row each, "c" two, "b" three.
        fixture::write(path,
                       {fixture::volume("a", {{"арбуз", ""}}),
                        fixture::volume("b", {{"бык", ""}, {"бобр", ""}, {"барс", ""}}),
                        fixture::volume("c", {{"волк", ""}, {"выдра", ""}}), fixture::volume("d", {{"гусь", ""}})});
        lookup::TADOTable table;
        table.SetDatabaseFile(path);
        openEach(table, opens);
        QCOMPARE(table.KeptVolumes(), kept);
        QStringList orders; // of every volume opened, most recent first
        for (auto at = opens.crbegin(); at != opens.crend(); ++at)
            if (!orders.contains(*at))
                orders << *at;
        QCOMPARE(table.KeptOrders(), orders);
        table.Close();
        QCOMPARE(table.KeptVolumes(), kept); // closing forgets nothing
    }

    // The rule on sizes no small file reaches (rows given in thousands; the open volume first, then
    // the others most recent first).
    void memoryRule_data() {
        QTest::addColumn<QList<int>>("rows");
        QTest::addColumn<int>("wholeKept");
        QTest::newRow("a small volume open: large ones dropped") << QList<int>{1, 60, 60} << 1;
        QTest::newRow("twice the open volume's rows, most recent first") << QList<int>{8, 4, 4, 8, 1} << 4;
        QTest::newRow("a large volume open: others within 16,384 rows") << QList<int>{200, 10, 5, 2, 1} << 3;
        QTest::newRow("the open volume alone") << QList<int>{5} << 1;
    }
    void memoryRule() {
        QFETCH(QList<int>, rows);
        QFETCH(int, wholeKept);
        std::vector<std::size_t> sizes;
        for (const int r : rows)
            sizes.push_back(std::size_t(r) * 1000);
        QCOMPARE(int(lookup::detail::volumesKept(sizes)), wholeKept);
    }

    // The order of a volume no longer kept whole is kept packed, as few bits a row as its row count
    // needs (none for rows in order already), and unpacks to the same order.
    void packedOrder_data() {
        QTest::addColumn<int>("rows");
        QTest::addColumn<bool>("shuffled");
        QTest::addColumn<int>("bytesAtMost");
        QTest::newRow("empty") << 0 << false << 0;
        QTest::newRow("one row") << 1 << false << 0;
        QTest::newRow("in order: nothing kept") << 100000 << false << 0;
        QTest::newRow("two rows swapped: one bit a row") << 2 << true << 8;
        QTest::newRow("65,536 rows: 16 bits") << 65536 << true << 65536 * 2;
        QTest::newRow("65,537 rows: 17 bits, rows across words") << 65537 << true << 65537 * 17 / 8 + 8;
        QTest::newRow("159,838 rows: 18 bits") << 159838 << true << 159838 * 18 / 8 + 8;
    }
    void packedOrder() {
        QFETCH(int, rows);
        QFETCH(bool, shuffled);
        QFETCH(int, bytesAtMost);
        lookup::detail::VolumeOrder order;
        order.plain = rows % 2 == 1;
        order.order.resize(std::size_t(rows));
        std::iota(order.order.begin(), order.order.end(), 0);
        if (shuffled)
            std::shuffle(order.order.begin(), order.order.end(), std::mt19937(std::uint32_t(rows)));
        if (shuffled && rows == 2)
            order.order = {1, 0};
        const lookup::detail::PackedOrder packed(order);
        QVERIFY(packed.bytes() <= std::size_t(bytesAtMost));
        const lookup::detail::VolumeOrder unpacked = packed.unpack();
        QCOMPARE(unpacked.plain, order.plain);
        QVERIFY(unpacked.order == order.order);
    }

    // A volume read again whose order was kept shows its rows as a fresh read does.
    void readAgainInTheKeptOrder() {
        QTemporaryDir dir;
        const QString path = dir.filePath("db1.mdb");
        // "k" has twelve rows, not in dictionary order, so it is not kept whole after "b".
        std::vector<fixture::Entry> k;
        for (const char* w :
             {"кот", "Кит", "кёрлинг", "кол", "кекс", "к-во", "кит", "коза", "Кол", "кАт", "кадр", "кэб"})
            k.push_back({QString::fromUtf8(w), QString::fromUtf8(w)});
        fixture::write(path, {fixture::volume("b", {{"бык", ""}, {"бобр", ""}}), fixture::volume("k", k)});
        lookup::TADOTable fresh;
        fresh.SetDatabaseFile(path);
        fresh.SetTableName("k");
        fresh.Open();
        lookup::TADOTable table;
        table.SetDatabaseFile(path);
        openEach(table, {"k", "b"});
        QCOMPARE(table.KeptVolumes(), QStringList{"b"});
        QCOMPARE(table.KeptOrders(), (QStringList{"b", "k"}));
        table.Close();
        table.SetTableName("k");
        table.Open();
        QCOMPARE(table.RecordCount(), fresh.RecordCount());
        for (int row = 0; row < fresh.RecordCount(); ++row)
            QCOMPARE(table.FieldText(row, 0), fresh.FieldText(row, 0));
    }

    // A changed file forgets every kept volume and order.
    void forgottenWhenTheFileChanges() {
        QTemporaryDir dir;
        const QString path = dir.filePath("db1.mdb");
        fixture::write(path, {fixture::volume("a", {{"арбуз", ""}}), fixture::volume("b", {{"бык", ""}})});
        lookup::TADOTable table;
        table.SetDatabaseFile(path);
        openEach(table, {"b", "a"});
        table.Close();
        fixture::write(path, {fixture::volume("a", {{"арка", ""}}), fixture::volume("b", {{"бык", ""}})});
        table.SetTableName("b");
        table.Open();
        QCOMPARE(table.KeptVolumes(), QStringList{"b"});
        QCOMPARE(table.KeptOrders(), QStringList{"b"});
        table.Close();
        table.SetTableName("a");
        table.Open();
        QCOMPARE(table.FieldText(0, 0), QStringLiteral("арка"));
    }

    // An order kept for a volume of the file as it was is not used for the same volume rewritten
    // with as many rows in another order.
    void orderForgottenWhenTheFileChanges() {
        QTemporaryDir dir;
        const QString path = dir.filePath("db1.mdb");
        const auto volumes = [](const QStringList& words) {
            std::vector<fixture::Entry> rows;
            for (const QString& w : words)
                rows.push_back({w, ""});
            return std::vector<jet::Table>{fixture::volume("a", {{"арбуз", ""}}), fixture::volume("b", rows)};
        };
        fixture::write(path, volumes({"бык", "бобр", "барс"}));
        lookup::TADOTable table;
        table.SetDatabaseFile(path);
        openEach(table, {"b", "a"});
        QCOMPARE(table.KeptOrders(), (QStringList{"a", "b"}));
        table.Close();
        fixture::write(path, volumes({"бобр", "барс", "бык"}));
        table.SetTableName("b");
        table.Open();
        QCOMPARE(table.FieldText(0, 0), QStringLiteral("барс"));
        QCOMPARE(table.FieldText(1, 0), QStringLiteral("бобр"));
        QCOMPARE(table.FieldText(2, 0), QStringLiteral("бык"));
    }
};

QTEST_GUILESS_MAIN(VolumeMemoryTest)
#include "test_volume_memory.moc"
