// mkdict's input: what a line may hold, where each headword goes, and the errors that stop a
// build (file, line and reason on stderr, exit code 1, no output file). Also the writer's own
// refusals of tables it cannot store.

#include "Dictionary.h"
#include "JetWriter.h"
#include "Readers.h"
#include "Sources.h"

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>
#include <QTest>

using jet::ColumnType;
using jet::Table;
using sources::placed;

Q_DECLARE_METATYPE(std::vector<jet::Table>)

namespace {

QString u8(const char* s) {
    return QString::fromUtf8(s);
}

bool writeFile(const QString& path, const QByteArray& bytes) {
    QFile f(path);
    return f.open(QIODevice::WriteOnly) && f.write(bytes) == bytes.size();
}

struct Run {
    int exitCode = -1;
    QString stderrText;
};

Run runMkdict(const QStringList& args) {
    QProcess p;
    p.start(QStringLiteral(MKDICT_PATH), args);
    p.waitForFinished(60000);
    return {p.exitStatus() == QProcess::NormalExit ? p.exitCode() : -1, QString::fromUtf8(p.readAllStandardError())};
}

} // namespace

class MkdictInputTest : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void placesEntries_data();
    void placesEntries();
    void everyVolumeIsCreated();
    void rejectsLine_data();
    void rejectsLine();
    void failedBuildKeepsExistingOutput();
    void missingInputAndUsage();
    void writerRefuses_data();
    void writerRefuses();
};

void MkdictInputTest::placesEntries_data() {
    QTest::addColumn<QByteArray>("tsv");
    QTest::addColumn<QStringList>("rows");

    QTest::newRow("escapes: \\n is a line break, \\\\ a backslash")
        << u8("абак\tпервая\\nвторая\\\\n и \\\\\\\\\n").toUtf8() << QStringList{u8("a|абак|первая\nвторая\\n и \\\\")};
    QTest::newRow("tabs after the first belong to the entry, empty entry is empty text")
        << u8("дом\tа\tб\t\nдым\t\n").toUtf8() << QStringList{u8("d|дом|а\tб\t"), u8("d|дым|")};
    QTest::newRow("CR LF line ends, no final line break")
        << u8("кот\tзверь\r\nкит\tтоже\r\nкод\tшифр").toUtf8()
        << QStringList{u8("k|кит|тоже"), u8("k|код|шифр"), u8("k|кот|зверь")};
    QTest::newRow("byte-order mark at the start of the file is skipped")
        << QByteArray("\xEF\xBB\xBF") + u8("ёж\tзверёк\n").toUtf8() << QStringList{u8("yo|ёж|зверёк")};
    QTest::newRow("lone П and С go to p and s, in either case")
        << u8("п\tбуква\nС\tбуква\nП\tзаглавная\nс\tстрочная\n").toUtf8()
        << QStringList{u8("p|П|заглавная"), u8("p|п|буква"), u8("s|С|буква"), u8("s|с|строчная")};
    QTest::newRow("second letters split П and С")
        << u8("па\t1\nпо\t2\nпр\t3\nп ы\t4\nсм\t5\nсн\t6\nс ы\t7\nпё\t8\n").toUtf8()
        << QStringList{u8("p|па|1"),  u8("p|пё|8"), u8("p|п ы|4"), u8("p1|по|2"),
                       u8("p2|пр|3"), u8("s|см|5"), u8("s|с ы|7"), u8("s1|сн|6")};
    QTest::newRow("dictionary order within a volume, homonyms in input order, capitals as given")
        << u8("ярус\t1\nАист\t2\nарбуз\t3\nабажур\t4\nЯма\t5\nАист\t6\n").toUtf8()
        << QStringList{u8("a|абажур|4"), u8("a|Аист|2"), u8("a|Аист|6"),
                       u8("a|арбуз|3"),  u8("ya|Яма|5"), u8("ya|ярус|1")};
    QTest::newRow("50-unit headword, a pair outside the BMP counting two")
        << (QString(48, QChar(u'ш')) + u8("😀\t-\n")).toUtf8()
        << QStringList{u8("sh|") + QString(48, QChar(u'ш')) + u8("😀|-")};
    QTest::newRow("headwords no volume takes are skipped: Latin, ъ, п1, a leading space, a later mark, 51 units")
        << u8("абак\tсчёты\napple\tfruit\nъ\tзнак\nп1\tx\n абак\tx\n\uFEFFдом\tx\n").toUtf8() +
               (QString(51, QChar(u'а')) + u8("\tx\n") + QString(49, QChar(u'а')) + u8("😀\tx\nвол\tбык\n")).toUtf8()
        << QStringList{u8("a|абак|счёты"), u8("v|вол|бык")};
    QTest::newRow("empty input gives empty volumes") << QByteArray() << QStringList{};
}

void MkdictInputTest::placesEntries() {
    QFETCH(QByteArray, tsv);
    QFETCH(QStringList, rows);
    QCOMPARE(placed(mkdict::parseDictionary(tsv, QStringLiteral("in.tsv"))), rows);
}

void MkdictInputTest::everyVolumeIsCreated() {
    const std::vector<Table> volumes = mkdict::parseDictionary("", QStringLiteral("in.tsv"));
    QCOMPARE(volumes.size(), size_t(33));
    QStringList names;
    for (const Table& t : volumes) {
        names << t.name;
        QCOMPARE(t.columns.size(), size_t(2));
        QCOMPARE(t.columns[0].name, QStringLiteral("ogl"));
        QVERIFY(t.columns[0].type == ColumnType::Text && t.columns[0].maxChars == 50);
        QCOMPARE(t.columns[1].name, QStringLiteral("baza"));
        QVERIFY(t.columns[1].type == ColumnType::Memo);
    }
    QCOMPARE(names.join(u' '), QStringLiteral("a b v g d e yo zh z i j k l m n o p p1 p2 r s s1 t u f h ts ch sh shch "
                                              "ee yu ya"));
}

void MkdictInputTest::rejectsLine_data() {
    QTest::addColumn<QByteArray>("tsv");
    QTest::addColumn<int>("line");
    QTest::addColumn<QString>("reason");

    const QByteArray good = u8("абак\tсчёты\r\nвол\tбык\n").toUtf8();
    QTest::newRow("no tab") << u8("абажур колпак\n").toUtf8() << 1 << u8("нет табуляции между заголовком и статьёй");
    QTest::newRow("empty line between entries")
        << good + "\n" + u8("дом\tздание\n").toUtf8() << 3 << u8("нет табуляции между заголовком и статьёй");
    QTest::newRow("empty headword") << u8("\tстатья\n").toUtf8() << 1 << u8("пустой заголовок");
    QTest::newRow("invalid UTF-8: a stray continuation byte") << good + u8("дом\tзд").toUtf8() + "\xBF\n"
                                                              << 3 << u8("неверная последовательность UTF-8");
    QTest::newRow("invalid UTF-8: a cut sequence at the end")
        << good + u8("дом\tзд").toUtf8() + "\xD0" << 3 << u8("неверная последовательность UTF-8");
    QTest::newRow("invalid UTF-8: an overlong slash")
        << QByteArray("\xC0\xAF\tx\n") << 1 << u8("неверная последовательность UTF-8");
    QTest::newRow("invalid UTF-8: an encoded surrogate") << u8("дом\t").toUtf8() + "\xED\xA0\x80\n"
                                                         << 1 << u8("неверная последовательность UTF-8");
    QTest::newRow("bad escape \\t") << u8("дом\tодин\\tдва\n").toUtf8() << 1
                                    << u8("неверная экранированная последовательность «\\t» (допустимы \\n и \\\\)");
    QTest::newRow("backslash at the end of the entry")
        << good + u8("дом\tконец\\\r\n").toUtf8() << 3
        << u8("неверная экранированная последовательность «\\» (допустимы \\n и \\\\)");
}

void MkdictInputTest::rejectsLine() {
    QFETCH(QByteArray, tsv);
    QFETCH(int, line);
    QFETCH(QString, reason);

    QString message;
    try {
        mkdict::parseDictionary(tsv, QStringLiteral("in.tsv"));
    } catch (const mkdict::InputError& e) {
        QCOMPARE(e.line(), line);
        QCOMPARE(e.reason(), reason);
        message = QString::fromUtf8(e.what());
    }
    QCOMPARE(message, QStringLiteral("in.tsv:%1: %2").arg(line).arg(reason));

    QTemporaryDir dir;
    const QString input = dir.filePath(QStringLiteral("bad.tsv"));
    const QString output = dir.filePath(QStringLiteral("db1.mdb"));
    QVERIFY(writeFile(input, tsv));
    const Run run = runMkdict({input, output});
    QCOMPARE(run.exitCode, 1);
    QCOMPARE(run.stderrText, QStringLiteral("%1:%2: %3\n").arg(input).arg(line).arg(reason));
    QCOMPARE(QDir(dir.path()).entryList(QDir::Files | QDir::Hidden), QStringList{QStringLiteral("bad.tsv")});
}

void MkdictInputTest::failedBuildKeepsExistingOutput() {
    QTemporaryDir dir;
    const QString good = dir.filePath(QStringLiteral("good.tsv"));
    const QString bad = dir.filePath(QStringLiteral("bad.tsv"));
    const QString output = dir.filePath(QStringLiteral("db1.mdb"));
    QVERIFY(writeFile(good, u8("абак\tсчёты\n").toUtf8()));
    QVERIFY(writeFile(bad, u8("абак\tсчёты\nзуб\tx\\y\n").toUtf8()));
    QCOMPARE(runMkdict({good, output}).exitCode, 0);
    std::vector<Table> expected = mkdict::emptyVolumes();
    expected[0].rows.push_back({u8("абак"), u8("счёты")});
    readers::verifyReadBack(output, expected);
    if (QTest::currentTestFailed())
        return;
    QFile before(output);
    QVERIFY(before.open(QIODevice::ReadOnly));
    const QByteArray bytes = before.readAll();
    QVERIFY(bytes.size() > 0 && bytes.size() % jet::kPageSize == 0);

    QCOMPARE(runMkdict({bad, output}).exitCode, 1);
    QFile after(output);
    QVERIFY(after.open(QIODevice::ReadOnly));
    QVERIFY(after.readAll() == bytes);
    QCOMPARE(QDir(dir.path()).entryList(QDir::Files | QDir::Hidden).size(), 3);
}

void MkdictInputTest::missingInputAndUsage() {
    QTemporaryDir dir;
    const QString input = dir.filePath(QStringLiteral("missing.tsv"));
    const Run missing = runMkdict({input, dir.filePath(QStringLiteral("db1.mdb"))});
    QCOMPARE(missing.exitCode, 1);
    QVERIFY2(missing.stderrText.startsWith(input + u8(": не удалось открыть файл")), qPrintable(missing.stderrText));
    QVERIFY(QDir(dir.path()).isEmpty());

    const Run usage = runMkdict({input});
    QCOMPARE(usage.exitCode, 2);
    QVERIFY(usage.stderrText.startsWith(QStringLiteral("usage: mkdict")));
}

void MkdictInputTest::writerRefuses_data() {
    QTest::addColumn<std::vector<Table>>("tables");
    QTest::addColumn<QString>("message");

    const auto volume = [](const char* name, std::vector<jet::Row> rows) {
        return Table{QString::fromLatin1(name), jet::dictionaryColumns(), std::move(rows)};
    };
    const std::vector<jet::Column> number = {{QStringLiteral("id"), ColumnType::Long}};
    std::vector<jet::Column> wide;
    for (int i = 0; i < 9; ++i)
        wide.push_back({QStringLiteral("c%1").arg(i), ColumnType::Text, 255});

    QTest::newRow("Text value over its length")
        << std::vector<Table>{volume("a", {{u8("а"), u8("")}, {QString(51, QChar(u'а')), std::nullopt}})}
        << u8("Таблица «a», строка 2, столбец «ogl»: текст длиннее 50 знаков (51)");
    QTest::newRow("Long value that is no number")
        << std::vector<Table>{{QStringLiteral("n"), number, {{u8("12x")}}}}
        << u8("Таблица «n», строка 1, столбец «id»: «12x» — не целое 32-битное число");
    QTest::newRow("Long value over 32 bits")
        << std::vector<Table>{{QStringLiteral("n"), number, {{u8("2147483648")}}}}
        << u8("Таблица «n», строка 1, столбец «id»: «2147483648» — не целое 32-битное число");
    QTest::newRow("row with too few values")
        << std::vector<Table>{volume("a", {{u8("а")}})} << u8("Таблица «a», строка 1: 1 значений вместо 2");
    QTest::newRow("table name repeated in another case")
        << std::vector<Table>{volume("a", {}), volume("A", {})} << u8("Таблица «A» встречается дважды");
    QTest::newRow("row over the row size")
        << std::vector<Table>{{QStringLiteral("w"), wide, {jet::Row(9, QString(228, QChar(u'ы')))}}}
        << u8("Таблица «w», строка 1: строка занимает 4130 байт, больше 4060");
    QTest::newRow("memo over 16 MiB") << std::vector<Table>{volume(
                                             "b", {{u8("б"), QString(jet::kMaxMemoBytes / 2 + 1, QChar(u'б'))}})}
                                      << u8("Таблица «b», строка 1, столбец «baza»: текст длиннее 16777215 байт");
    QTest::newRow("Text length over 255")
        << std::vector<Table>{{QStringLiteral("t"), {{QStringLiteral("x"), ColumnType::Text, 256}}, {}}}
        << u8("Таблица «t», столбец «x»: длина текста должна быть от 1 до 255");
    QTest::newRow("no tables") << std::vector<Table>{} << u8("Нет ни одной таблицы");
}

void MkdictInputTest::writerRefuses() {
    QFETCH(std::vector<Table>, tables);
    QFETCH(QString, message);
    QTemporaryDir dir;
    const QString output = dir.filePath(QStringLiteral("out.mdb"));
    QString got;
    try {
        jet::writeDatabase(output, tables);
    } catch (const jet::WriteError& e) {
        got = QString::fromUtf8(e.what());
    }
    QCOMPARE(got, message);
    QVERIFY(QDir(dir.path()).isEmpty());
}

QTEST_GUILESS_MAIN(MkdictInputTest)
#include "test_mkdict_input.moc"
