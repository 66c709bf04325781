// Search as you type: typed sequences through the change handler's steps on a small dictionary.

#include "Fixture.h"
#include "Search.h"
#include "Table.h"

#include <QTemporaryDir>
#include <QTest>

using lookup::StoreError;
using lookup::StoreErrorKind;
using lookup::TADOTable;

namespace {

// One change of the search box's text and what the data set shows afterwards.
struct Step {
    QString text;
    QString volume;  // the data set's volume name
    int reopenings;  // opens since the sequence started
    QString current; // the current headword
};

// One change that ends in an error, or not (kind Other).
struct FailingStep {
    QString text;
    StoreErrorKind error; // Other: no error
    QString volume;
    bool active;
};

std::vector<jet::Table> searchTables() {
    const auto v = fixture::wordVolume;
    return {v("a", {"ая", "азбука", "авария", "абв", "абажур", "аба"}),
            v("p", {"пнуть", "парус", "пар", "па"}),
            v("p1", {"поле", "повар"}),
            v("p2", {"пятно", "пример", "правда"}),
            v("s", {"смех", "сам"}),
            v("s1", {"стол", "сноп"}),
            v("k", {"кошка", "кот"}),
            v("yo", {"ёлка", "ёж"}),
            v("e", {"ель"})};
}

} // namespace

Q_DECLARE_METATYPE(std::vector<Step>)
Q_DECLARE_METATYPE(std::vector<FailingStep>)

class SearchTest : public QObject {
    Q_OBJECT

    QTemporaryDir dir_;
    QString path_;

private Q_SLOTS:
    void initTestCase() {
        QVERIFY(dir_.isValid());
        path_ = dir_.filePath("db1.mdb");
        fixture::write(path_, searchTables());
    }

    void typedSequences_data() {
        QTest::addColumn<std::vector<Step>>("steps");
        QTest::newRow("typing on in one volume never reopens") << std::vector<Step>{
            {"а", "a", 0, "аба"}, {"аб", "a", 0, "аба"}, {"абаж", "a", 0, "абажур"}, {"абв", "a", 0, "абв"}};
        QTest::newRow("п alone keeps a and misses there, па opens p") << std::vector<Step>{
            {"ав", "a", 0, "авария"}, {"п", "a", 0, "авария"}, {"па", "p", 1, "па"}, {"пар", "p", 1, "пар"}};
        QTest::newRow("по to пр switches, deleting back to п keeps p2 and locates п there")
            << std::vector<Step>{{"по", "p1", 1, "повар"}, {"пя", "p2", 2, "пятно"}, {"п", "p2", 2, "правда"}};
        QTest::newRow("a new first letter switches at once") << std::vector<Step>{
            {"абаж", "a", 0, "абажур"}, {"к", "k", 1, "кот"}, {"кош", "k", 1, "кошка"}, {"а", "a", 2, "аба"}};
        QTest::newRow("no match leaves the row")
            << std::vector<Step>{{"аз", "a", 0, "азбука"}, {"аааа", "a", 0, "азбука"}, {"азб", "a", 0, "азбука"}};
        QTest::newRow("an emptied box changes nothing") << std::vector<Step>{
            {"ав", "a", 0, "авария"}, {"", "a", 0, "авария"}, {"па", "p", 1, "па"}, {"", "p", 1, "па"}};
        QTest::newRow("capitals pick the volume and locate") << std::vector<Step>{{"АБВ", "a", 0, "абв"},
                                                                                  {"ПО", "p1", 1, "повар"},
                                                                                  {"пО", "p1", 1, "повар"},
                                                                                  {"Ёж", "yo", 2, "ёж"},
                                                                                  {"е", "e", 3, "ель"}};
        QTest::newRow("с alone stays, also with a space after it (spaces at the ends take no part)")
            << std::vector<Step>{{"ав", "a", 0, "авария"}, {"с", "a", 0, "авария"}, {"с ", "a", 0, "авария"},
                                 {"см", "s", 1, "смех"},   {"ст", "s1", 2, "стол"}, {"сн", "s1", 2, "сноп"}};
        QTest::newRow("spaces, tabs and line breaks at the ends, and what follows a line break, take no part")
            << std::vector<Step>{{" кот", "k", 1, "кот"},
                                 {"\tкош\n", "k", 1, "кошка"},
                                 {" пример\nстол", "p2", 2, "пример"},
                                 {"\r\n  стол  \r\n", "s1", 3, "стол"}};
        QTest::newRow("texts without a volume are located in the open one") << std::vector<Step>{
            {"ав", "a", 0, "авария"}, {"a", "a", 0, "авария"}, {"ъ", "a", 0, "авария"}, {"1", "a", 0, "авария"}};
        QTest::newRow("a pasted text takes its volume and its whole prefix")
            << std::vector<Step>{{"пример", "p2", 1, "пример"}, {"примерка", "p2", 1, "пример"}};
    }
    void typedSequences() {
        QFETCH(std::vector<Step>, steps);
        TADOTable table;
        table.SetDatabaseFile(path_);
        table.SetTableName("a");
        table.Open();
        int opens = 0;
        connect(&table, &TADOTable::rowsReset, this, [&] { opens += table.Active() ? 1 : 0; });
        for (const Step& s : steps) {
            lookup::SearchTextChanged(s.text, table);
            const QByteArray where = "after \"" + s.text.toUtf8() + "\"";
            QVERIFY2(table.TableName() == s.volume, where + ": volume " + table.TableName().toUtf8());
            QVERIFY2(opens == s.reopenings, where + ": reopenings " + QByteArray::number(opens));
            QVERIFY2(table.Active(), where);
            const QString current = table.FieldText(table.RecNo(), 0);
            QVERIFY2(current == s.current, where + ": current " + current.toUtf8());
            QCOMPARE(table.FieldText(table.RecNo(), 1), "статья о слове " + current);
        }
    }

    void volumeNameComparedCaseSensitively() {
        TADOTable table;
        table.SetDatabaseFile(path_);
        table.SetTableName("A"); // the file's table names are matched in any case
        table.Open();
        int opens = 0;
        connect(&table, &TADOTable::rowsReset, this, [&] { opens += table.Active() ? 1 : 0; });
        lookup::SearchTextChanged("а", table);
        QCOMPARE(table.TableName(), QString("a"));
        QCOMPARE(opens, 1);
    }

    void failingSequences_data() {
        QTest::addColumn<QString>("file");
        QTest::addColumn<std::vector<FailingStep>>("steps");
        using K = StoreErrorKind;
        QTest::newRow("file missing: every text of a volume tries to open it, a text of none meets the closed set")
            << "missing.mdb"
            << std::vector<FailingStep>{{"а", K::FileMissing, "a", false},  {"б", K::FileMissing, "b", false},
                                        {"ба", K::FileMissing, "b", false}, {"бв", K::FileMissing, "b", false},
                                        {"", K::Other, "b", false},         {"п", K::Closed, "b", false},
                                        {"x", K::Closed, "b", false},       {"а", K::FileMissing, "a", false},
                                        {"аб", K::FileMissing, "a", false}};
        QTest::newRow("volume missing: each text of it tries again, another volume opens")
            << "db1.mdb"
            << std::vector<FailingStep>{{"аб", K::Other, "a", true},          {"в", K::VolumeMissing, "v", false},
                                        {"ва", K::VolumeMissing, "v", false}, {"ВА", K::VolumeMissing, "v", false},
                                        {"а", K::Other, "a", true},           {"вы", K::VolumeMissing, "v", false},
                                        {"па", K::Other, "p", true}};
    }
    void failingSequences() {
        QFETCH(QString, file);
        QFETCH(std::vector<FailingStep>, steps);
        TADOTable table;
        table.SetDatabaseFile(dir_.filePath(file));
        table.SetTableName("a");
        try { // as at start-up: a failed open leaves the data set closed under "a"
            table.Open();
        } catch (const StoreError&) {
        }
        for (const FailingStep& s : steps) {
            const QByteArray where = "after \"" + s.text.toUtf8() + "\"";
            StoreErrorKind got = StoreErrorKind::Other;
            try {
                lookup::SearchTextChanged(s.text, table);
            } catch (const StoreError& e) {
                got = e.kind();
                if (got == StoreErrorKind::FileMissing)
                    QVERIFY2(e.message().contains(file), e.what());
            }
            QVERIFY2(got == s.error, where + ": error kind " + QByteArray::number(int(got)));
            QVERIFY2(table.TableName() == s.volume, where + ": volume " + table.TableName().toUtf8());
            QVERIFY2(table.Active() == s.active, where);
        }
    }

    // The listeners hear once of the state a change ends in: one rowsReset for a switch (not one for
    // the close and one for the open) and the row found, nothing when the row stays; a failed open
    // is told (the set closed) before the error goes on.
    void listenersToldOnce_data() {
        QTest::addColumn<QString>("text");
        QTest::addColumn<int>("resets");
        QTest::addColumn<QStringList>("currents"); // the rows told, as headwords ("" for none)
        QTest::addColumn<bool>("fails");
        QTest::newRow("a switch") << "кош" << 1 << QStringList{"кошка"} << false;
        QTest::newRow("a move in the volume") << "абаж" << 0 << QStringList{"абажур"} << false;
        QTest::newRow("the row stays") << "аба" << 0 << QStringList{} << false;
        QTest::newRow("a miss") << "аааа" << 0 << QStringList{} << false;
        QTest::newRow("a volume the file lacks") << "вы" << 1 << QStringList{""} << true;
    }
    void listenersToldOnce() {
        QFETCH(QString, text);
        QFETCH(int, resets);
        QFETCH(QStringList, currents);
        QFETCH(bool, fails);
        TADOTable table;
        table.SetDatabaseFile(path_);
        table.SetTableName("a");
        table.Open();
        int resetsHeard = 0;
        QStringList told;
        connect(&table, &TADOTable::rowsReset, this, [&] { ++resetsHeard; });
        connect(&table, &TADOTable::currentChanged, this,
                [&](int row) { told << (row < 0 ? QString() : table.FieldText(row, 0)); });
        bool failed = false;
        try {
            lookup::SearchTextChanged(text, table);
        } catch (const StoreError&) {
            failed = true;
        }
        QCOMPARE(failed, fails);
        QCOMPARE(resetsHeard, resets);
        QCOMPARE(told, currents);
    }

    void heldNotificationsNest() {
        TADOTable table;
        table.SetDatabaseFile(path_);
        table.SetTableName("a");
        table.Open();
        QList<int> told;
        connect(&table, &TADOTable::currentChanged, this, [&](int row) { told << row; });
        table.EnableControls(); // without a DisableControls: nothing
        table.DisableControls();
        table.DisableControls();
        table.SetRecNo(2);
        table.SetRecNo(3);
        table.EnableControls();
        QVERIFY(told.isEmpty());
        table.EnableControls();
        QCOMPARE(told, QList<int>{3});
        table.DisableControls();
        table.SetRecNo(1);
        table.SetRecNo(3); // back where the listeners last heard it was
        table.EnableControls();
        QCOMPARE(told, QList<int>{3});
        table.SetRecNo(4); // told at once again
        QCOMPARE(told, (QList<int>{3, 4}));
    }

    void onlyEnterEmptiesTheBox_data() {
        QTest::addColumn<int>("key");
        QTest::addColumn<bool>("empties");
        QTest::newRow("Enter") << 13 << true;
        QTest::newRow("line feed") << 10 << false;
        QTest::newRow("Escape") << 27 << false;
        QTest::newRow("letter A") << 0x41 << false;
        QTest::newRow("13 in the high byte") << 13 * 256 << false;
    }
    void onlyEnterEmptiesTheBox() {
        QFETCH(int, key);
        QFETCH(bool, empties);
        QCOMPARE(lookup::KeyEmptiesSearchBox(std::uint16_t(key)), empties);
    }

    void enterKeepsTheRowFound() {
        TADOTable table;
        table.SetDatabaseFile(path_);
        table.SetTableName("a");
        table.Open();
        lookup::SearchTextChanged("абаж", table);
        QVERIFY(lookup::KeyEmptiesSearchBox(lookup::kEnterKey));
        lookup::SearchTextChanged("", table); // what emptying the box raises
        QCOMPARE(table.FieldText(table.RecNo(), 0), QString("абажур"));
        table.SetRecNo(5); // a click in the grid, then the box is emptied
        lookup::SearchTextChanged("", table);
        QCOMPARE(table.FieldText(table.RecNo(), 0), QString("ая"));
    }
};

QTEST_GUILESS_MAIN(SearchTest)
#include "test_search.moc"
