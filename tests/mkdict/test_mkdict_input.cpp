// mkdict's input: what a line may hold, where each headword goes, and the errors that stop a
// build (file, line and reason on stderr, exit code 1, no output file). Also the writer's own
// refusals of tables it cannot store.

#include "Dictionary.h"
#include "JetWriter.h"
#include "Readers.h"
#include "Sources.h"

#include <QCryptographicHash>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QTest>

#include <array>
#include <csignal>
#include <functional>

#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <unistd.h>

using jet::ColumnType;
using jet::Table;
using sources::exactly;
using sources::placed;

// Lets a QTest data column hold a whole list of tables, as writerRefuses_data needs.
Q_DECLARE_METATYPE(std::vector<jet::Table>)

namespace {

// Decodes the literal's bytes as UTF-8, so this source file must stay in UTF-8 for the Russian
// texts to compare equal.
QString u8(const char* s) {
    return QString::fromUtf8(s);
}

struct Run {
    int exitCode = -1;
    QString stderrText;
};

// A run that crashed gives -1, which matches none of the exit codes 0, 1 and 2 that the tests
// expect.
Run runMkdict(const QStringList& args) {
    QProcess p;
    p.start(QStringLiteral(MKDICT_PATH), args);
    p.waitForFinished(60000);
    return {p.exitStatus() == QProcess::NormalExit ? p.exitCode() : -1, QString::fromUtf8(p.readAllStandardError())};
}

} // namespace

// What a bad-argument case runs in its folder: the arguments, a pattern of the message on stderr,
// and a limit of the size of files the run may write (0: none).
struct BadRun {
    // Empty when the case cannot be set up by this user: refusesBadArguments then skips it.
    QStringList args;
    // Matched against the whole of stderr; the cases build it with exactly().
    QString message;
    qint64 fileSizeLimit = 0;
};
using Arrange = std::function<BadRun(const QString& dir)>;

// A function and not a ready value, because the data rows are made before the temporary folder of
// the test exists. refusesBadArguments calls it with the folder's path, and it creates the files
// of its case there.
Q_DECLARE_METATYPE(Arrange)

class MkdictInputTest : public QObject {
    Q_OBJECT
private Q_SLOTS:
    // QTest finds the rows of a test by the name with _data added, and runs the test once per row.
    // The two slots must be renamed together.
    void placesEntries_data();
    void placesEntries();
    void everyVolumeIsCreated();
    void rejectsLine_data();
    void rejectsLine();
    void failedBuildKeepsExistingOutput();
    void missingInputAndUsage();
    void writerRefuses_data();
    void writerRefuses();
    void commandLine_data();
    void commandLine();
    void refusesBadArguments_data();
    void refusesBadArguments();
    void gunzip_data();
    void gunzip();
    void fileSizeBounds_data();
    void fileSizeBounds();
    void refusesFileOverLimit_data();
    void refusesFileOverLimit();
};

// Each expected row is "volume|headword|entry" as placed() prints it: volumes in their fixed
// order, and within a volume the sorted order, not that of the input.
void MkdictInputTest::placesEntries_data() {
    QTest::addColumn<QByteArray>("tsv");
    QTest::addColumn<QStringList>("rows");

    // Escapes are read from left to right. In \\n the two backslashes are taken first, which
    // leaves a backslash and the letter n and no line break; four backslashes give two.
    QTest::newRow("escapes: \\n is a line break, \\\\ a backslash")
        << u8("абак\tпервая\\nвторая\\\\n и \\\\\\\\\n").toUtf8() << QStringList{u8("a|абак|первая\nвторая\\n и \\\\")};
    // The first tab alone separates, so the entry of дом keeps its inner and its trailing tab. дым
    // has a tab and nothing after it: that is an empty text, not NULL and not an error.
    QTest::newRow("tabs after the first belong to the entry, empty entry is empty text")
        << u8("дом\tа\tб\t\nдым\t\n").toUtf8() << QStringList{u8("d|дом|а\tб\t"), u8("d|дым|")};
    // The CR must not end up in the entry, and the last line counts although no line break follows
    // it.
    QTest::newRow("CR LF line ends, no final line break")
        << u8("кот\tзверь\r\nкит\tтоже\r\nкод\tшифр").toUtf8()
        << QStringList{u8("k|кит|тоже"), u8("k|код|шифр"), u8("k|кот|зверь")};
    QTest::newRow("byte-order mark at the start of the file is skipped")
        << QByteArray("\xEF\xBB\xBF") + u8("ёж\tзверёк\n").toUtf8() << QStringList{u8("yo|ёж|зверёк")};
    QTest::newRow("lone П and С go to p and s, in either case")
        << u8("п\tбуква\nС\tбуква\nП\tзаглавная\nс\tстрочная\n").toUtf8()
        << QStringList{u8("p|П|заглавная"), u8("p|п|буква"), u8("s|С|буква"), u8("s|с|строчная")};
    // A space after the first letter is passed over: "п ы" is placed by its ы, in p, and sorts
    // after "пё", not before it as a space would. по starts p1, пр is in p2 and сн in s1.
    QTest::newRow("second letters split П and С")
        << u8("па\t1\nпо\t2\nпр\t3\nп ы\t4\nсм\t5\nсн\t6\nс ы\t7\nпё\t8\n").toUtf8()
        << QStringList{u8("p|па|1"),  u8("p|пё|8"), u8("p|п ы|4"), u8("p1|по|2"),
                       u8("p2|пр|3"), u8("s|см|5"), u8("s|с ы|7"), u8("s1|сн|6")};
    QTest::newRow("dictionary order within a volume, homonyms in input order, capitals as given")
        << u8("ярус\t1\nАист\t2\nарбуз\t3\nабажур\t4\nЯма\t5\nАист\t6\n").toUtf8()
        << QStringList{u8("a|абажур|4"), u8("a|Аист|2"), u8("a|Аист|6"),
                       u8("a|арбуз|3"),  u8("ya|Яма|5"), u8("ya|ярус|1")};
    // 48 letters and a surrogate pair make exactly 50 UTF-16 units, the most the headword column
    // takes. Counted in characters it would be 49.
    QTest::newRow("50-unit headword, a pair outside the BMP counting two")
        << (QString(48, QChar(u'ш')) + u8("😀\t-\n")).toUtf8()
        << QStringList{u8("sh|") + QString(48, QChar(u'ш')) + u8("😀|-")};
    // A headword that fits no volume drops its card without an error, so of the lines here just
    // the first and the last are kept. The mark U+FEFF is skipped at the start of the file alone;
    // on a later line it belongs to the headword. 49 letters and a pair make 51 units, one too
    // many.
    QTest::newRow("headwords no volume takes are skipped: Latin, ъ, п1, a leading space, a later mark, 51 units")
        << u8("абак\tсчёты\napple\tfruit\nъ\tзнак\nп1\tx\n абак\tx\n\uFEFFдом\tx\n").toUtf8() +
               (QString(51, QChar(u'а')) + u8("\tx\n") + QString(49, QChar(u'а')) + u8("😀\tx\nвол\tбык\n")).toUtf8()
        << QStringList{u8("a|абак|счёты"), u8("v|вол|бык")};
    // No rows, but the tables are there all the same; placed() prints rows alone, so
    // everyVolumeIsCreated checks the tables.
    QTest::newRow("empty input gives empty volumes") << QByteArray() << QStringList{};
}

void MkdictInputTest::placesEntries() {
    QFETCH(QByteArray, tsv);
    QFETCH(QStringList, rows);
    // "in.tsv" is a name for error messages; the bytes are passed in directly and no such file is
    // needed.
    QCOMPARE(placed(mkdict::parseDictionary(tsv, QStringLiteral("in.tsv"))), rows);
}

void MkdictInputTest::everyVolumeIsCreated() {
    const std::vector<Table> volumes = mkdict::parseDictionary("", QStringLiteral("in.tsv"));
    // Thirty letters have a volume (the alphabet's 33 without ъ, ы and ь), and p1, p2 and s1 are
    // added for the split П and С.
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
    // The order matters as well as the names: failedBuildKeepsExistingOutput reaches volume a by
    // its index 0.
    QCOMPARE(names.join(u' '), QStringLiteral("a b v g d e yo zh z i j k l m n o p p1 p2 r s s1 t u f h ts ch sh shch "
                                              "ee yu ya"));
}

void MkdictInputTest::rejectsLine_data() {
    QTest::addColumn<QByteArray>("tsv");
    QTest::addColumn<int>("line");
    QTest::addColumn<QString>("reason");

    const QByteArray good = u8("абак\tсчёты\r\nвол\tбык\n").toUtf8();
    QTest::newRow("no tab") << u8("абажур колпак\n").toUtf8() << 1 << u8("нет табуляции между заголовком и статьёй");
    // An empty line is not skipped as a separator; it is a line without a tab and stops the build.
    QTest::newRow("empty line between entries")
        << good + "\n" + u8("дом\tздание\n").toUtf8() << 3 << u8("нет табуляции между заголовком и статьёй");
    QTest::newRow("empty headword") << u8("\tстатья\n").toUtf8() << 1 << u8("пустой заголовок");
    QTest::newRow("invalid UTF-8: a stray continuation byte") << good + u8("дом\tзд").toUtf8() + "\xBF\n"
                                                              << 3 << u8("неверная последовательность UTF-8");
    // D0 opens a two-byte sequence and the file ends there, without a line break, so the check
    // must not rely on a following byte.
    QTest::newRow("invalid UTF-8: a cut sequence at the end")
        << good + u8("дом\tзд").toUtf8() + "\xD0" << 3 << u8("неверная последовательность UTF-8");
    // C0 AF would decode to "/" (2F), which UTF-8 allows in one byte only. Here the bad bytes are
    // in the headword, in the cases before this one in the entry.
    QTest::newRow("invalid UTF-8: an overlong slash")
        << QByteArray("\xC0\xAF\tx\n") << 1 << u8("неверная последовательность UTF-8");
    // ED A0 80 would decode to U+D800, a surrogate, which UTF-8 does not allow.
    QTest::newRow("invalid UTF-8: an encoded surrogate") << u8("дом\t").toUtf8() + "\xED\xA0\x80\n"
                                                         << 1 << u8("неверная последовательность UTF-8");
    // The entry holds a backslash and a t, not a tab. A tab needs no escape, since a raw one may
    // stand in an entry.
    QTest::newRow("bad escape \\t") << u8("дом\tодин\\tдва\n").toUtf8() << 1
                                    << u8("неверная экранированная последовательность «\\t» (допустимы \\n и \\\\)");
    // The CR is taken off with the line end before escapes are read, so the message quotes a lone
    // backslash and not one followed by CR.
    QTest::newRow("backslash at the end of the entry")
        << good + u8("дом\tконец\\\r\n").toUtf8() << 3
        << u8("неверная экранированная последовательность «\\» (допустимы \\n и \\\\)");
}

void MkdictInputTest::rejectsLine() {
    QFETCH(QByteArray, tsv);
    QFETCH(int, line);
    QFETCH(QString, reason);

    // Stays empty if nothing is thrown, and the comparison after the try block then fails.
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
    QVERIFY(sources::writeFile(input, tsv));
    // The same bytes again through the program: the error has to reach stderr with the path as
    // given, and with exit code 1.
    const Run run = runMkdict({input, output});
    QCOMPARE(run.exitCode, 1);
    QCOMPARE(run.stderrText, QStringLiteral("%1:%2: %3\n").arg(input).arg(line).arg(reason));
    // The input is the one file left: no output and no temporary file, hidden ones included.
    QCOMPARE(QDir(dir.path()).entryList(QDir::Files | QDir::Hidden), QStringList{QStringLiteral("bad.tsv")});
}

void MkdictInputTest::failedBuildKeepsExistingOutput() {
    QTemporaryDir dir;
    const QString good = dir.filePath(QStringLiteral("good.tsv"));
    const QString bad = dir.filePath(QStringLiteral("bad.tsv"));
    const QString output = dir.filePath(QStringLiteral("db1.mdb"));
    QVERIFY(sources::writeFile(good, u8("абак\tсчёты\n").toUtf8()));
    QVERIFY(sources::writeFile(bad, u8("абак\tсчёты\nзуб\tx\\y\n").toUtf8()));
    QCOMPARE(runMkdict({good, output}).exitCode, 0);
    // The expected content is all the volumes, with one row in the first; the tables without rows
    // are compared too.
    std::vector<Table> expected = mkdict::emptyVolumes();
    expected[0].rows.push_back({u8("абак"), u8("счёты")});
    readers::verifyReadBack(output, expected);
    // A failed check inside verifyReadBack returns from that function alone, so the test has to
    // stop itself here.
    if (QTest::currentTestFailed())
        return;
    QFile before(output);
    QVERIFY(before.open(QIODevice::ReadOnly));
    const QByteArray bytes = before.readAll();
    // Makes sure that there is something to compare: two empty files would be equal as well.
    QVERIFY(bytes.size() > 0 && bytes.size() % jet::kPageSize == 0);

    QCOMPARE(runMkdict({bad, output}).exitCode, 1);
    QFile after(output);
    QVERIFY(after.open(QIODevice::ReadOnly));
    QVERIFY(after.readAll() == bytes);
    // good.tsv, bad.tsv and db1.mdb: the failed run left no temporary file beside them.
    QCOMPARE(QDir(dir.path()).entryList(QDir::Files | QDir::Hidden).size(), 3);
}

void MkdictInputTest::missingInputAndUsage() {
    QTemporaryDir dir;
    const QString input = dir.filePath(QStringLiteral("missing.tsv"));
    const Run missing = runMkdict({input, dir.filePath(QStringLiteral("db1.mdb"))});
    QCOMPARE(missing.exitCode, 1);
    // Only the start is fixed; what follows the message is left open.
    QVERIFY2(missing.stderrText.startsWith(input + u8(": не удалось открыть файл")), qPrintable(missing.stderrText));
    QVERIFY(QDir(dir.path()).isEmpty());

    // One argument is a mistake of usage, which has exit code 2; a source that cannot be read has
    // 1.
    const Run usage = runMkdict({input});
    QCOMPARE(usage.exitCode, 2);
    QVERIFY(usage.stderrText.startsWith(u8("Использование: mkdict [--encoding=КОДИРОВКА] ИСТОЧНИК ВЫХОД\n")));
}

void MkdictInputTest::writerRefuses_data() {
    QTest::addColumn<std::vector<Table>>("tables");
    QTest::addColumn<QString>("message");

    // A table with the two columns of a dictionary volume, so these cases differ in name and rows
    // alone.
    const auto volume = [](const char* name, std::vector<jet::Row> rows) {
        return Table{QString::fromLatin1(name), jet::dictionaryColumns(), std::move(rows)};
    };
    const std::vector<jet::Column> number = {{QStringLiteral("id"), ColumnType::Long}};
    // Nine columns of 255 characters: each value can be within its own limit while the row as a
    // whole is too long.
    std::vector<jet::Column> wide;
    for (int i = 0; i < 9; ++i)
        wide.push_back({QStringLiteral("c%1").arg(i), ColumnType::Text, 255});

    // The first row is valid, so the message must name row 2: rows are counted from 1.
    QTest::newRow("Text value over its length")
        << std::vector<Table>{volume("a", {{u8("а"), u8("")}, {QString(51, QChar(u'а')), std::nullopt}})}
        << u8("Таблица «a», строка 2, столбец «ogl»: текст длиннее 50 знаков (51)");
    QTest::newRow("Long value that is no number")
        << std::vector<Table>{{QStringLiteral("n"), number, {{u8("12x")}}}}
        << u8("Таблица «n», строка 1, столбец «id»: «12x» — не целое 32-битное число");
    // 2147483648 is 2^31, one more than a signed 32-bit number holds.
    QTest::newRow("Long value over 32 bits")
        << std::vector<Table>{{QStringLiteral("n"), number, {{u8("2147483648")}}}}
        << u8("Таблица «n», строка 1, столбец «id»: «2147483648» — не целое 32-битное число");
    QTest::newRow("row with too few values")
        << std::vector<Table>{volume("a", {{u8("а")}})} << u8("Таблица «a», строка 1: 1 значений вместо 2");
    QTest::newRow("table name repeated in another case")
        << std::vector<Table>{volume("a", {}), volume("A", {})} << u8("Таблица «A» встречается дважды");
    // 9 values of 228 characters at 2 bytes are 4104 bytes; the row's own bookkeeping brings them
    // to 4130. Each value is under 255 characters, so just the sum is refused.
    QTest::newRow("row over the row size")
        << std::vector<Table>{{QStringLiteral("w"), wide, {jet::Row(9, QString(228, QChar(u'ы')))}}}
        << u8("Таблица «w», строка 1: строка занимает 4130 байт, больше 4060");
    // The limit is 16777215 bytes. Half of it, rounded down, plus one is 8388608 characters, or
    // 16777216 bytes: one byte over.
    QTest::newRow("memo over 16 MiB") << std::vector<Table>{volume(
                                             "b", {{u8("б"), QString(jet::kMaxMemoBytes / 2 + 1, QChar(u'б'))}})}
                                      << u8("Таблица «b», строка 1, столбец «baza»: текст длиннее 16777215 байт");
    // The table has no rows, so the refusal must come from the column's definition and not from a
    // value.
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
    // The tables are refused without leaving a file, not even a partial one.
    QVERIFY(QDir(dir.path()).isEmpty());
}

namespace {

// Every entry of the folder with its kind and, for a regular file, its bytes: what a refused run
// must leave as it was.
QStringList folderState(const QString& dir) {
    QStringList out;
    // QDir::System is needed to list FIFOs, device nodes and links to nothing. Sorting by name
    // makes two lists of the same folder comparable.
    for (const QFileInfo& f :
         QDir(dir).entryInfoList(QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot, QDir::Name)) {
        QString line = f.fileName() + u' ';
        // Links are asked about first, because isDir() and isFile() answer for the link's target.
        // What is neither a folder nor a regular file is not opened: reading a FIFO that nobody
        // writes would block the test.
        if (f.isSymLink())
            line += QStringLiteral("-> ") + f.symLinkTarget();
        else if (f.isDir())
            line += QStringLiteral("folder");
        else if (f.isFile())
            line += QString::fromLatin1(
                QCryptographicHash::hash(sources::readFile(f.filePath()), QCryptographicHash::Sha256).toHex());
        else
            line += QStringLiteral("special");
        out << line;
    }
    return out;
}

} // namespace

// The command line as Debian's tools have it: --help (Russian, standard output, exit 0) and
// --version under the name the program was started by, bad usage with exit code 2.
void MkdictInputTest::commandLine_data() {
    QTest::addColumn<QString>("name"); // of a link to mkdict it is started through; empty: mkdict itself
    QTest::addColumn<QStringList>("args");
    QTest::addColumn<int>("exitCode");
    QTest::addColumn<QString>("out"); // patterns
    QTest::addColumn<QString>("err");
    // A pattern, so its brackets and bars are escaped. arg() fills in both places of %1 with the
    // name the program should show.
    const QString usage = u8("Использование: %1 \\[--encoding=КОДИРОВКА\\] ИСТОЧНИК ВЫХОД\n       %1 --help \\| "
                             "--version\n");
    // [\s\S]* is used because a dot does not match a line break, and the help has many lines.
    QTest::newRow("--help") << QString() << QStringList{u8("--help")} << 0
                            << u8("^") + usage.arg(u8("mkdict")) +
                                   u8("Строит файл словаря[\\s\\S]*Коды выхода: 0 — [\\s\\S]*\n$")
                            << u8("^$");
    // Without $ at its end the pattern fixes the start of the output alone; the rest of the help
    // follows.
    QTest::newRow("--help under the packaged name") << u8("dazediv-izovoruviz-mkdict") << QStringList{u8("--help")} << 0
                                                    << u8("^") + usage.arg(u8("dazediv-izovoruviz-mkdict")) << u8("^$");
    // a.tsv does not exist in the folder, so the help must come before a look at the files.
    QTest::newRow("--help wins over the files")
        << QString() << QStringList{u8("a.tsv"), u8("--help")} << 0 << u8("^") + usage.arg(u8("mkdict")) << u8("^$");
    QTest::newRow("--version") << u8("dazediv-izovoruviz-mkdict") << QStringList{u8("--version")} << 0
                               << u8("^dazediv-izovoruviz-mkdict \\(Dazediv Izovoruviz\\) \\d+\\.\\d+\\.\\d+.*\n$")
                               << u8("^$");
    QTest::newRow("no arguments") << QString() << QStringList{} << 2 << u8("^$")
                                  << u8("^") + usage.arg(u8("mkdict")) + u8("Подробнее: mkdict --help\n$");
    QTest::newRow("an unknown option") << QString() << QStringList{u8("--fast"), u8("a"), u8("b")} << 2 << u8("^$")
                                       << u8("^mkdict: неизвестный параметр «--fast»\n") + usage.arg(u8("mkdict"));
    // The arguments are well formed and the option does not suit the source, so the exit code is 1
    // and not 2.
    QTest::newRow("an encoding for a source that is not DSL")
        << QString() << QStringList{u8("--encoding=koi8-r"), u8("good.tsv"), u8("db1.mdb")} << 1 << u8("^$")
        << u8("^good\\.tsv: кодировка указывается только для словаря DSL, а это TSV \\(всегда UTF-8\\)\n$");
}

void MkdictInputTest::commandLine() {
    QFETCH(QString, name);
    QFETCH(QStringList, args);
    QFETCH(int, exitCode);
    QFETCH(QString, out);
    QFETCH(QString, err);
    QTemporaryDir dir;
    QVERIFY(sources::writeFile(dir.filePath(QStringLiteral("good.tsv")), u8("абак\tсчёты\n").toUtf8()));
    QString program = QStringLiteral(MKDICT_PATH);
    if (!name.isEmpty()) {
        // The link gives the program another name to be started by, which the help and --version
        // must show.
        QVERIFY(QFile::link(program, dir.filePath(name)));
        program = dir.filePath(name);
    }
    QProcess p;
    // The arguments are bare file names, which must resolve in the temporary folder and appear
    // unchanged in the messages.
    p.setWorkingDirectory(dir.path());
    p.start(program, args);
    QVERIFY(p.waitForFinished(20000));
    QCOMPARE(p.exitCode(), exitCode);
    const QString stdoutText = QString::fromUtf8(p.readAllStandardOutput());
    const QString stderrText = QString::fromUtf8(p.readAllStandardError());
    QVERIFY2(QRegularExpression(out).match(stdoutText).hasMatch(), qPrintable(stdoutText));
    QVERIFY2(QRegularExpression(err).match(stderrText).hasMatch(), qPrintable(stderrText));
    // Holds for every row, also the one that names db1.mdb as its output.
    QVERIFY(!QFileInfo::exists(dir.filePath(QStringLiteral("db1.mdb"))));
}

// Each argument or source that would destroy a file, hang or fail without saying where: refused
// with exit code 1 and a message, nothing in the folder changed (db1.mdb is an earlier build).
void MkdictInputTest::refusesBadArguments_data() {
    QTest::addColumn<Arrange>("arrange");
    // An empty path if the FIFO could not be made.
    const auto fifo = [](const QString& dir, const char* name) {
        const QString path = QDir(dir).filePath(QLatin1StringView(name));
        return ::mkfifo(QFile::encodeName(path).constData(), 0600) == 0 ? path : QString();
    };
    const auto link = [](const QString& dir, const char* name, const QString& target) {
        return QFile::link(target, QDir(dir).filePath(QLatin1StringView(name)));
    };
    // The cases capture this text and the helpers by value ([=]), since they run after this
    // function has returned; references would dangle.
    const QString isSource =
        u8("это файл источника: словарь нельзя записать поверх его источника; укажите другой файл");

    QTest::newRow("the output is the source") << Arrange([=](const QString&) {
        return BadRun{{u8("good.tsv"), u8("good.tsv")}, exactly(u8("good.tsv: ") + isSource)};
    });
    // The two paths differ as text, so the program has to find that they lead to the same file.
    QTest::newRow("the output is a symbolic link to the source") << Arrange([=](const QString& dir) {
        link(dir, "out.mdb", QDir(dir).filePath(u8("good.tsv")));
        return BadRun{{u8("good.tsv"), u8("out.mdb")}, exactly(u8("out.mdb: ") + isSource)};
    });
    // The output is not the file named as source but one that belongs to it: writeStarDict leaves
    // sd.ifo, sd.idx and sd.dict.dz, and reading sd.ifo takes the articles from the last.
    QTest::newRow("the output is a file the source's reader reads (a StarDict .dict.dz)")
        << Arrange([=](const QString& dir) {
               QString error;
               sources::writeStarDict(dir, u8("sd"), {{u8("кот"), u8("зверь")}}, error);
               return BadRun{{u8("sd.ifo"), u8("sd.dict.dz")}, exactly(u8("sd.dict.dz: ") + isSource)};
           });
    // Opening a FIFO for writing blocks until somebody reads it, so its kind has to be found out
    // before it is opened.
    QTest::newRow("the output is a FIFO") << Arrange([=](const QString& dir) {
        fifo(dir, "out.mdb");
        return BadRun{{u8("good.tsv"), u8("out.mdb")},
                      exactly(u8("«out.mdb» — не обычный файл (канал): записать словарь можно только в обычный файл "
                                 "или на место, где файла нет"))};
    });
    // The FIFO is made while the arguments of link() are evaluated, so it exists before the link
    // does. The message names the kind of the target, not of the link.
    QTest::newRow("the output is a symbolic link to a FIFO") << Arrange([=](const QString& dir) {
        link(dir, "out.mdb", fifo(dir, "pipe"));
        return BadRun{{u8("good.tsv"), u8("out.mdb")},
                      exactly(u8("«out.mdb» — не обычный файл (канал): записать словарь можно только в обычный файл "
                                 "или на место, где файла нет"))};
    });
    // mknod needs root for a device, so another user gets an empty BadRun and the case is skipped.
    QTest::newRow("the output is a device node (made in the folder: as root only)") << Arrange([=](const QString& dir) {
        if (::geteuid() != 0)
            return BadRun{};
        ::mknod(QFile::encodeName(QDir(dir).filePath(u8("null"))).constData(), S_IFCHR | 0666, makedev(1, 3));
        return BadRun{{u8("good.tsv"), u8("null")},
                      exactly(u8("«null» — не обычный файл (устройство): записать словарь можно только в обычный файл "
                                 "или на место, где файла нет"))};
    });
    QTest::newRow("the output is a folder") << Arrange([=](const QString& dir) {
        QDir(dir).mkdir(u8("sub"));
        return BadRun{{u8("good.tsv"), u8("sub")},
                      exactly(u8("«sub» — не обычный файл (папка): записать словарь можно только в обычный файл "
                                 "или на место, где файла нет"))};
    });
    // The target is missing, so this must not pass for "a place where no file is": the link itself
    // would be in the way.
    QTest::newRow("the output is a symbolic link to nothing") << Arrange([=](const QString& dir) {
        link(dir, "out.mdb", QDir(dir).filePath(u8("missing")));
        return BadRun{{u8("good.tsv"), u8("out.mdb")},
                      exactly(u8("«out.mdb» — символьная ссылка на файл, которого нет: укажите сам файл"))};
    });
    // An empty file is no error to parseDictionary, which gives empty volumes; the program must
    // refuse it all the same, or the earlier db1.mdb would be replaced by a dictionary without
    // cards.
    QTest::newRow("an empty TSV over an existing db1.mdb") << Arrange([=](const QString& dir) {
        sources::writeFile(QDir(dir).filePath(u8("empty.tsv")), {});
        return BadRun{{u8("empty.tsv"), u8("db1.mdb")},
                      exactly(u8("empty.tsv: в источнике нет ни одной карточки; файл словаря не записан"))};
    });
    // The source has a card, but its headword fits no volume. The message counts the cards and
    // gives the first as an example, with its line.
    QTest::newRow("a TSV of which no headword is placed") << Arrange([=](const QString& dir) {
        sources::writeFile(QDir(dir).filePath(u8("latin.tsv")), "apple\tfruit\n");
        return BadRun{
            {u8("latin.tsv"), u8("db1.mdb")},
            exactly(u8("latin.tsv: ни один заголовок не помещён в тома (карточек: 1): заголовок не относится "
                       "ни к одному тому (тома — русские буквы), например «apple» (latin.tsv:1); файл словаря "
                       "не записан"))};
    });
    QTest::newRow("the source is a FIFO (nobody writes it)") << Arrange([=](const QString& dir) {
        fifo(dir, "src.tsv");
        return BadRun{{u8("src.tsv"), u8("db1.mdb")},
                      exactly(u8("src.tsv: не обычный файл (канал): источник словаря читается только из обычного "
                                 "файла"))};
    });
    // Reading it never reaches an end, so it has to be refused by its kind and not by its size.
    QTest::newRow("the source is /dev/zero") << Arrange([=](const QString&) {
        return BadRun{{u8("/dev/zero"), u8("db1.mdb")},
                      exactly(u8("/dev/zero: не обычный файл (устройство): источник словаря читается только из "
                                 "обычного файла"))};
    });
    QTest::newRow("the source is a folder") << Arrange([=](const QString& dir) {
        QDir(dir).mkdir(u8("sub.tsv"));
        return BadRun{{u8("sub.tsv"), u8("db1.mdb")},
                      exactly(u8("sub.tsv: не обычный файл (папка): источник словаря читается только из обычного "
                                 "файла"))};
    });
    QTest::newRow("a TSV line longer than any card: refused at its line") << Arrange([=](const QString& dir) {
        QByteArray tsv = u8("абак\tсчёты\nдом\t").toUtf8();
        tsv += QByteArray(26 * 1024 * 1024, 'x') + "\n";
        sources::writeFile(QDir(dir).filePath(u8("long.tsv")), tsv);
        return BadRun{{u8("long.tsv"), u8("db1.mdb")},
                      exactly(u8("long.tsv:2: строка длиннее 25165973 байт: такую карточку не вместит ни один том"))};
    });
    QTest::newRow("a DSL card whose entry no volume holds: refused at its line") << Arrange([=](const QString& dir) {
        const QString body = u8("\t") + QString(mkdict::kMaxEntryUnits / 2 + 1, u'ж');
        sources::writeFile(QDir(dir).filePath(u8("long.dsl")),
                           sources::utf16le(u8("#NAME \"x\"\nабак\n\tсчёты\nдом\n") + body + u'\n' + body + u'\n'));
        return BadRun{{u8("long.dsl"), u8("db1.mdb")},
                      exactly(u8("long.dsl:4: статья «дом» длиннее 8388607 знаков (8388609): такую карточку не "
                                 "вместит ни один том"))};
    });
    QTest::newRow("a DSL line longer than any card: refused at its line") << Arrange([=](const QString& dir) {
        sources::writeFile(QDir(dir).filePath(u8("line.dsl")),
                           sources::utf16le(u8("#NAME \"x\"\nабак\n\tсчёты\nдом\n\t") +
                                            QString(mkdict::kMaxEntryUnits, u'ж') + u'\n'));
        return BadRun{{u8("line.dsl"), u8("db1.mdb")},
                      exactly(u8("line.dsl:5: строка длиннее 8388607 знаков (8388608): такую карточку не вместит "
                                 "ни один том"))};
    });
    // A limit of 100 KiB on what the process may write stands in for a full disk; the dictionary,
    // even with one card, is larger than that.
    QTest::newRow("the disk fills up while the file is written") << Arrange([=](const QString&) {
        return BadRun{{u8("good.tsv"), u8("new.mdb")},
                      exactly(u8("Не удалось записать файл «new.mdb»: файл больше, чем позволено (EFBIG)")),
                      100 * 1024};
    });
}

void MkdictInputTest::refusesBadArguments() {
    QFETCH(Arrange, arrange);
    QTemporaryDir dir;
    QVERIFY(sources::writeFile(dir.filePath(QStringLiteral("good.tsv")), u8("абак\tсчёты\n").toUtf8()));
    // A real build first, so that db1.mdb is a valid earlier result that a refused run could
    // damage.
    QCOMPARE(runMkdict({dir.filePath(QStringLiteral("good.tsv")), dir.filePath(QStringLiteral("db1.mdb"))}).exitCode,
             0);
    const BadRun bad = arrange(dir.path());
    if (bad.args.isEmpty())
        QSKIP("needs root");
    // Taken after arrange(), so that the files, links and FIFOs of the case are part of the state
    // to keep.
    const QStringList before = folderState(dir.path());

    QProcess p;
    p.setWorkingDirectory(dir.path());
    // Runs in the child before mkdict is started there, so the limit does not touch the test
    // itself. The signal SIGXFSZ would kill the process at the limit; ignored, which a new program
    // inherits, it lets the write fail with EFBIG and mkdict report it.
    if (bad.fileSizeLimit > 0)
        p.setChildProcessModifier([limit = bad.fileSizeLimit] {
            const rlimit r{rlim_t(limit), rlim_t(limit)};
            ::setrlimit(RLIMIT_FSIZE, &r);
            ::signal(SIGXFSZ, SIG_IGN);
        });
    p.start(QStringLiteral(MKDICT_PATH), bad.args);
    // A run that waits on a FIFO or reads without end fails here after 20 seconds.
    QVERIFY2(p.waitForFinished(20000), "mkdict did not finish");
    QCOMPARE(p.exitStatus(), QProcess::NormalExit);
    QCOMPARE(p.exitCode(), 1);
    const QString err = QString::fromUtf8(p.readAllStandardError());
    QVERIFY2(QRegularExpression(bad.message).match(err).hasMatch(), qPrintable(err));
    QCOMPARE(p.readAllStandardOutput(), QByteArray());
    QCOMPARE(folderState(dir.path()), before);
}

// Every gzip member is inflated; what is not a member, or ends early, is refused at its offset;
// so is data that inflates past the limit given, as soon as it does.
void MkdictInputTest::gunzip_data() {
    QTest::addColumn<QByteArray>("bytes");
    QTest::addColumn<QByteArray>("inflated");
    QTest::addColumn<QString>("error");
    // Members written by gzip itself.
    QTemporaryDir dir;
    // Runs gzip over a file with the data. -c sends the member to stdout, and -n leaves out the
    // file name and time, so the same data gives the same bytes on each run.
    const auto gz = [&dir](const QByteArray& data) {
        const QString path = dir.filePath(QStringLiteral("member"));
        QString error;
        const std::optional<QByteArray> out =
            sources::writeFile(path, data) ? readers::run(QStringLiteral("gzip"), {QStringLiteral("-9cn"), path}, error)
                                           : std::nullopt;
        if (!out)
            qFatal("gzip failed: %s", qPrintable(error));
        return *out;
    };
    // The texts are 13 and 14 bytes long; the 27 in the case of the cut member is their sum.
    const QByteArray one = gz("first member\n"), two = gz("second member\n");
    QTest::newRow("one member") << one << QByteArray("first member\n") << QString();
    QTest::newRow("two members: both inflated, in order")
        << one + two << QByteArray("first member\nsecond member\n") << QString();
    QTest::newRow("an empty member between two")
        << one + gz({}) + two << QByteArray("first member\nsecond member\n") << QString();
    // The offset is that of the first byte after the valid member, which is its length.
    QTest::newRow("junk after the data")
        << one + "junk" << QByteArray()
        << u8("x.gz: байт %1: после сжатых данных идут байты, которые не сжаты gzip").arg(one.size());
    // A member ends with 8 bytes, its checksum and its length. Cutting 6 leaves all 14 bytes of
    // the text readable and the end missing, so 27 bytes are inflated and the error is at the end
    // of the input.
    QTest::newRow("a second member cut short")
        << one + two.first(two.size() - 6) << QByteArray()
        << u8("x.gz: байт %1: сжатые данные обрываются: файл обрезан (несжатых байтов прочитано: 27)")
               .arg(one.size() + two.size() - 6);
    // Of the last 8 bytes the first 4, the checksum, become zeros and the length is kept. The
    // error is placed just after the checksum, 4 bytes before the end; its text in brackets is
    // zlib's own.
    QTest::newRow("a member whose checksum is wrong")
        << one.first(one.size() - 8) + QByteArray(4, '\0') + one.last(4) << QByteArray()
        << u8("x.gz: байт %1: сжатые данные повреждены (incorrect data check)").arg(one.size() - 4);
    QTest::newRow("inflating past the limit (a bomb)")
        << gz(QByteArray(8 * 1024 * 1024, '\0')) << QByteArray()
        << u8("x.gz: байт 8: распакованные данные больше 1048576 байт: столько текста не вместит ни один файл "
              "словаря");
}

void MkdictInputTest::gunzip() {
    QFETCH(QByteArray, bytes);
    QFETCH(QByteArray, inflated);
    QFETCH(QString, error);
    QString got;
    // Stays empty when gunzip throws, so a refused input must not hand back the members inflated
    // before the error.
    QByteArray out;
    try {
        out = mkdict::gunzip(bytes, QStringLiteral("x.gz"), 1024 * 1024);
    } catch (const mkdict::InputError& e) {
        got = QString::fromUtf8(e.what());
    }
    // How far the input was read when the limit was passed depends on how the data is inflated, so
    // the offset found is replaced by the 8 of the expected text.
    if (error.startsWith(u8("x.gz: байт 8: распакованные")))
        got.replace(QRegularExpression(QStringLiteral("байт \\d+:")), QStringLiteral("байт 8:"));
    QCOMPARE(got, error);
    QCOMPARE(out, inflated);
}

namespace {

// A source of `cards` cards whose entries are `units(i)` units long.
QByteArray sourceOf(int cards, const std::function<int(int)>& units) {
    // The number keeps the headwords distinct and short: "слово2999" has 9 units, well under 50. A
    // ж is one UTF-16 unit but two bytes of UTF-8, so the source is larger than its units suggest.
    QByteArray tsv;
    for (int i = 0; i < cards; ++i)
        tsv += (u8("слово%1\t").arg(i) + QString(units(i), QChar(u'ж')) + u'\n').toUtf8();
    return tsv;
}

} // namespace

// The bounds the collector gives hold the size the writer makes, whatever the mix of memo forms.
void MkdictInputTest::fileSizeBounds_data() {
    QTest::addColumn<QByteArray>("tsv");
    // Lengths from 0 to 32 units, empty entries included.
    QTest::newRow("inline memos only") << sourceOf(3000, [](int i) { return i % 33; });
    // 1030 to 1036 units are 2060 to 2072 bytes. Two such rows need at least 4120, more than a
    // page of 4096, so nearly half of each page stays empty, the worst case for an estimate by
    // bytes.
    QTest::newRow("one LVAL row each, of sizes that fill pages badly")
        << sourceOf(2000, [](int i) { return 1030 + i % 7; });
    // i * 97 is taken modulo 20000 and then 2030 is added: card 206 has 22012 units, and card 207
    // starts again at 2109.
    QTest::newRow("chains of every length") << sourceOf(300, [](int i) { return 2030 + i * 97 % 20000; });
    // The multiplier scatters the lengths over 0 to 4999, so that neighbours take different forms:
    // cards 0, 1 and 2 have 0, 2919 and 838 units.
    QTest::newRow("all three forms mixed") << sourceOf(3000, [](int i) { return i * 7919 % 5000; });
}

void MkdictInputTest::fileSizeBounds() {
    QFETCH(QByteArray, tsv);
    QTemporaryDir dir;
    const QString input = dir.filePath(QStringLiteral("src.tsv"));
    QVERIFY(sources::writeFile(input, tsv));
    const mkdict::Conversion c = mkdict::readSource(input);
    // Three sizes are compared: the bounds that reading the source gives, the size measured
    // without writing, and at the end that of the file itself. The last shows that the bounds hold
    // for a real file.
    const qint64 exact = jet::measureDatabase(c.volumes).fileBytes;
    QVERIFY2(c.size.lower <= exact && exact <= c.size.upper,
             qPrintable(QStringLiteral("%1 <= %2 <= %3").arg(c.size.lower).arg(exact).arg(c.size.upper)));
    const QString output = dir.filePath(QStringLiteral("db1.mdb"));
    jet::writeDatabase(output, c.volumes);
    QCOMPARE(QFileInfo(output).size(), exact);
}

// A file over the limit is refused before anything is written: by its bounds when they tell, by
// measuring it when they do not.
void MkdictInputTest::refusesFileOverLimit_data() {
    QTest::addColumn<int>("limit"); // 0: the lower bound, 1: the exact size, 2: the upper bound
    // Bytes added to the size that `limit` chooses: 1 with -1 is one byte less than the exact
    // size.
    QTest::addColumn<qint64>("by");
    QTest::addColumn<bool>("written");
    QTest::newRow("under the lower bound: refused without measuring") << 0 << qint64(-1) << false;
    QTest::newRow("between the bounds, a byte under the size: refused by measuring") << 1 << qint64(-1) << false;
    QTest::newRow("between the bounds, the size itself: written") << 1 << qint64(0) << true;
    QTest::newRow("the upper bound: written") << 2 << qint64(0) << true;
}

void MkdictInputTest::refusesFileOverLimit() {
    QFETCH(int, limit);
    QFETCH(qint64, by);
    QFETCH(bool, written);
    QTemporaryDir dir;
    const QString input = dir.filePath(QStringLiteral("src.tsv"));
    QVERIFY(sources::writeFile(input, sourceOf(2000, [](int i) { return i * 7919 % 3000; })));
    const mkdict::Conversion c = mkdict::readSource(input);
    const qint64 exact = jet::measureDatabase(c.volumes).fileBytes;
    // The bounds must lie strictly around the size, and a byte under it still above the lower
    // bound. Otherwise the row that should be refused by measuring would be refused by the lower
    // bound already.
    QVERIFY(c.size.lower < exact - 1 && exact < c.size.upper);
    const qint64 max = std::array<qint64, 3>{c.size.lower, exact, c.size.upper}[size_t(limit)] + by;

    const QString output = dir.filePath(QStringLiteral("db1.mdb"));
    QString error;
    try {
        mkdict::buildDictionary(input, output, {.maxFileBytes = max});
    } catch (const mkdict::InputError& e) {
        error = QString::fromUtf8(e.what());
    }
    QCOMPARE(QFileInfo::exists(output), written);
    // The source, and the output if it was written: a refusal leaves nothing else behind.
    QCOMPARE(QDir(dir.path()).entryList(QDir::Files | QDir::Hidden).size(), written ? 2 : 1);
    if (written) {
        QCOMPARE(error, QString());
        QCOMPARE(QFileInfo(output).size(), exact);
        return;
    }
    // Under the lower bound nothing is measured, so the message quotes that bound; otherwise it
    // quotes the exact size.
    const qint64 measured = limit == 0 ? c.size.lower : exact;
    // The number of cards that fit is the share of the limit in the size, cut to a whole number.
    // With a limit one byte under the size, 2000 cards give a little under 2000, so the message
    // says 1999.
    QCOMPARE(error, u8("%1: в источнике 2000 карточек, и файл словаря вышел бы больше %2 байт (%3 байт), а больше "
                       "Access не открывает; поместится около %4 карточек: разделите источник; файл словаря не "
                       "записан")
                        .arg(input)
                        .arg(max)
                        .arg(measured)
                        .arg(qint64(2000.0 * double(max) / double(measured))));
}

// Runs without a GUI application, so no display is needed. The .moc file is included last because
// the class with Q_OBJECT is defined in this .cpp and not in a header.
QTEST_GUILESS_MAIN(MkdictInputTest)
#include "test_mkdict_input.moc"
