// The data set TADOTable on small Jet 4 files: order, locate, entries, errors, damaged files.

#include "Child.h"
#include "Collation.h"
#include "DictionaryFile.h"
#include "Fixture.h"
#include "Readers.h"
#include "StillFile.h"
#include "Table.h"

#include <QDateTime>
#include <QDir>
#include <QFileInfo>
#include <QRandomGenerator>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>

#include <fcntl.h>
#include <sys/stat.h>
#include <time.h>
#include <unistd.h>

#include <cstdio>
#include <functional>
#include <limits>

using lookup::LocateOption;
using lookup::StoreError;
using lookup::StoreErrorKind;
using lookup::TADOTable;

Q_DECLARE_METATYPE(StoreErrorKind)
Q_DECLARE_METATYPE(jet::Edits)
Q_DECLARE_METATYPE(jet::Options)
Q_DECLARE_METATYPE(std::function<void(TADOTable&)>)

namespace {

const auto kSearch = LocateOption::PartialKey | LocateOption::CaseInsensitive;

QString longText(int chars, int seed) {
    QString s;
    s.reserve(chars);
    for (int i = 0; i < chars; ++i)
        s.append(i % 61 == 60 ? QChar(u'\n') : QChar(char16_t(0x0430 + (i * 7 + seed + i / 4093) % 32)));
    return s;
}

std::vector<jet::Table> storeTables() {
    using fixture::volume;
    return {
        volume("a", {{"абв", "третья"},
                     {"Абажур", "светильник"},
                     {"аба", "ткань"},
                     {"авария", "поломка"},
                     {"абажур", "колпак"},
                     {"а-ля", "наподобие"},
                     {"Австралия", "материк"},
                     {"ая", "последняя"}}),
        volume("e", {{"ель", "дерево"},
                     {"ёлка", "дерево"},
                     {"ежа", "зверька"},
                     {"ёж", "зверёк"},
                     {"еж", "зверёк (без точек)"},
                     {"Ёж", "фамилия"},
                     {"ЕЖ", "сокращение"}}),
        volume("k", {{"коего", ""},
                     {"кое-как", ""},
                     {"коегде", ""},
                     {"кое-где", ""},
                     {"Кобра", ""},
                     {"кобра", ""},
                     {"кость", ""}}),
        volume("lit", {{"100%", ""},
                       {"1000", ""},
                       {"ab", ""},
                       {"axb", ""},
                       {"a_b", ""},
                       {"a*", ""},
                       {"a?b", ""},
                       {"[a]", ""},
                       {"it's", ""},
                       {"\"q\"", ""},
                       {"a%", ""},
                       {"Straße", ""},
                       {"ΟΔΟΣ", ""}}),
        volume("m", {{"пусто", std::nullopt},
                     {"ноль", ""},
                     {"коротко", "кратко"},
                     {"средне", longText(1500, 1)},
                     {"длинно", longText(32 * 1024, 2)},
                     {"огромно", longText(512 * 1024, 3)}}),
    };
}

// The first volumes of the store fixture and one with entries on memo pages, without the long
// entries: small enough to damage byte by byte.
std::vector<jet::Table> damageTables() {
    std::vector<jet::Table> t = storeTables();
    t.resize(4);
    t.push_back(fixture::volume("m2", {{"средне", longText(1500, 1)}, {"длинно", longText(6000, 2)}}));
    return t;
}
const QStringList kDamageVolumes{"a", "e", "k", "lit", "m2"};

std::vector<QString> headwordsInOrder(TADOTable& t) {
    std::vector<QString> out;
    for (int i = 0; i < t.RecordCount(); ++i)
        out.push_back(t.FieldText(i, 0));
    return out;
}

// Opens every volume named and reads every row's entry; the first store error, if any.
std::optional<StoreError> readEverything(const QString& path, const QStringList& volumes) {
    try {
        TADOTable t;
        t.SetDatabaseFile(path);
        for (const QString& v : volumes) {
            t.Close();
            t.SetTableName(v);
            t.Open();
            for (int i = 0; i < t.RecordCount(); ++i)
                t.FieldText(i, 1);
        }
    } catch (const StoreError& e) {
        return e;
    }
    return std::nullopt;
}

} // namespace

class StoreTest : public QObject {
    Q_OBJECT

    QTemporaryDir dir_;
    QString path_;
    QString smallPath_; // without the long entries, for the byte-surgery tests

    QString fresh(const QString& name) const { return dir_.filePath(name); }

    std::unique_ptr<TADOTable> opened(const QString& volume, const QString& path = {}) {
        auto t = std::make_unique<TADOTable>();
        t->SetDatabaseFile(path.isEmpty() ? path_ : path);
        t->SetTableName(volume);
        t->Open();
        return t;
    }

private Q_SLOTS:
    void initTestCase() {
        QVERIFY(dir_.isValid());
        path_ = fresh("db1.mdb");
        fixture::write(path_, storeTables());
        smallPath_ = fresh("small.mdb");
        fixture::write(smallPath_, damageTables());
    }

    void opensOnTheFirstRowInOrder() {
        TADOTable t;
        t.SetDatabaseFile(path_);
        t.SetTableName("a");
        QSignalSpy resets(&t, &TADOTable::rowsReset);
        QSignalSpy moves(&t, &TADOTable::currentChanged);
        QVERIFY(!t.Active());
        QCOMPARE(t.RecNo(), -1);
        t.Open();
        QVERIFY(t.Active());
        QCOMPARE(t.TableName(), QString("a"));
        QCOMPARE(resets.count(), 1);
        QCOMPARE(moves.count(), 1);
        QCOMPARE(moves.at(0).at(0).toInt(), 0);
        QCOMPARE(t.RecordCount(), 8);
        QCOMPARE(t.RecNo(), 0);
        QCOMPARE(t.FieldCount(), 2);
        QCOMPARE(t.FieldName(0), QString("ogl"));
        QCOMPARE(t.FieldName(1), QString("baza"));
        tk::TField ogl(&t, "ogl"), baza(&t, "baza");
        QCOMPARE(ogl.AsString(), QString("аба"));
        QCOMPARE(baza.AsString(), QString("ткань"));
        t.Open(); // already open: nothing happens
        QCOMPARE(resets.count(), 1);
        t.Close();
        QVERIFY(!t.Active());
        QCOMPARE(resets.count(), 2);
        QCOMPARE(moves.last().at(0).toInt(), -1);
        QCOMPARE(t.RecordCount(), 0);
        QCOMPARE(t.DisplayText(0, 0), QString());
    }

    void rowsComeInDictionaryOrder_data() {
        QTest::addColumn<QString>("volume");
        QTest::addColumn<QStringList>("expected");
        QTest::newRow("capitals tie with small letters, capital first")
            << "a" << QStringList{"аба", "Абажур", "абажур", "абв", "авария", "Австралия", "а-ля", "ая"};
        QTest::newRow("ё sorts as е, after it only on a tie")
            << "e" << QStringList{"ЕЖ", "еж", "Ёж", "ёж", "ежа", "ёлка", "ель"};
        QTest::newRow("hyphens are skipped")
            << "k" << QStringList{"Кобра", "кобра", "кое-где", "коегде", "коего", "кое-как", "кость"};
    }
    void rowsComeInDictionaryOrder() {
        QFETCH(QString, volume);
        QFETCH(QStringList, expected);
        auto t = opened(volume);
        const std::vector<QString> got = headwordsInOrder(*t);
        QCOMPARE(QStringList(got.begin(), got.end()), expected);
    }

    // A volume large enough that a data set's first open leaves its sort for later, its rows shuffled
    // with homonyms and capitals among them: the first rows, shown at once, and every later row and
    // search are those of the whole order.
    void aLargeVolumeFirstOpenedComesInOrder() {
        QRandomGenerator random(2102);
        const QString letters = QString::fromUtf8("абвгдеёжзийклмнопрстуфхцчшщъыьэюя");
        std::vector<fixture::Entry> rows;
        std::vector<QString> words;
        for (int i = 0; i < 9000; ++i) {
            QString word = i % 4 == 3 ? words[std::size_t(random.bounded(i))] : QString(u'б');
            for (int n = int(random.bounded(1, 9)); i % 4 != 3 && n > 0; --n)
                word += letters[int(random.bounded(letters.size()))];
            if (i % 7 == 0)
                word[0] = word[0].toUpper();
            words.push_back(word);
            rows.push_back({word, QString::number(i)});
        }
        QTemporaryDir dir;
        const QString path = dir.filePath("db1.mdb");
        fixture::write(path, {fixture::volume("b", rows)});
        const std::vector<int> order = lookup::dictionaryOrder(words);
        TADOTable t;
        t.SetDatabaseFile(path);
        t.SetTableName("b");
        t.Open();
        QCOMPARE(t.RecordCount(), int(words.size()));
        for (const int position : {0, 1, 63, 64, 65, 4500, 8999}) {
            const std::size_t row = std::size_t(order[std::size_t(position)]);
            QCOMPARE(t.FieldText(position, 0), words[row]);
            QCOMPARE(t.FieldText(position, 1), QString::number(row));
        }
        const QString probe = words[std::size_t(order[5000])].left(3);
        QVERIFY(t.Locate("ogl", probe, kSearch));
        QCOMPARE(t.FieldText(t.RecNo(), 0).left(3).toLower(), probe.toLower());
        QVERIFY(t.RecNo() == 0 || !t.FieldText(t.RecNo() - 1, 0).toLower().startsWith(probe.toLower()));
    }

    void locate_data() {
        QTest::addColumn<QString>("volume");
        QTest::addColumn<QString>("text");
        QTest::addColumn<QString>("found"); // empty: a miss
        QTest::newRow("prefix, first in order") << "a"
                                                << "аб"
                                                << "аба";
        QTest::newRow("case ignored, first of the tie") << "a"
                                                        << "абаж"
                                                        << "Абажур";
        QTest::newRow("capitals typed") << "a"
                                        << "АБВ"
                                        << "абв";
        QTest::newRow("whole headword") << "a"
                                        << "ая"
                                        << "ая";
        QTest::newRow("hyphen matched literally") << "a"
                                                  << "а-"
                                                  << "а-ля";
        QTest::newRow("hyphen not skipped in the text") << "a"
                                                        << "ал"
                                                        << "";
        QTest::newRow("longer than every headword") << "a"
                                                    << "абажурр"
                                                    << "";
        QTest::newRow("no such prefix") << "a"
                                        << "аааа"
                                        << "";
        QTest::newRow("empty text: the first row") << "a"
                                                   << ""
                                                   << "аба";
        QTest::newRow("ё is not е") << "e"
                                    << "ёж"
                                    << "Ёж";
        QTest::newRow("е is not ё") << "e"
                                    << "еж"
                                    << "ЕЖ";
        QTest::newRow("capital Ё folds to ё") << "e"
                                              << "ЁЛ"
                                              << "ёлка";
        QTest::newRow("percent only itself") << "lit"
                                             << "100%"
                                             << "100%";
        QTest::newRow("percent is no wildcard") << "lit"
                                                << "10%"
                                                << "";
        QTest::newRow("lone percent") << "lit"
                                      << "%"
                                      << "";
        QTest::newRow("underscore only itself") << "lit"
                                                << "a_"
                                                << "a_b";
        QTest::newRow("lone underscore") << "lit"
                                         << "_"
                                         << "";
        QTest::newRow("star only itself") << "lit"
                                          << "a*"
                                          << "a*";
        QTest::newRow("lone star") << "lit"
                                   << "*"
                                   << "";
        QTest::newRow("question mark only itself") << "lit"
                                                   << "a?"
                                                   << "a?b";
        QTest::newRow("lone question mark") << "lit"
                                            << "?"
                                            << "";
        QTest::newRow("bracket only itself") << "lit"
                                             << "[a"
                                             << "[a]";
        QTest::newRow("bracket class is no wildcard") << "lit"
                                                      << "[ab]"
                                                      << "";
        QTest::newRow("apostrophe") << "lit"
                                    << "it'"
                                    << "it's";
        QTest::newRow("double quote") << "lit"
                                      << "\""
                                      << "\"q\"";
        QTest::newRow("ß folds to ss") << "lit"
                                       << "STRASSE"
                                       << "Straße";
        QTest::newRow("ß in the text") << "lit"
                                       << "straß"
                                       << "Straße";
        QTest::newRow("final sigma folds to sigma") << "lit"
                                                    << "οδος"
                                                    << "ΟΔΟΣ";
    }
    void locate() {
        QFETCH(QString, volume);
        QFETCH(QString, text);
        QFETCH(QString, found);
        auto t = opened(volume);
        const int start = t->RecordCount() - 1;
        t->SetRecNo(start);
        const QString before = t->FieldText(start, 0);
        QSignalSpy moves(t.get(), &TADOTable::currentChanged);
        const bool hit = t->Locate("OGL", text, kSearch);
        QCOMPARE(hit, !found.isEmpty());
        QCOMPARE(t->FieldText(t->RecNo(), 0), hit ? found : before);
        QCOMPARE(moves.count(), hit && found != before ? 1 : 0);
    }

    void locateWithOtherOptions_data() {
        QTest::addColumn<int>("options");
        QTest::addColumn<QString>("text");
        QTest::addColumn<QString>("found");
        QTest::newRow("whole key, any case") << int(LocateOption::CaseInsensitive) << "АБАЖУР"
                                             << "Абажур";
        QTest::newRow("whole key, prefix is a miss") << int(LocateOption::CaseInsensitive) << "абаж"
                                                     << "";
        QTest::newRow("prefix, case counts") << int(LocateOption::PartialKey) << "абаж"
                                             << "абажур";
        QTest::newRow("exact") << 0 << "абажур"
                               << "абажур";
    }
    void locateWithOtherOptions() {
        QFETCH(int, options);
        QFETCH(QString, text);
        QFETCH(QString, found);
        auto t = opened("a");
        t->SetRecNo(7);
        const bool hit = t->Locate("ogl", text, lookup::LocateOptions(options));
        QCOMPARE(hit, !found.isEmpty());
        QCOMPARE(t->FieldText(t->RecNo(), 0), hit ? found : QString("ая"));
    }

    void entriesComeBackWhole_data() {
        QTest::addColumn<QString>("headword");
        QTest::addColumn<QString>("entry");
        QTest::newRow("NULL entry") << "пусто" << QString();
        QTest::newRow("empty entry") << "ноль" << QString();
        QTest::newRow("inline in the row") << "коротко"
                                           << "кратко";
        QTest::newRow("one memo page") << "средне" << longText(1500, 1);
        QTest::newRow("64 KB chain") << "длинно" << longText(32 * 1024, 2);
        QTest::newRow("1 MB chain") << "огромно" << longText(512 * 1024, 3);
    }
    void entriesComeBackWhole() {
        QFETCH(QString, headword);
        QFETCH(QString, entry);
        auto t = opened("m");
        QVERIFY(t->Locate("ogl", headword, kSearch));
        const QString got = t->FieldText(t->RecNo(), 1);
        QCOMPARE(got.size(), entry.size());
        QVERIFY(got == entry);
        QCOMPARE(t->DisplayText(t->RecNo(), 1), QString("(статья)"));
        QCOMPARE(t->DisplayText(t->RecNo(), 0), headword);
    }

    // The rows of a volume in file order are those mdb-export lists, headword for headword.
    void pageScanAgreesWithMdbExport() {
        lookup::detail::DictionaryFile file(path_);
        for (const QString v : {"a", "e", "k", "lit", "m"}) {
            const lookup::detail::VolumeRows own = file.readVolume(v);
            QString error;
            const std::optional<readers::ExportedTable> exported = readers::mdbExport(path_, v, error);
            QVERIFY2(exported, qPrintable(error));
            QCOMPARE(own.headwords.size(), exported->rows.size());
            for (std::size_t i = 0; i < own.headwords.size(); ++i)
                QCOMPARE(own.headwords.at(i).toString().toUtf8(), exported->rows[i].at(0));
        }
    }

    // Files as Access leaves them (rows moved by updates, deleted rows, a dropped column, row counts
    // off, compressed text, memos in Access's pieces; Access 97 and Access 2007 files): the data set
    // shows exactly what it shows for the same rows written plainly, every headword once, in
    // dictionary order, every entry whole.
    void accessLayoutsReadAsPlainOnes_data() {
        QTest::addColumn<jet::Edits>("edits");
        QTest::addColumn<jet::Options>("options");
        using jet::MoveTarget;
        const jet::Row gone = {QString("абажур"), QString("удалённая статья")};
        jet::Edits moved, deleted, counts, dropped;
        moved.moved = {{1, MoveTarget::LaterPage, false},
                       {40, MoveTarget::EarlierPage, true},
                       {60, MoveTarget::SamePage, false},
                       {79, MoveTarget::LaterPage, true}};
        deleted.deleted = {{0, gone, false}, {30, gone, true}, {80, gone, false}};
        deleted.moved = {{29, MoveTarget::SamePage, true}};
        counts.rowCountError = 500;
        dropped.dropped = {{0, {"old", jet::ColumnType::Text, 20}, std::vector<std::optional<QString>>(40, "было")},
                           {2, {"note", jet::ColumnType::Memo, 0}, {longText(900, 7)}}};
        QTest::newRow("moved rows: later, earlier and the same page") << moved << jet::Options{};
        QTest::newRow("deleted rows, one moved before") << deleted << jet::Options{};
        QTest::newRow("more rows declared than stored") << counts << jet::Options{};
        counts.rowCountError = -60;
        QTest::newRow("fewer rows declared than stored") << counts << jet::Options{};
        QTest::newRow("a dropped column's gaps") << dropped << jet::Options{};
        QTest::newRow("Access's compression and memo pieces") << moved << jet::Options{jet::Format::Jet4, 1251, true};
        QTest::newRow("Access 97 (Jet 3) in Windows-1251") << deleted << jet::Options{jet::Format::Jet3, 1251, false};
        QTest::newRow("Access 2007 header") << moved << jet::Options{jet::Format::Ace12, 1251, false};
    }
    void accessLayoutsReadAsPlainOnes() {
        QFETCH(jet::Edits, edits);
        QFETCH(jet::Options, options);
        std::vector<fixture::Entry> rows;
        for (int i = 0; i < 80; ++i)
            rows.push_back(
                {QStringLiteral("%1слово%2").arg(QChar(u'а' + i % 32)).arg(i), longText(i % 5 ? 20 : 2500, i)});
        rows[7].first = rows[60].first; // homonyms, one of them moved
        jet::Table edited = fixture::volume("a", rows);
        edited.edits = edits;
        const QString plain = fresh("plain.mdb"), path = fresh("edited.mdb");
        fixture::write(plain, {fixture::volume("a", rows)});
        fixture::write(path, {edited}, options);
        auto want = opened("a", plain);
        auto got = opened("a", path);
        QCOMPARE(got->RecordCount(), int(rows.size()));
        for (int i = 0; i < want->RecordCount(); ++i) {
            QCOMPARE(got->FieldText(i, 0), want->FieldText(i, 0));
            QVERIFY2(got->FieldText(i, 1) == want->FieldText(i, 1), qPrintable(want->FieldText(i, 0)));
        }
    }

    // Equal headwords keep the order Access reads them in, a moved row at its old slot, not the
    // order of the places where their values lie (which mdb-export and mdb-reader list).
    void homonymsInTheOrderAccessReadsThem() {
        jet::Table t = fixture::volume("a", {{"абак", "первый"}, {"абак", "второй"}, {"абак", "третий"}});
        t.edits.moved = {{0, jet::MoveTarget::LaterPage, false}, {2, jet::MoveTarget::EarlierPage, false}};
        const QString path = fresh("homonyms.mdb");
        fixture::write(path, {t});
        auto table = opened("a", path);
        QCOMPARE(table->RecordCount(), 3);
        QCOMPARE(table->FieldText(0, 1), QString("первый"));
        QCOMPARE(table->FieldText(1, 1), QString("второй"));
        QCOMPARE(table->FieldText(2, 1), QString("третий"));
    }

    // A current homonym keeps its rank among its equals when the file is read again, rows added
    // before them or not.
    void homonymKeepsItsRankOverARefresh_data() {
        QTest::addColumn<int>("rank");
        QTest::newRow("the first") << 0;
        QTest::newRow("the second") << 1;
        QTest::newRow("the third") << 2;
    }
    void homonymKeepsItsRankOverARefresh() {
        QFETCH(int, rank);
        const QString path = fresh("homonyms-reread.mdb"), next = fresh("homonyms-next.mdb");
        const std::vector<fixture::Entry> three = {{"абак", "первый"}, {"абак", "второй"}, {"абак", "третий"}};
        fixture::write(path, {fixture::volume("a", three)});
        std::vector<fixture::Entry> more = {{"аба", "ткань"}, {"абажур", "колпак"}};
        more.insert(more.end(), three.begin(), three.end());
        fixture::write(next, {fixture::volume("a", more)});
        auto t = opened("a", path);
        t->SetRecNo(rank);
        const QString entry = t->FieldText(rank, 1);
        QVERIFY(std::rename(QFile::encodeName(next).constData(), QFile::encodeName(path).constData()) == 0);
        QVERIFY(t->Refresh());
        QCOMPARE(t->RecNo(), rank + 2);
        QCOMPARE(t->FieldText(t->RecNo(), 1), entry);
    }

    // What the listeners hear when DisableControls holds the notifications back: a switch of volume
    // that lands on the row number told before is still a new current row; moving away and back
    // without new rows is nothing.
    void heldNotifications_data() {
        QTest::addColumn<std::function<void(TADOTable&)>>("steps");
        QTest::addColumn<int>("resets");
        QTest::addColumn<int>("currents");
        using Steps = std::function<void(TADOTable&)>;
        QTest::newRow("volume switch landing on the same row number") << Steps([](TADOTable& t) {
            t.Close();
            t.SetTableName("e");
            t.Open();
        }) << 1 << 1;
        QTest::newRow("away and back to the row told") << Steps([](TADOTable& t) {
            t.SetRecNo(3);
            t.SetRecNo(0);
        }) << 0 << 0;
        QTest::newRow("to another row") << Steps([](TADOTable& t) { t.SetRecNo(3); }) << 0 << 1;
        QTest::newRow("closed") << Steps([](TADOTable& t) { t.Close(); }) << 1 << 1;
    }
    void heldNotifications() {
        QFETCH(std::function<void(TADOTable&)>, steps);
        QFETCH(int, resets);
        QFETCH(int, currents);
        auto t = opened("a");
        QCOMPARE(t->RecNo(), 0);
        QSignalSpy reset(t.get(), &TADOTable::rowsReset), current(t.get(), &TADOTable::currentChanged);
        t->DisableControls();
        steps(*t);
        QCOMPARE(reset.count() + current.count(), 0);
        t->EnableControls();
        QCOMPARE(reset.count(), resets);
        QCOMPARE(current.count(), currents);
        if (currents > 0)
            QCOMPARE(current.back().front().toInt(), t->RecNo());
    }

    // In a catalog as Access writes it, only user tables are volumes: not the system tables, not a
    // query, not a linked table (whatever their names); the moved catalog row is found.
    void onlyUserTablesAreVolumes_data() {
        QTest::addColumn<QString>("name");
        QTest::addColumn<bool>("volume");
        QTest::newRow("user table whose catalog row moved") << "a" << true;
        QTest::newRow("another user table") << "b" << true;
        QTest::newRow("system table") << "MSysObjects" << false;
        QTest::newRow("hidden system table") << "MSysACEs" << false;
        QTest::newRow("query") << "q" << false;
        QTest::newRow("linked table") << "linked" << false;
        QTest::newRow("container") << "Tables" << false;
    }
    void onlyUserTablesAreVolumes() {
        QFETCH(QString, name);
        QFETCH(bool, volume);
        const QString path = fresh("catalog.mdb");
        if (!QFileInfo::exists(path)) {
            std::vector<jet::Table> tables = {fixture::volume("a", {{"абак", "доска"}}),
                                              fixture::volume("b", {{"бык", "самец"}})};
            tables[0].edits.realIndexes = 3;
            fixture::write(path, tables, {jet::Format::Jet4, 1251, false, true});
        }
        TADOTable t;
        t.SetDatabaseFile(path);
        t.SetTableName(name);
        try {
            t.Open();
            QVERIFY2(volume, "opened as a volume");
            QCOMPARE(t.RecordCount(), 1);
        } catch (const StoreError& e) {
            QVERIFY2(!volume, e.what());
            QCOMPARE(e.kind(), StoreErrorKind::VolumeMissing);
        }
    }

    // A NUL inside a text value is part of it.
    void nulInsideText() {
        const QString withNul = QStringLiteral("AA") + QChar(0) + QStringLiteral("AA");
        const QString path = fresh("nul.mdb");
        fixture::write(path, {fixture::volume("a", {{withNul, withNul + QStringLiteral(" статья")}})});
        auto t = opened("a", path);
        QCOMPARE(t->FieldText(0, 0), withNul);
        QCOMPARE(t->FieldText(0, 1), withNul + QStringLiteral(" статья"));
    }

    void closedDataSet_data() {
        QTest::addColumn<std::function<void(TADOTable&)>>("operation");
        QTest::newRow("locate") << std::function<void(TADOTable&)>([](TADOTable& t) { t.Locate("ogl", "а", kSearch); });
        QTest::newRow("move") << std::function<void(TADOTable&)>([](TADOTable& t) { t.SetRecNo(0); });
        QTest::newRow("read a field") << std::function<void(TADOTable&)>([](TADOTable& t) { t.FieldText(0, 0); });
        QTest::newRow("persistent field")
            << std::function<void(TADOTable&)>([](TADOTable& t) { tk::TField(&t, "baza").AsString(); });
    }
    void closedDataSet() {
        QFETCH(std::function<void(TADOTable&)>, operation);
        TADOTable t;
        t.SetDatabaseFile(path_);
        t.SetTableName("a");
        try {
            operation(t);
            QFAIL("no error on the closed data set");
        } catch (const StoreError& e) {
            QCOMPARE(e.kind(), StoreErrorKind::Closed);
            QVERIFY2(e.message().contains("закрыт") && e.message().contains("том на букву «А»"), e.what());
        }
    }

    void misuseWhileOpen() {
        auto t = opened("a");
        try {
            t->SetTableName("b");
            QFAIL("renamed while open");
        } catch (const StoreError& e) {
            QCOMPARE(e.kind(), StoreErrorKind::Usage);
        }
        QCOMPARE(t->TableName(), QString("a"));
        QVERIFY_THROWS_EXCEPTION(StoreError, t->SetRecNo(8));
        QVERIFY_THROWS_EXCEPTION(StoreError, t->SetRecNo(-1));
        QVERIFY_THROWS_EXCEPTION(StoreError, t->Locate("slovo", "а", kSearch));
        QCOMPARE(t->DisplayText(8, 0), QString());
    }

    // An open read ahead (Prepare, the window's first volume) is an ordinary first open: the same
    // rows, order, entries and notifications; another volume or file set before Open is read
    // instead; what the file reads as (missing, damaged) is told by Open; a data set destroyed
    // before Open waits for the reading; a file changed after the reading is read again by Refresh.
    void preparedOpen_data() {
        QTest::addColumn<QString>("change"); // what happens between Prepare and Open
        QTest::newRow("nothing") << "";
        QTest::newRow("another volume set") << "volume";
        QTest::newRow("another file set") << "file";
        QTest::newRow("the file rewritten") << "rewritten";
    }
    void preparedOpen() {
        QFETCH(QString, change);
        QTemporaryDir dir;
        const QString path = dir.filePath("db1.mdb"), other = dir.filePath("other.mdb");
        fixture::write(path, storeTables());
        fixture::write(other, {fixture::volume("a", {{"ананас", "плод"}})});
        TADOTable t;
        t.SetDatabaseFile(path);
        t.SetTableName("a");
        QSignalSpy resets(&t, &TADOTable::rowsReset);
        QSignalSpy moves(&t, &TADOTable::currentChanged);
        t.Prepare();
        t.Prepare(); // once is enough
        QVERIFY(!t.Active());
        QString volume = "a", file = path;
        if (change == "volume")
            t.SetTableName(volume = "e");
        if (change == "file")
            t.SetDatabaseFile(file = other);
        if (change == "rewritten") {
            QTest::qWait(50); // the reading done, most likely
            fixture::write(path, {fixture::volume("a", {{"ананас", "плод"}})});
            file = other;
        }
        t.Open();
        QCOMPARE(resets.count(), 1);
        QCOMPARE(moves.count(), 1);
        if (change == "rewritten")
            t.Refresh();
        auto plain = opened(volume, file);
        QCOMPARE(headwordsInOrder(t), headwordsInOrder(*plain));
        QCOMPARE(t.FieldText(0, 1), plain->FieldText(0, 1));
        if (file == path) { // later opens read as usual
            t.Close();
            t.SetTableName("k");
            t.Open();
            QCOMPARE(headwordsInOrder(t), headwordsInOrder(*opened("k", file)));
        }
    }
    void preparedOpenTellsWhatTheFileReadsAs() {
        QTemporaryDir dir;
        QByteArray damaged = fixture::readAll(smallPath_);
        damaged.truncate(damaged.size() / 2);
        const QString cut = dir.filePath("cut.mdb");
        fixture::writeAll(cut, damaged);
        for (const QString& file : {dir.filePath("none.mdb"), cut}) {
            const auto kindOf = [&](bool prepare) {
                TADOTable t;
                t.SetDatabaseFile(file);
                t.SetTableName("a");
                if (prepare)
                    t.Prepare();
                try {
                    t.Open();
                } catch (const StoreError& e) {
                    return int(e.kind());
                }
                return -1;
            };
            QCOMPARE(kindOf(true), kindOf(false));
            QVERIFY(kindOf(true) >= 0);
        }
        TADOTable left;
        left.SetDatabaseFile(path_);
        left.SetTableName("a");
        left.Prepare(); // destroyed unopened: waits for the reading
    }

    void failedOpenStaysClosed() {
        auto t = opened("a");
        t->Close();
        t->SetTableName("zz");
        QSignalSpy resets(t.get(), &TADOTable::rowsReset);
        QVERIFY_THROWS_EXCEPTION(StoreError, t->Open());
        QVERIFY(!t->Active());
        QCOMPARE(t->TableName(), QString("zz"));
        QCOMPARE(resets.count(), 0);
    }

    void replacedFileIsReadAgain() {
        const QString path = fresh("replaced.mdb");
        fixture::write(path, {fixture::volume("a", {{"арбуз", "ягода"}})});
        auto t = opened("a", path);
        QCOMPARE(t->FieldText(0, 1), QString("ягода"));
        t->Close();
        fixture::write(path, {fixture::volume("a", {{"арбуз", "бахча"}})});
        t->Open();
        QCOMPARE(t->FieldText(0, 1), QString("бахча"));
    }

    // A volume read once is reused only while the file keeps its identity: here the inode and the
    // size stay, and the modification time tells the two states apart.
    void rewrittenInPlaceIsReadAgain() {
        const QString path = fresh("inplace.mdb"), other = fresh("other.mdb");
        fixture::write(path, {fixture::volume("a", {{"арбуз", "ягода"}}), fixture::volume("b", {{"бык", ""}})});
        fixture::write(other, {fixture::volume("a", {{"ананас", "плод"}}), fixture::volume("b", {{"бык", ""}})});
        const QByteArray second = fixture::readAll(other);
        QCOMPARE(second.size(), fixture::readAll(path).size());
        auto t = opened("a", path);
        t->Close();
        t->SetTableName("b");
        t->Open();
        t->Close();
        const QDateTime written = QFileInfo(path).lastModified();
        fixture::writeAll(path, second);
        QFile file(path);
        QVERIFY(file.open(QIODevice::ReadWrite));
        QVERIFY(file.setFileTime(written.addSecs(5), QFileDevice::FileModificationTime));
        file.close();
        t->SetTableName("a");
        t->Open();
        QCOMPARE(t->FieldText(0, 0), QString("ананас"));
        QCOMPARE(t->FieldText(0, 1), QString("плод"));
    }

    // The file changes under an open volume, the current row on «арбуз». Reading fields never moves
    // the rows or tells the listeners: the entry shown stays, another row's entry comes from the
    // state the rows were read from while the file still reads as it was (a rename, a removal), else
    // for the same headword from the file as it now is (none when it is gone there). Refresh then
    // reads the volume again and keeps the current headword where the file still has it (else moves
    // to where it would stand); what cannot be read is a StoreError, the data set closed.
    void fileChangedWhileOpen_data() {
        QTest::addColumn<QString>("how");
        QTest::addColumn<bool>("keepsWord"); // the new file has «арбуз»
        QTest::addColumn<QString>("other");  // the entry of «абрикос» before Refresh; empty: an error
        QTest::addColumn<QString>("shows");  // the current headword and entry after Refresh; empty: an error
        QTest::addColumn<QString>("entry");
        QTest::newRow("rewritten in place, same size") << "in place" << true << "(none)"
                                                       << "арбуз"
                                                       << "бахчевая культура";
        QTest::newRow("rewritten in place, modification time put back") << "in place, old time" << true << "(none)"
                                                                        << "арбуз"
                                                                        << "бахчевая культура";
        QTest::newRow("replaced by rename") << "rename" << true << "фрукт"
                                            << "арбуз"
                                            << "бахчевая культура";
        QTest::newRow("replaced, the headword gone") << "rename" << false << "фрукт"
                                                     << "армия"
                                                     << "войско";
        QTest::newRow("truncated") << "truncate" << true << ""
                                   << ""
                                   << "";
        QTest::newRow("removed: read as it was opened") << "remove" << true << "фрукт"
                                                        << "арбуз"
                                                        << "ягода";
    }
    void fileChangedWhileOpen() {
        QFETCH(QString, how);
        QFETCH(bool, keepsWord);
        QFETCH(QString, other);
        QFETCH(QString, shows);
        QFETCH(QString, entry);
        const QString path = fresh("changing.mdb"), next = fresh("next.mdb");
        fixture::write(path, {fixture::volume("a", {{"арбуз", "ягода"}, {"ананас", "плод"}, {"абрикос", "фрукт"}})});
        fixture::write(
            next, {fixture::volume("a", {{keepsWord ? "арбуз" : "армия", keepsWord ? "бахчевая культура" : "войско"},
                                         {"аист", "птица"}})});
        QCOMPARE(QFileInfo(next).size(), QFileInfo(path).size());
        auto t = opened("a", path);
        QVERIFY(t->Locate("ogl", "арбуз", kSearch));
        QCOMPARE(t->FieldText(t->RecNo(), 1), QString("ягода"));
        QCOMPARE(t->RecNo(), 2);
        const QDateTime written = QFileInfo(path).lastModified();
        if (how.startsWith(u"in place")) {
            fixture::writeAll(path, fixture::readAll(next));
            if (how.endsWith(u"old time")) {
                QFile f(path);
                QVERIFY(f.open(QIODevice::ReadWrite) && f.setFileTime(written, QFileDevice::FileModificationTime));
            }
        } else if (how == u"rename") {
            QVERIFY(std::rename(QFile::encodeName(next).constData(), QFile::encodeName(path).constData()) == 0);
        } else if (how == u"truncate") {
            QVERIFY(QFile::resize(path, 4096 * 3));
        } else {
            QVERIFY(QFile::remove(path));
        }
        QSignalSpy resets(t.get(), &TADOTable::rowsReset);
        QSignalSpy moves(t.get(), &TADOTable::currentChanged);
        QCOMPARE(t->FieldText(2, 1), QString("ягода"));
        if (other.isEmpty())
            QVERIFY_THROWS_EXCEPTION(StoreError, t->FieldText(0, 1));
        else
            QCOMPARE(t->FieldText(0, 1), other == u"(none)" ? QString() : other);
        QCOMPARE(t->FieldText(0, 0), QString("абрикос"));
        QCOMPARE(resets.count(), 0);
        QCOMPARE(moves.count(), 0);
        QVERIFY(t->Active());
        if (shows.isEmpty()) {
            QVERIFY_THROWS_EXCEPTION(StoreError, t->Refresh());
            QVERIFY(!t->Active());
            QCOMPARE(resets.count(), 1);
            return;
        }
        t->Refresh();
        QCOMPARE(t->FieldText(t->RecNo(), 1), entry);
        QCOMPARE(t->FieldText(t->RecNo(), 0), shows);
        if (how == u"remove") {
            QCOMPARE(resets.count(), 0);
            QCOMPARE(t->FieldText(0, 1), QString("фрукт"));
            return;
        }
        QCOMPARE(resets.count(), 1);
        QCOMPARE(t->RecordCount(), 2);
        QCOMPARE(t->RecNo(), 1); // «аист» comes first now
        QCOMPARE(t->FieldText(0, 1), QString("птица"));
        QCOMPARE(resets.count(), 1);
    }

    // A read of a file another program may be writing: read again while the file changes under it,
    // a failure believed only of a state that held still, and the file's change time old enough
    // after a change before it is read at all.
    void readStill_data() {
        QTest::addColumn<int>("changedBy"); // reads that touch the file (its change time moves)
        QTest::addColumn<int>("failedBy");  // reads that throw FileDamaged
        QTest::addColumn<int>("reads");     // how many reads happen; 0: it keeps changing
        QTest::addColumn<bool>("throwsDamage");
        QTest::newRow("still: read once") << 0 << 0 << 1 << false;
        QTest::newRow("changed during a read: read again") << 1 << 0 << 2 << false;
        QTest::newRow("damaged and still: the failure stands") << 0 << 1 << 1 << true;
        QTest::newRow("failed while it changed: read again") << 1 << 1 << 2 << false;
        QTest::newRow("changed during every read: keeps changing") << 1000 << 0 << 0 << false;
        // A copy over the file cuts it first: an empty file is waited for, then taken as it is.
        QTest::newRow("empty: not an Access file once it stayed so") << -1 << 0 << 0 << false;
    }
    void readStill() {
        QFETCH(int, changedBy);
        QFETCH(int, failedBy);
        QFETCH(int, reads);
        QFETCH(bool, throwsDamage);
        const QString path = fresh("still.mdb");
        fixture::write(path, {fixture::volume("a", {{"арбуз", "ягода"}})});
        const QByteArray native = QFile::encodeName(path);
        lookup::detail::FileIdentity trusted;
        const auto changedNs = [&] {
            struct stat st {};
            return ::stat(native.constData(), &st) == 0
                       ? std::int64_t(st.st_ctim.tv_sec) * 1'000'000'000 + st.st_ctim.tv_nsec
                       : std::int64_t(0);
        };
        int calls = 0;
        std::int64_t youngest = std::numeric_limits<std::int64_t>::max(); // the file's age at a read's start
        const auto read = [&](lookup::detail::DictionaryFile& file) {
            timespec now{};
            ::clock_gettime(CLOCK_REALTIME_COARSE, &now);
            youngest = std::min(youngest, std::int64_t(now.tv_sec) * 1'000'000'000 + now.tv_nsec - changedNs());
            ++calls;
            if (calls <= changedBy)
                ::utimensat(AT_FDCWD, native.constData(), nullptr, 0);
            if (calls <= failedBy)
                throw StoreError(StoreErrorKind::FileDamaged, QStringLiteral("проба"));
            return file.readVolume("a").headwords.size();
        };
        const std::chrono::milliseconds quiet(30), waitAtMost(300);
        if (changedBy < 0) {
            QVERIFY(QFile::resize(path, 0));
            try {
                lookup::detail::readStill(path, quiet, trusted, read, waitAtMost);
                QFAIL("an empty file was read");
            } catch (const StoreError& e) {
                QCOMPARE(e.kind(), StoreErrorKind::NotAccessFile);
            }
            timespec now{};
            ::clock_gettime(CLOCK_REALTIME_COARSE, &now);
            QVERIFY(std::int64_t(now.tv_sec) * 1'000'000'000 + now.tv_nsec - changedNs() >
                    std::chrono::nanoseconds(waitAtMost).count() / 2); // it was waited for
            QCOMPARE(calls, 0);
            return;
        }
        try {
            const auto [file, rows] = lookup::detail::readStill(path, quiet, trusted, read, waitAtMost);
            QCOMPARE(rows, std::size_t(1));
            QVERIFY(reads > 0 && !throwsDamage);
            QCOMPARE(trusted, file->identity());
        } catch (const StoreError& e) {
            QCOMPARE(e.kind(), throwsDamage ? StoreErrorKind::FileDamaged : StoreErrorKind::FileChanging);
            QVERIFY(reads == 0 || throwsDamage);
        }
        if (reads > 0)
            QCOMPARE(calls, reads);
        // The file was written just now, and touched by the reads: each read began once it had held
        // still for `quiet`.
        QVERIFY(youngest > std::chrono::nanoseconds(quiet).count());
        // A state that held still needs no wait when it is met again.
        if (reads > 0) {
            calls = 0;
            changedBy = failedBy = 0;
            lookup::detail::readStill(path, std::chrono::milliseconds(60'000), trusted, read);
            QCOMPARE(calls, 1);
        }
    }

    // The file's reader gives an entry only for the headword the row still holds.
    void entryOfAnotherHeadwordIsRefused() {
        lookup::detail::DictionaryFile file(path_);
        const lookup::detail::VolumeRows rows = file.readVolume("a");
        QCOMPARE(file.readEntry(rows.locations[0], rows.headwords.at(0)), std::optional<QString>("третья"));
        QCOMPARE(file.readEntry(rows.locations[0], u"авария"), std::optional<QString>());
    }

    void damagedFiles_data() {
        QTest::addColumn<std::function<QByteArray(QByteArray)>>("damage");
        QTest::addColumn<QString>("volume"); // empty: every volume and every entry
        QTest::addColumn<StoreErrorKind>("kind");
        QTest::addColumn<QString>("says");
        using Damage = std::function<QByteArray(QByteArray)>;
        const QString all;
        QTest::newRow("text file") << Damage([](QByteArray) { return QByteArray("ogl\tbaza\nа\tб\n"); }) << "a"
                                   << StoreErrorKind::NotAccessFile
                                   << "не является базой данных Microsoft Access: это обычный текст";
        QTest::newRow("SQLite database") << Damage([](QByteArray) { return QByteArray("SQLite format 3\0\x10\0", 19); })
                                         << "a" << StoreErrorKind::NotAccessFile << "это база данных SQLite";
        QTest::newRow("ZIP archive") << Damage([](QByteArray) { return QByteArray("PK\x03\x04\x14\0\0\0", 8); }) << "a"
                                     << StoreErrorKind::NotAccessFile << "это архив ZIP";
        QTest::newRow("unknown bytes") << Damage([](QByteArray) { return QByteArray("\x7F\x45\x4C\x46\x02\x01", 6); })
                                       << "a" << StoreErrorKind::NotAccessFile
                                       << "начинается байтами 7F 45 4C 46 02 01";
        QTest::newRow("Microsoft Money file") << Damage([](QByteArray f) {
            f.replace(4, 15, "MSISAM Database");
            return f;
        }) << "a" << StoreErrorKind::NotAccessFile
                                              << "Microsoft Money";
        QTest::newRow("a version after Access 2019") << Damage([](QByteArray f) {
            f.replace(4, 15, "Standard ACE DB");
            f[0x14] = 9;
            return f;
        }) << "a" << StoreErrorKind::NotAccessFile << "номером версии 9";
        QTest::newRow("empty file") << Damage([](QByteArray) { return QByteArray(); }) << "a"
                                    << StoreErrorKind::NotAccessFile << "damaged.mdb";
        QTest::newRow("zero page") << Damage([](QByteArray) { return QByteArray(4096, '\0'); }) << "a"
                                   << StoreErrorKind::NotAccessFile << "Microsoft Access";
        QTest::newRow("Jet 3 header, a code page not read") << Damage([](QByteArray f) {
            f[0x14] = 0;
            return f;
        }) << "a" << StoreErrorKind::NotAccessFile << "кодовой странице 1049";
        QTest::newRow("Access 2007 file with a password (Office encryption)") << Damage([](QByteArray f) {
            f.replace(4, 15, "Standard ACE DB");
            f[0x14] = 2;
            f[0x3E] = char(f[0x3E] ^ 0x5A);
            return f;
        }) << "a" << StoreErrorKind::NotAccessFile << "защищён паролем";
        QTest::newRow("Jet 4 database key whose mask the pages do not carry") << Damage([](QByteArray f) {
            f[0x3E] = char(f[0x3E] ^ 0x5A);
            return f;
        }) << "a" << StoreErrorKind::FileDamaged << "повреждён";
        for (int pages : {1, 2, 3, 4, 6}) {
            QTest::addRow("cut to %d pages", pages) << Damage([pages](QByteArray f) { return f.left(4096 * pages); })
                                                    << all << StoreErrorKind::FileDamaged << "повреждён";
        }
        QTest::newRow("cut before the last page") << Damage([](QByteArray f) { return f.left(f.size() - 4096); }) << all
                                                  << StoreErrorKind::FileDamaged << "повреждён";
        QTest::newRow("cut inside a page") << Damage([](QByteArray f) { return f.left(4096 * 5 + 100); }) << "a"
                                           << StoreErrorKind::FileDamaged << "не кратна";
        QTest::newRow("catalog's usage-map row empty") << Damage([](QByteArray f) {
            fixture::emptyUsageMapRow(f, 2);
            return f;
        }) << "a" << StoreErrorKind::FileDamaged << "карта страниц";
        QTest::newRow("volume's usage-map row empty") << Damage([](QByteArray f) {
            fixture::emptyUsageMapRow(f, fixture::tableDefinitionPages(f).at(1));
            return f;
        }) << "a" << StoreErrorKind::FileDamaged << "карта страниц";
        QTest::newRow("moved row pointing off the volume") << Damage([](QByteArray f) {
            const quint32 def = fixture::tableDefinitionPages(f).at(1);
            fixture::makeOverflowSlot(f, fixture::firstDataPage(f, def), 1, def << 8);
            return f;
        }) << "a" << StoreErrorKind::FileDamaged << "не из тома на букву «А»";
        QTest::newRow("row offset past the page") << Damage([](QByteArray f) {
            const quint32 def = fixture::tableDefinitionPages(f).at(1);
            for (qsizetype pg = 3; pg * 4096 < f.size(); ++pg)
                if (f[pg * 4096] == 1 && fixture::u32(f, pg * 4096 + 4) == def)
                    fixture::put16(f, pg * 4096 + 14 + 2, 0x1FF0);
            return f;
        }) << "a" << StoreErrorKind::FileDamaged << "границы";
        QTest::newRow("volume missing") << Damage([](QByteArray f) { return f; }) << "zz"
                                        << StoreErrorKind::VolumeMissing << "нет тома «zz»";
        using jet::ColumnType;
        const jet::Column ogl{"ogl", ColumnType::Text, 50}, baza{"baza", ColumnType::Memo, 0};
        auto withColumns = [this](std::vector<jet::Column> columns) {
            return Damage([this, columns](QByteArray) {
                jet::Table t{"a", columns, {}};
                t.rows.push_back({QString("1"), QString("2")});
                const QString other = fresh("fields.mdb");
                fixture::write(other, {t});
                return fixture::readAll(other);
            });
        };
        QTest::newRow("field baza missing") << withColumns({ogl, {"text", ColumnType::Memo, 0}}) << "a"
                                            << StoreErrorKind::FieldMissing << "нет поля «baza»";
        QTest::newRow("field ogl missing") << withColumns({{"slovo", ColumnType::Text, 50}, baza}) << "a"
                                           << StoreErrorKind::FieldMissing << "нет поля «ogl»";
        QTest::newRow("baza is text") << withColumns({ogl, {"baza", ColumnType::Text, 200}}) << "a"
                                      << StoreErrorKind::FieldType << "поле «baza»";
        QTest::newRow("ogl is a number") << withColumns({{"ogl", ColumnType::Long, 0}, baza}) << "a"
                                         << StoreErrorKind::FieldType << "поле «ogl»";
        QTest::newRow("ogl is a memo") << withColumns({{"ogl", ColumnType::Memo, 0}, baza}) << "a"
                                       << StoreErrorKind::FieldType << "поле «ogl»";
        QTest::newRow("memo page lost its tag") << Damage([](QByteArray f) {
            for (qsizetype pg = 3; pg * 4096 < f.size(); ++pg)
                if (f.mid(pg * 4096 + 4, 4) == "LVAL")
                    f[pg * 4096 + 4] = 'X';
            return f;
        }) << all << StoreErrorKind::FileDamaged << "страницей текста";
    }
    void damagedFiles() {
        QFETCH(std::function<QByteArray(QByteArray)>, damage);
        QFETCH(QString, volume);
        QFETCH(StoreErrorKind, kind);
        QFETCH(QString, says);
        const QString path = fresh("damaged.mdb");
        fixture::write(path, damageTables());
        fixture::writeAll(path, damage(fixture::readAll(path)));
        const auto error = readEverything(path, volume.isEmpty() ? kDamageVolumes : QStringList{volume});
        QVERIFY(error.has_value());
        QVERIFY2(error->kind() == kind, error->what());
        QVERIFY2(error->message().contains(says) && error->message().contains("damaged.mdb"), error->what());
    }

    // A file that is not there, one that may not be read, a folder, a FIFO: each told as what it is.
    void fileThatCannotBeRead_data() {
        QTest::addColumn<QString>("name");
        QTest::addColumn<StoreErrorKind>("kind");
        QTest::addColumn<QString>("says");
        QTest::newRow("missing") << "nowhere/db1.mdb" << StoreErrorKind::FileMissing << "не найден";
        QTest::newRow("no permission to read") << "locked.mdb" << StoreErrorKind::FileUnreadable << "не открывается";
        QTest::newRow("a folder") << "folder.mdb" << StoreErrorKind::NotAccessFile << "папка";
        QTest::newRow("a FIFO") << "fifo.mdb" << StoreErrorKind::NotAccessFile << "не обычный файл";
    }
    void fileThatCannotBeRead() {
        QFETCH(QString, name);
        QFETCH(StoreErrorKind, kind);
        QFETCH(QString, says);
        const QString path = fresh(name);
        const QByteArray native = QFile::encodeName(path);
        if (name == u"locked.mdb") {
            if (::geteuid() == 0)
                QSKIP("root reads a file whatever its permissions");
            fixture::write(path, storeTables());
            QVERIFY(::chmod(native.constData(), 0) == 0);
        } else if (name == u"folder.mdb") {
            QVERIFY(QDir().mkpath(path));
        } else if (name == u"fifo.mdb") {
            QVERIFY(::mkfifo(native.constData(), 0600) == 0);
        }
        const auto error = readEverything(path, {"a"});
        QVERIFY(error.has_value());
        QCOMPARE(error->kind(), kind);
        QVERIFY2(error->message().contains("«") && error->message().contains(name) && error->message().contains(says),
                 error->what());
    }

    // Random damage, most of it in the bytes that describe tables, pages and rows: every outcome is
    // either the data or a StoreError. The files are read in child processes with a time limit, in
    // batches; a batch that crashes, hangs or meets another exception is read again file by file, so
    // that the failure names the damage.
    void byteFlipsNeverCrashOrHang() {
        const QByteArray good = fixture::readAll(smallPath_);
        std::vector<qsizetype> structure; // header bytes of every page, the used part of definition pages
        for (qsizetype pg = 0; pg * 4096 < good.size(); ++pg) {
            const qsizetype at = pg * 4096;
            const bool definition = good[at] == 0x02;
            const qsizetype n = pg == 0      ? 0x98
                                : definition ? 8 + qsizetype(fixture::u32(good, at + 8))
                                             : 14 + 2 * qsizetype(fixture::u16(good, at + 12));
            for (qsizetype i = 0; i < std::min<qsizetype>(n, 4096); ++i)
                structure.push_back(at + i);
        }
        struct Flip {
            qsizetype at;
            int bit;
        };
        QRandomGenerator random(20261218);
        std::vector<std::vector<Flip>> runs(1500);
        for (std::size_t run = 0; run < runs.size(); ++run) {
            const int flips = 1 + int(random.bounded(3));
            for (int i = 0; i < flips; ++i) {
                const qsizetype at = run % 4 == 0 ? qsizetype(random.bounded(qint64(good.size())))
                                                  : structure[std::size_t(random.bounded(qint64(structure.size())))];
                runs[run].push_back({at, int(random.bounded(8))});
            }
        }
        const QString path = fresh("flipped.mdb");
        // Reads runs [from, to) in a child; reports how many gave a store error.
        auto readRuns = [&](std::size_t from, std::size_t to) {
            return child::run(
                [&] {
                    long long errors = 0;
                    for (std::size_t run = from; run < to; ++run) {
                        QByteArray f = good;
                        for (const Flip& flip : runs[run])
                            f[flip.at] = char(f[flip.at] ^ (1 << flip.bit));
                        fixture::writeAll(path, f);
                        errors += readEverything(path, kDamageVolumes).has_value();
                    }
                    return child::Report{errors, 0, 0, 0};
                },
                120);
        };
        long long errors = 0;
        constexpr std::size_t kBatch = 100;
        for (std::size_t from = 0; from < runs.size(); from += kBatch) {
            const std::size_t to = std::min(runs.size(), from + kBatch);
            child::Result batch = readRuns(from, to);
            for (std::size_t run = from; batch.end != child::Result::End::Finished && run < to; ++run) {
                const child::Result one = readRuns(run, run + 1);
                QString flips;
                for (const Flip& flip : runs[run])
                    flips += QStringLiteral(" byte %1 bit %2").arg(flip.at).arg(flip.bit);
                QVERIFY2(one.end == child::Result::End::Finished,
                         qPrintable(QStringLiteral("flipped%1: %2").arg(flips, one.describe())));
            }
            QVERIFY2(batch.end == child::Result::End::Finished, qPrintable(batch.describe()));
            errors += batch.report[0];
        }
        // Both outcomes occur, so both paths ran: damage found, and damage the reading survives.
        QVERIFY2(errors > 0 && errors < qint64(runs.size()), qPrintable(QString::number(errors)));
        qInfo("%lld of %zu damaged files gave a store error", errors, runs.size());
    }
};

QTEST_GUILESS_MAIN(StoreTest)
#include "test_store.moc"
