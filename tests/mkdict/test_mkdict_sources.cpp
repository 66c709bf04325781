// mkdict's dictionary sources (DSL, StarDict, dictd), made by the real writers Debian has where
// one exists: every rule of a format on a small source, converted and read back from db1.mdb by
// mdb-reader and by the store; bad sources, each stopped with its file and place while an
// existing db1.mdb stays as it was; the sample dictionary round-tripped through DSL and StarDict;
// the real dictionaries of stardict-czech and dict-freedict-eng-rus against the real tools'
// own reading of them; the progress line (terminal only) and the summary.

#include "Dictd.h"
#include "Dictionary.h"
#include "Dsl.h"
#include "Markup.h"
#include "Readers.h"
#include "Sources.h"
#include "StarDict.h"

#include "Table.h"
#include "VolumeName.h"

#include <QDir>
#include <QFile>
#include <QJsonArray>
#include <QProcess>
#include <QRegularExpression>
#include <QStringEncoder>
#include <QTemporaryDir>
#include <QTest>
#include <QXmlStreamReader>

#include <fcntl.h>
#include <functional>
#include <map>
#include <pty.h>
#include <unistd.h>

using jet::Table;
using sources::exactly;
using sources::makeSource;
using sources::placed;

// Damages a made source in DIR (given the path mkdict is to read) and returns the path to read.
using Damage = std::function<QString(const QString& dir, const QString& path)>;
// Lets a Damage travel through a test data column, between addColumn<Damage> and QFETCH(Damage).
// The macro specialises a Qt template, so it stands outside the unnamed namespace below.
Q_DECLARE_METATYPE(Damage)

namespace {

// Decodes a UTF-8 literal up to its first NUL, so data with zero bytes in it has to be built
// another way. The parentheses matter: u8("x") calls this function, while u8"x" would be the
// language's own literal prefix.
QString u8(const char* s) {
    return QString::fromUtf8(s);
}

// The same rows as mdb-reader reads them from the file.
QStringList placedByMdbReader(const QString& file, QString& error) {
    // If mdb-reader fails, the one line returned can equal no expected list, as it lacks the
    // "volume|headword|entry" form; the reason is left in `error`.
    const std::optional<QJsonObject> dump = readers::mdbReaderDump(file, error);
    if (!dump)
        return {QStringLiteral("mdb-reader failed")};
    QStringList out;
    // Goes by the order of kVolumeNames and not by that of the dump, so the expected lists are
    // written in volume order too.
    for (std::string_view name : lookup::kVolumeNames) {
        const QString volume = lookup::VolumeTableName(name);
        // A volume the dump does not have reads as an empty array here and simply adds no lines;
        // its lack shows only when rows were expected from it.
        for (const QJsonValue row : (*dump)[QStringLiteral("data")][volume][QStringLiteral("rows")].toArray())
            out << volume + u'|' + row[0].toString() + u'|' + row[1].toString();
    }
    return out;
}

// The same rows as the store shows them, with every headword found again by a case-insensitive
// prefix search in its volume.
QStringList placedByStore(const QString& file, QStringList& notFound) {
    QStringList out;
    // One table object serves all volumes: it is pointed at the next name and opened, then closed
    // at the end of each turn.
    lookup::TADOTable table;
    table.SetDatabaseFile(file);
    for (std::string_view name : lookup::kVolumeNames) {
        const QString volume = lookup::VolumeTableName(name);
        table.SetTableName(volume);
        table.Open();
        // Headwords are gathered in a first pass and searched for in a second, when the whole
        // volume has been listed.
        QStringList headwords;
        for (int r = 0; r < table.RecordCount(); ++r) {
            headwords << table.FieldText(r, 0);
            out << volume + u'|' + table.FieldText(r, 0) + u'|' + table.FieldText(r, 1);
        }
        // Only found or not found is noted. Which row the search stopped at is not checked, so for
        // a headword like «ко», which also begins «коль», either row would do.
        for (const QString& h : headwords)
            if (!table.Locate(QStringLiteral("ogl"), h,
                              lookup::LocateOption::CaseInsensitive | lookup::LocateOption::PartialKey))
                notFound << h;
        table.Close();
    }
    return out;
}

// Builds db1.mdb in `dir` from the source at `path`; mdb-reader and the store must both give back
// `rows`, and the store find every headword again.
void checkBuilt(const QString& path, const QString& dir, const QStringList& rows,
                const mkdict::BuildOptions& options = {}) {
    // The same name is used for each build in a directory, so a second call with the same `dir`
    // builds over the first file.
    const QString db = QDir(dir).filePath(QStringLiteral("db1.mdb"));
    mkdict::buildDictionary(path, db, options);
    QString error;
    // A failed QCOMPARE returns from this helper only and its caller runs on. Both callers
    // therefore call it as their last step; a test with more to do afterwards would have to ask
    // QTest::currentTestFailed().
    QCOMPARE(placedByMdbReader(db, error), rows);
    QVERIFY2(error.isEmpty(), qPrintable(error));
    QStringList notFound;
    // mkdict writes the rows in the order the store shows them.
    QCOMPARE(placedByStore(db, notFound), rows);
    // Compared with an empty list instead of testing isEmpty(), so that a failure prints a
    // headword that was missed.
    QCOMPARE(notFound, QStringList());
}

// Takes its list by value and sorts the copy, so the caller's order is untouched. For comparing
// lists whose order is not part of what is tested.
QStringList sorted(QStringList l) {
    l.sort();
    return l;
}

// What one run of mkdict left behind. An exitCode of -1 stands for a run that crashed, which keeps
// it apart from mkdict's own 0 and 1.
struct Run {
    int exitCode = -1;
    QString out, err;
};

// Runs the built mkdict as a user would, waiting up to two minutes. Both output streams are pipes
// here and not a terminal, so no progress line may appear in `err`. With `workDir` set, files can
// be given by bare name, and messages then start with that name instead of a temporary path.
Run runMkdict(const QStringList& args, const QString& workDir = {}) {
    QProcess p;
    if (!workDir.isEmpty())
        p.setWorkingDirectory(workDir);
    p.start(QStringLiteral(MKDICT_PATH), args);
    p.waitForFinished(120000);
    return {p.exitStatus() == QProcess::NormalExit ? p.exitCode() : -1, QString::fromUtf8(p.readAllStandardOutput()),
            QString::fromUtf8(p.readAllStandardError())};
}

// "headword|entry" for everything a reader offers, placed or not, with the reader's report.
struct Observed {
    // One line per headword offered, in the order the reader offers them, including those the
    // collector then refuses.
    QStringList offered;
    mkdict::Report report;
};

// Calls one format's reader directly with a collector of its own. mkdict::readSource would not do
// for a dictionary with no Russian headwords: it throws when nothing is placed, and neither the
// offers nor the counts could be looked at.
Observed observe(const QString& path, void (*read)(const QString&, mkdict::Collector&)) {
    Observed o;
    mkdict::Collector collector(QString(), path);
    // The observer holds `o` by reference, so `o` is declared before the collector and outlives
    // it.
    collector.setObserver(
        [&o](const QString& h, const QString& e, const mkdict::Location&) { o.offered << h + u'|' + e; });
    read(path, collector);
    o.report = collector.report();
    return o;
}

// Source files changed in place by the bad-input cases.
bool truncateBy(const QString& path, qint64 bytes) {
    // Cuts from the end and leaves the rest as it was. Like the two helpers below it returns false
    // on failure, which a damage turns into an empty path.
    return QFile::resize(path, QFileInfo(path).size() - bytes);
}

// Overwrites bytes in place, the file's size staying the same as long as the patch lies within it.
// ReadWrite is needed for that: opening with WriteOnly alone would empty the file first.
bool patch(const QString& path, qint64 at, const QByteArray& bytes) {
    QFile f(path);
    return f.open(QIODevice::ReadWrite) && f.seek(at) && f.write(bytes) == bytes.size();
}

// Adds after the last byte, so the lines the tool wrote keep their numbers and the added one comes
// next.
bool append(const QString& path, const QByteArray& bytes) {
    QFile f(path);
    return f.open(QIODevice::Append) && f.write(bytes) == bytes.size();
}

QString dsl(const char* cards) {
    return u8("#NAME \"тест\"\n#INDEX_LANGUAGE \"Russian\"\n#CONTENTS_LANGUAGE \"Russian\"\n\n") + u8(cards);
}

// One entry in the textual XML that text2bin sources are written in. The definition goes into
// CDATA, so its markup needs no escaping, but it must not contain "]]>". All four texts go to a
// single arg() call, which fills the places in one pass: a "%1" inside a text would not be filled
// again.
QString article(const char* key, const char* type, const char* definition, const char* synonyms = "") {
    return u8("<article><key>%1</key>%2<definition type=\"%3\"><![CDATA[%4]]></definition></article>\n")
        .arg(u8(key), u8(synonyms), u8(type), u8(definition));
}

} // namespace

// Qt Test runs each private slot as a test, and one with a `_data` partner once for every row the
// partner adds. The class holds no state, and a test that writes files does so in a temporary
// directory of its own, so the tests do not depend on their order.
class MkdictSourcesTest : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void convertsSource_data();
    void convertsSource();
    void rejectsSource_data();
    void rejectsSource();
    void readsAsAReaderExpects_data();
    void readsAsAReaderExpects();
    void readsAcrossBuffers_data();
    void readsAcrossBuffers();
    void readsDictAcrossWindows();
    void sampleRoundTrip();
    void realStarDictAgreesWithItsTools();
    void realDictdAgreesWithItsTools();
    void summaryAndProgress();
};

// Each row is a source in a small notation, the kind that tells makeSource what to make of it, and
// what must be stored.
void MkdictSourcesTest::convertsSource_data() {
    QTest::addColumn<QString>("kind");
    QTest::addColumn<QString>("source");
    // Lines of "volume|headword|entry", volumes in the order of kVolumeNames. That is why a list
    // may run in another order than its source.
    QTest::addColumn<QStringList>("rows");

    // DSL
    QTest::newRow("DSL: headword lines before a body are synonyms sharing it")
        << "dsl" << dsl("дом\nжилище\n\tздание\n\tстроение\n")
        << QStringList{u8("d|дом|здание\nстроение"), u8("zh|жилище|здание\nстроение")};
    QTest::newRow("DSL: an optional part stores the card under both forms")
        << "dsl" << dsl("ко(ль)\n\tсоюз\n") << QStringList{u8("k|ко|союз"), u8("k|коль|союз")};
    // Each part is in or out independently of the other, so two parts give 2 × 2 forms. They fall
    // into two volumes here, «недосмотр» being listed under n and «досмотр» under d.
    QTest::newRow("DSL: two optional parts give four forms")
        << "dsl" << dsl("(не)до(с)мотр\n\tx\n")
        << QStringList{u8("d|домотр|x"), u8("d|досмотр|x"), u8("n|недомотр|x"), u8("n|недосмотр|x")};
    // Leaving «(в)» out of «играть (в) карты» would leave two spaces side by side; the stored form
    // has one.
    QTest::newRow("DSL: an unsorted part is not stored; spaces left by parts close up")
        << "dsl" << dsl("{не}брежный\n\tа\nиграть (в) карты\n\tб\n")
        << QStringList{u8("b|брежный|а"), u8("i|играть в карты|б"), u8("i|играть карты|б")};
    // After C++ has taken its share of the backslashes, the headword line reads
    // а\(1\)\{2\}\[3\]\~\\\@. Its brackets open no optional or unsorted part, so one headword
    // results. In the body an escaped @ at the start of a line is text and begins no sub-entry,
    // and ^ before an escaped ~ stays a plain ^.
    QTest::newRow("DSL: every escape is its character, in headword and body")
        << "dsl"
        << dsl("а\\(1\\)\\{2\\}\\[3\\]\\~\\\\\\@\n\t\\[ \\] \\{ \\} \\( \\) \\~ \\\\ \\@ ^\\~\n\t\\@ не подстатья\n")
        << QStringList{u8("a|а(1){2}[3]~\\@|[ ] { } ( ) ~ \\ @ ^~\n@ не подстатья")};
    // Both rows carry the same text: «кошак» is not put in place of ~ in its own row, since the
    // body is worked out once from the first headword.
    QTest::newRow("DSL: ~ is the headword, ^~ with a capital; a synonym's card says the first headword")
        << "dsl" << dsl("кот\nкошак\n\t~ и ^~, не \\~\n")
        << QStringList{u8("k|кот|кот и Кот, не ~"), u8("k|кошак|кот и Кот, не ~")};
    // The main card keeps the whole text, sub-entry headwords as lines of their own. «детёныш»
    // also goes to «котёнок», whose sub-entry the lone @ closes; «мяукает» after it therefore
    // belongs to «кот» alone.
    QTest::newRow("DSL: @ lines start sub-entries of their own, a lone @ ends one")
        << "dsl" << dsl("кот\n\tзверь\n\t@ ~ёнок\n\tдетёныш\n\t@\n\tмяукает\n\t@ ~ик\n\tласково\n")
        << QStringList{u8("k|кот|зверь\nкотёнок\nдетёныш\nмяукает\nкотик\nласково"), u8("k|котёнок|детёныш"),
                       u8("k|котик|ласково")};
    // The comment is cut out but the line break inside it still counts, so «большое» stays on a
    // line of its own and is not joined to «здание».
    QTest::newRow("DSL: comments go in headwords, bodies, across lines and as whole lines")
        << "dsl" << dsl("{{ строка-комментарий }}\nдом {{ a }}\n\tздание {{ многострочный\n\tкомментарий }} большое\n")
        << QStringList{u8("d|дом|здание\nбольшое")};
    // The expected indent is two spaces for each level after the first: none for [m1], two for
    // [m2], four for [m3]. The stress tag goes without leaving a gap, so [']у[/']дар becomes
    // «удар», and << >> around a reference goes while its word stays.
    QTest::newRow("DSL: nested markup is removed, its text kept; [m2] and deeper indent")
        << "dsl"
        << dsl("дом\n\t[m1][b]1.[/b] [i][c darkblue]жильё[/c][/i][/m]\n\t[m2][ex][lang id=1049]мой ~[/lang][/ex][/m]\n"
               "\t[m3][*][com]прим.[/com][/*][/m]\n\t[trn]перевод[/trn] [p]сущ.[/p] [ref]ссылка[/ref] <<дома>> "
               "[url]x.ru[/url] x[sup]2[/sup] H[sub]2[/sub]O [t]dom[/t] [']у[/']дар\n")
        << QStringList{u8("d|дом|1. жильё\n  мой дом\n    прим.\nперевод сущ. ссылка дома x.ru x2 H2O dom удар")};
    // The first body line holds only a sound. With that gone the line must vanish too, or the
    // entry would start with an empty line.
    QTest::newRow("DSL: sound and video are dropped, a line of nothing else too")
        << "dsl" << dsl("дом\n\t[s]дом.wav[/s]\n\tздание [video]дом.avi[/video]\n") << QStringList{u8("d|дом|здание")};
    // Cards with equal headwords are neither merged nor dropped, and the CR of a line end must not
    // end up in a headword or an entry.
    QTest::newRow("DSL: the same headword twice stays two rows, in source order; CR LF line ends")
        << "dsl" << dsl("кот\r\n\tпервый\r\n\r\nкот\r\n\tвторой\r\n")
        << QStringList{u8("k|кот|первый"), u8("k|кот|второй")};
    // 51 letters are one more than the 50 a headword may have. The last card has no other headword
    // and is lost whole, while the first card goes on under «яблоко».
    QTest::newRow("DSL: Latin and too long headwords are skipped, the card's others kept")
        << "dsl" << dsl("apple\nяблоко\n\tплод\n") + QString(51, u'ж') + u8("\n\tдлинный\n")
        << QStringList{u8("ya|яблоко|плод")};
    // е + U+0308 and и + U+0306 have composed letters, ё and й, and must be composed before a
    // volume is chosen, or they would be taken for Е and И. There is no composed а with U+0301, so
    // that mark stays as a character of its own.
    QTest::newRow("DSL: decomposed letters are composed, stress marks kept in headword and body")
        << "dsl" << dsl("за\u0301мок\nе\u0308ж\nи\u0306од\n\tза\u0300мок\n")
        << QStringList{u8("yo|ёж|за\u0300мок"), u8("z|за\u0301мок|за\u0300мок"), u8("j|йод|за\u0300мок")};
    QTest::newRow("DSL in UTF-8 with its mark")
        << "dsl-utf8" << dsl("ёж\n\tзверёк\n") << QStringList{u8("yo|ёж|зверёк")};
    QTest::newRow("DSL compressed by dictzip (.dsl.dz)")
        << "dsl.dz" << dsl("ёж\n\tзверёк\n") << QStringList{u8("yo|ёж|зверёк")};

    // StarDict
    QTest::newRow("StarDict by tabfile: plain text with line breaks")
        << "tabfile" << u8("кот\tзверь\\nдомашний\nдом\tздание\n")
        << QStringList{u8("d|дом|здание"), u8("k|кот|зверь\nдомашний")};
    QTest::newRow("StarDict by tabfile: a stressed headword is stored with its mark")
        << "tabfile" << u8("мука\u0301\tтонкий помол\n") << QStringList{u8("m|мука\u0301|тонкий помол")};
    QTest::newRow("StarDict by tabfile with an uncompressed .dict")
        << "tabfile .dict" << u8("кот\tзверь\n") << QStringList{u8("k|кот|зверь")};
    // With two words in the index, the second is reached only if the reader steps over the first
    // one's 8-byte offset; taking it for 4 bytes would misplace all that follows.
    QTest::newRow("StarDict with 64-bit .idx offsets (idxoffsetbits=64)")
        << "tabfile 64-bit" << u8("кот\tзверь\nдом\tздание\n") << QStringList{u8("d|дом|здание"), u8("k|кот|зверь")};
    // Here white space follows HTML: the line break within the paragraph becomes one space, while
    // <br> and the ends of blocks break the line and <pre> keeps its spaces and breaks. &nbsp;
    // stays U+00A0 and is not turned into a plain space. Cells of a table row are parted by a tab.
    QTest::newRow("StarDict: HTML entities decoded, nested markup, lists, breaks; script and images dropped")
        << "text2bin"
        << article("дом", "h",
                   "<div><b>1.</b> <i>жильё&nbsp;&amp;&#1078;&eacute;&lt;</i></div><p>абзац<br>строка\n  вторая</p>"
                   "<ul><li>один</li><li><b>два</b></li></ul><ol><li>а</li><li>б</li></ol><script>x()</script>"
                   "<img src=\"a.png\"><table><tr><td>яч1</td><td>яч2</td></tr></table><pre>a  b\n c</pre>конец")
        << QStringList{u8("d|дом|1. жильё\u00A0&жé<\nабзац\nстрока вторая\n• один\n• два\n1. а\n2. б\nяч1\tяч2\n"
                          "a  b\n c\nконец")};
    // Unlike in HTML, line breaks in the XDXF text itself are kept. The <rref> names a sound file,
    // so its content goes with the tag, while the word inside <kref> is text and stays.
    QTest::newRow("StarDict: XDXF markup keeps its text and line breaks, drops resources")
        << "text2bin"
        << article("дом", "x",
                   "<k>дом</k>\n<tr>dom</tr>\n<dtrn>здание &amp; <kref>жильё</kref></dtrn><rref>a.wav</rref>")
        << QStringList{u8("d|дом|дом\ndom\nздание & жильё")};
    // Line breaks count here as in XDXF. Entities are decoded after the tags are told apart, so
    // &lt;жильё&gt; gives text in angle brackets and not a tag; &#x21; is the exclamation mark.
    QTest::newRow("StarDict: Pango markup")
        << "text2bin"
        << article("дом", "g", "<span foreground=\"blue\"><b>дом</b></span>\n<i>здание</i> &lt;жильё&gt;&#x21;")
        << QStringList{u8("d|дом|дом\nздание <жильё>!")};
    QTest::newRow("StarDict: sametypesequence of two types (t then m)")
        << "text2bin" << article("кот", "t", "kot") + article("дом", "t", "dom")
        << QStringList{u8("d|дом|dom"), u8("k|кот|kot")};
    // The entries differ in their types (a resource with m, m alone, h), so none can be taken for
    // the whole dictionary. The two «дом» entries keep their source order within the volume.
    QTest::newRow("StarDict: per-entry types; a resource part is dropped; duplicates stay, in order")
        << "text2bin"
        << u8("<article><key>кот</key><definition-r><resource type=\"img\" key=\"кот.png\"/></definition-r>"
              "<definition type=\"m\"><![CDATA[зверь]]></definition></article>\n") +
               article("дом", "m", "здание") + article("дом", "h", "<b>второй</b>")
        << QStringList{u8("d|дом|здание"), u8("d|дом|второй"), u8("k|кот|зверь")};
    // The synonyms get rows of their own with the full entry; nothing in them points back to
    // «кот».
    QTest::newRow("StarDict: .syn synonyms are headwords of the same entry")
        << "text2bin" << article("кот", "m", "зверь", "<synonym>котик</synonym><synonym>кошак</synonym>")
        << QStringList{u8("k|кот|зверь"), u8("k|котик|зверь"), u8("k|кошак|зверь")};

    // dictd
    QTest::newRow("dictd by dictfmt: index headwords as folded, 00-database entries skipped")
        << "dictfmt" << u8(":Кот:зверь\nдомашний\n:дом:здание\n")
        << QStringList{u8("d|дом|дом\nздание"), u8("k|кот|Кот\nзверь\nдомашний")};
    // %%% parts the headwords of one article. Both get the same text, which begins with both
    // headword lines, and the row's headword keeps its capital.
    QTest::newRow("dictd: the fourth index field gives the headword as written; synonyms share the article")
        << "dictfmt keep-orig" << u8(":Кот%%%Котик:зверь\n")
        << QStringList{u8("k|Кот|Кот\nКотик\nзверь"), u8("k|Котик|Кот\nКотик\nзверь")};
    QTest::newRow("dictd with its .dict compressed by dictzip")
        << "dictfmt .dz" << u8(":ёж:зверёк\n") << QStringList{u8("yo|ёж|ёж\nзверёк")};
}

// Makes the source, then checks it at two depths.
void MkdictSourcesTest::convertsSource() {
    QFETCH(QString, kind);
    QFETCH(QString, source);
    QFETCH(QStringList, rows);

    QTemporaryDir dir;
    QString error;
    const std::optional<QString> path = makeSource(kind, source, dir.path(), error);
    QVERIFY2(path, qPrintable(error));

    // First the volumes as read in memory, then the file built from them. A failure here lies in
    // the reading of the format, one in checkBuilt alone in writing or reading back db1.mdb.
    QCOMPARE(placed(mkdict::readSource(*path).volumes), rows);
    checkBuilt(*path, dir.path(), rows);
}

// Each row gives a source and a way to damage it. Where `source` is empty nothing is made, and the
// damage writes the bad file from scratch.
void MkdictSourcesTest::rejectsSource_data() {
    QTest::addColumn<QString>("kind");
    QTest::addColumn<QString>("source");
    QTest::addColumn<Damage>("damage");
    QTest::addColumn<QString>("message"); // a pattern of what mkdict prints on stderr

    // For a source that is well formed as a file and is refused for its content.
    const Damage none = [](const QString&, const QString& path) { return path; };
    // Returns a damage that ignores what was made and writes `content` as bad.dsl. The bytes are
    // captured by value, because the damage runs long after this function has returned. A failed
    // write gives an empty path, which rejectsSource stops at.
    const auto bytes = [](QByteArray content) {
        return Damage([content](const QString& dir, const QString&) {
            const QString path = QDir(dir).filePath(QStringLiteral("bad.dsl"));
            return sources::writeFile(path, content) ? path : QString();
        });
    };
    const QByteArray header = "#NAME \"x\"\n";

    QTest::newRow("DSL in Windows-1251 whose header names no code page or Cyrillic language")
        << "dsl" << QString() << bytes(header + "\xE4\xEE\xEC\n\t\xE7\xE4\xE0\xED\xE8\xE5\n")
        << exactly(
               u8("bad.dsl:2: неверная последовательность UTF-8, а заголовок (#SOURCE_CODE_PAGE, #INDEX_LANGUAGE, "
                  "#CONTENTS_LANGUAGE) не называет другой кодировки: укажите её, например --encoding=windows-1251"));
    QTest::newRow("DSL naming a code page there is none of")
        << "dsl" << QString() << bytes(header + "#SOURCE_CODE_PAGE \"Klingon\"\n\xE4\xEE\xEC\n\t\xE7\n")
        << exactly(u8("bad.dsl: кодовая страница «Klingon» в #SOURCE_CODE_PAGE неизвестна: укажите кодировку файла, "
                      "например --encoding=windows-1251"));
    // utf16le puts a byte-order mark of two bytes first; sliced(2) takes it off again, leaving
    // every second byte of this Latin text zero.
    QTest::newRow("DSL in UTF-16 without its byte-order mark")
        << "dsl" << QString() << bytes(sources::utf16le(u8("#NAME \"x\"\n")).sliced(2))
        << exactly(u8("bad.dsl: в файле нулевые байты и нет метки порядка байтов: похоже на UTF-16 без метки; "
                      "сохраните словарь в UTF-16LE с меткой или в UTF-8"));
    // The mark takes 2 bytes and the 12 characters of text 24, so the stray byte is at offset 26,
    // which is the place named. This error gives a byte and not a line.
    QTest::newRow("DSL in UTF-16 cut in the middle of a character")
        << "dsl" << QString() << bytes(sources::utf16le(u8("дом\n\tздание\n")) + "\x04")
        << exactly(u8("bad.dsl: байт 26: нечётное число байтов в тексте UTF-16: файл обрезан на середине знака"));
    // U+D800 is the first half of a pair and a plain letter follows it, so the pair is never
    // completed.
    QTest::newRow("DSL in UTF-16 with a lone surrogate")
        << "dsl" << QString() << bytes(sources::utf16le(u8("дом\n\tзд") + QChar(0xD800) + u8("ание\n")))
        << exactly(u8("bad.dsl:2: неверный текст UTF-16: одиночный суррогат"));
    // The header line and the blank line are counted too, which puts the body line at 3.
    QTest::newRow("DSL: a body line with no headword before it")
        << "dsl" << QString() << bytes(sources::utf16le(u8("#NAME \"x\"\n\n\tстатья\nдом\n\tздание\n")))
        << exactly(u8("bad.dsl:3: строка статьи без заголовка: перед ней нет строки заголовка"));
    // What stands in braces is left out of the stored headword, and here nothing is left over.
    // That stops the conversion, where a Latin or too long headword would only be skipped.
    QTest::newRow("DSL: a card whose headword is all unsorted part")
        << "dsl" << QString() << bytes(sources::utf16le(u8("дом\n\tздание\n{не}\n\tстатья\n")))
        << exactly(u8("bad.dsl:3: карточка без заголовка: в строке заголовка «{не}» не остаётся ни одного знака"));
    // The place named is the line where the comment opens, not the end of the file where its lack
    // of an end is noticed.
    QTest::newRow("DSL: a comment never closed")
        << "dsl" << QString() << bytes(sources::utf16le(u8("дом\n\tздание {{ без конца\nкот\n\tзверь\n")))
        << exactly(u8("bad.dsl:2: комментарий «{{» не закрыт «}}»"));
    // Past the reader's first buffer: lines counted on, a line too long counted to its end.
    const auto lines = [](int count, const char* line) {
        // Repeats one line `count` times. 80000 times "\tстрока\n" is 8 units a line, 1.28 million
        // bytes in UTF-16; 100000 times in UTF-8, at 14 bytes a line, is 1.4 million.
        QString s;
        for (int i = 0; i < count; ++i)
            s += u8(line);
        return s;
    };
    // The opening line must be remembered while later buffers are read: still 2, however many
    // lines the comment swallows.
    QTest::newRow("DSL: a comment left open, its lines running past the first buffer")
        << "dsl" << QString()
        << bytes(sources::utf16le(u8("дом\n\tздание {{ без конца\n") + lines(80000, "\tстрока\n")))
        << exactly(u8("bad.dsl:2: комментарий «{{» не закрыт «}}»"));
    QTest::newRow("DSL: a comment left open past the first buffer")
        << "dsl" << QString()
        << bytes(sources::utf16le(u8("дом\n") + lines(80000, "\tстрока\n") + u8("\tx {{ без конца\n\tещё\n")))
        << exactly(u8("bad.dsl:80002: комментарий «{{» не закрыт «}}»"));
    QTest::newRow("DSL in UTF-8 broken past the first buffer")
        << "dsl" << QString() << bytes(header + (u8("дом\n") + lines(100000, "\tстрока\n")).toUtf8() + "\t\xFF\n")
        << exactly(u8("bad.dsl:100003: неверная последовательность UTF-8, а заголовок (#SOURCE_CODE_PAGE, "
                      "#INDEX_LANGUAGE, #CONTENTS_LANGUAGE) не называет другой кодировки: укажите её, например "
                      "--encoding=windows-1251"));
    QTest::newRow("DSL in UTF-16 with a lone surrogate past the first buffer")
        << "dsl" << QString()
        << bytes(sources::utf16le(u8("дом\n") + lines(80000, "\tстрока\n") + u8("\tзд") + QChar(0xD800) + u8("ание\n")))
        << exactly(u8("bad.dsl:80002: неверный текст UTF-16: одиночный суррогат"));
    // The length is the tab and twice 8388607 letters, 16777215; the CR LF is not counted. It is
    // given in full although the line is over the limit halfway, so the reader has to count on to
    // the line's end.
    QTest::newRow("DSL: a line twice as long as any card, its length counted to its end")
        << "dsl" << QString()
        << bytes(sources::utf16le(u8("дом\n\tздание\nкот\n\t") + QString(2 * mkdict::kMaxEntryUnits, u'ж') +
                                  u8("\r\n\tещё\n")))
        << exactly(u8("bad.dsl:4: строка длиннее 8388607 знаков (16777215): такую карточку не вместит ни один том"));
    // Nothing is wrong with the file, but an empty dictionary is not written. The message gives
    // the number of cards and the first headword refused, «apple» in the line after the header.
    QTest::newRow("DSL of which no headword has a volume")
        << "dsl" << dsl("apple\n\tяблоко\npear\n\tгруша\n") << none
        << exactly(u8("src.dsl: ни один заголовок не помещён в тома (карточек: 2): заголовок не относится ни к одному "
                      "тому (тома — русские буквы), например «apple» (src.dsl:5); файл словаря не записан"));
    // A gzip file ends with 8 bytes of checksum and length, so cutting 9 also takes the last byte
    // of the compressed data. The byte counts are left open in the pattern, as they depend on what
    // the compressor made.
    QTest::newRow("DSL .dsl.dz cut short")
        << "dsl.dz" << dsl("ёж\n\tзверёк\n")
        << Damage([](const QString&, const QString& path) { return truncateBy(path, 9) ? path : QString(); })
        << u8("^src\\.dsl\\.dz: байт \\d+: сжатые данные обрываются: файл обрезан \\(несжатых байтов прочитано: "
              "\\d+\\)\\n$");

    // Five bytes are fewer than the 8 that close a gzip file, so the compressed data is whole and
    // only its end mark is cut. This must be refused just as well.
    QTest::newRow("StarDict .dict.dz cut short")
        << "tabfile" << u8("кот\tзверь\n") << Damage([](const QString& dir, const QString& path) {
               return truncateBy(QDir(dir).filePath(QStringLiteral("src.dict.dz")), 5) ? path : QString();
           })
        << u8("^src\\.dict\\.dz: байт \\d+: сжатые данные обрываются: файл обрезан \\(несжатых байтов прочитано: "
              "\\d+\\)\\n$");
    // The three letters take 6 bytes, the NUL one and the offset four, so the size starts at byte
    // 11. It is big-endian, as StarDict's numbers are. The patch gives its length, 4, because a
    // literal starting with \0 would otherwise count as empty.
    QTest::newRow("StarDict .idx pointing past the end of the .dict")
        << "tabfile" << u8("дом\tздание\n") << Damage([](const QString& dir, const QString& path) {
               // "дом" NUL, offset 0, size 12: the size becomes 13.
               return patch(QDir(dir).filePath(QStringLiteral("src.idx")), 11, QByteArray("\0\0\0\x0D", 4)) ? path
                                                                                                            : QString();
           })
        << exactly(u8("src.idx: байт 0: статья «дом» (слово 1) занимает байты 0–13, а в src.dict.dz их 12: .idx "
                      "указывает за конец словаря"));
    // The one record is 6 + 1 + 4 + 4 = 15 bytes, the size the .ifo gives; 12 are left. The two
    // sizes are compared before any record is read.
    QTest::newRow("StarDict .idx cut short")
        << "tabfile" << u8("дом\tздание\n") << Damage([](const QString& dir, const QString& path) {
               return truncateBy(QDir(dir).filePath(QStringLiteral("src.idx")), 3) ? path : QString();
           })
        << exactly(u8("src.idx: размер 12 байт, а в src.ifo указано idxfilesize=15: файл обрезан или от другого "
                      "словаря"));
    // Here the .ifo is changed to say 12 as well, so the comparison of sizes passes and the cut
    // has to be found while the record itself is read.
    QTest::newRow("StarDict .idx entry cut off, the .ifo agreeing")
        << "tabfile" << u8("дом\tздание\n") << Damage([](const QString& dir, const QString& path) {
               QByteArray ifo = sources::readFile(path);
               ifo.replace("idxfilesize=15", "idxfilesize=12");
               return truncateBy(QDir(dir).filePath(QStringLiteral("src.idx")), 3) && sources::writeFile(path, ifo)
                          ? path
                          : QString();
           })
        << exactly(u8("src.idx: байт 0: запись обрывается: файл обрезан"));
    // Drops everything up to and including the first line end, leaving the remaining lines as
    // tabfile wrote them.
    QTest::newRow("StarDict .ifo without its first line")
        << "tabfile" << u8("дом\tздание\n") << Damage([](const QString&, const QString& path) {
               QByteArray ifo = sources::readFile(path);
               return sources::writeFile(path, ifo.sliced(ifo.indexOf('\n') + 1)) ? path : QString();
           })
        << exactly(u8("src.ifo:1: это не файл .ifo словаря StarDict: первая строка должна быть «StarDict's dict ifo "
                      "file»"));
    QTest::newRow("StarDict without its .dict")
        << "tabfile" << u8("дом\tздание\n") << Damage([](const QString& dir, const QString& path) {
               return QFile::remove(QDir(dir).filePath(QStringLiteral("src.dict.dz"))) ? path : QString();
           })
        << exactly(u8("src.ifo: рядом нет файла src.dict или src.dict.dz"));
    // A .syn record is the word, a NUL and the number of a word in the .idx. «котик» takes 10
    // bytes and its NUL one, so the number is at 11. It becomes 5 in a dictionary of one word.
    QTest::newRow("StarDict .syn naming a word the .idx does not have")
        << "text2bin" << article("кот", "m", "зверь", "<synonym>котик</synonym>")
        << Damage([](const QString& dir, const QString& path) {
               return patch(QDir(dir).filePath(QStringLiteral("src.syn")), 11, QByteArray("\0\0\0\x05", 4)) ? path
                                                                                                            : QString();
           })
        << exactly(u8("src.syn: байт 0: синоним «котик» ссылается на слово 5, а в src.idx их 1"));
    // Byte 2 is the first byte of the second letter of «здание», and 0xFF occurs nowhere in UTF-8.
    // The plain .dict is used because it can be patched without compressing it again; its size
    // stays, so the .idx still fits.
    QTest::newRow("StarDict entry that is not UTF-8")
        << "tabfile .dict" << u8("дом\tздание\n") << Damage([](const QString& dir, const QString& path) {
               return patch(QDir(dir).filePath(QStringLiteral("src.dict")), 2, "\xFF") ? path : QString();
           })
        << exactly(u8("src.dict: байт 2: неверная последовательность UTF-8"));
    // dictd2dic of Debian 12 writes each .idx number into 8 bytes on a 64-bit machine (the value in
    // the first 4), so the second word's offset is read from the padding and points nowhere.
    QTest::newRow("StarDict from dictd2dic, whose .idx points past the end")
        << "dictfmt" << u8(":дом:здание\n:кот:зверь\n") << Damage([](const QString& dir, const QString&) {
               // The tool's own result is not checked. If it fails or is not there, the .ifo named
               // below does not exist, and the test fails on a message that does not match.
               QProcess p;
               p.setWorkingDirectory(dir);
               p.start(QStringLiteral("%1/dictd2dic").arg(QLatin1StringView(sources::kStarDictTools)),
                       {QStringLiteral("src")});
               p.waitForFinished(60000);
               return QDir(dir).filePath(QStringLiteral("dictd_freedict2_src.ifo"));
           })
        << u8("^dictd_freedict2_src\\.idx: байт \\d+: статья «.*» \\(слово \\d+\\) занимает байты \\d+–\\d+, а в "
              "dictd_freedict2_src\\.dict\\.dz их \\d+: \\.idx указывает за конец словаря\\n$");

    // In dictd's base64 numbers A is 0 and B is 1, so BAAA is 1 × 64³ = 262144, far past the end.
    // The added line is the ninth, after the eight dictfmt wrote.
    QTest::newRow("dictd .index pointing past the end of the .dict")
        << "dictfmt" << u8(":дом:здание\n") << Damage([](const QString&, const QString& path) {
               return append(path, u8("кот\tA\tBAAA\n").toUtf8()) ? path : QString();
           })
        << u8("^src\\.index:9: статья «кот» занимает байты 0–262144, а в src\\.dict их \\d+: \\.index указывает за "
              "конец словаря\\n$");
    // The length B is a good number, so only the offset is at fault; the message still shows both.
    QTest::newRow("dictd .index with a number that is no base64")
        << "dictfmt" << u8(":дом:здание\n") << Damage([](const QString&, const QString& path) {
               return append(path, u8("кот\t*\tB\n").toUtf8()) ? path : QString();
           })
        << exactly(u8("src.index:9: смещение «*» или длина «B» — не число base64"));
    // Offset and length are those of a byte that exists, so the empty headword is all there is to
    // object to.
    QTest::newRow("dictd .index line with an empty headword")
        << "dictfmt" << u8(":дом:здание\n") << Damage([](const QString&, const QString& path) {
               return append(path, u8("\tA\tB\n").toUtf8()) ? path : QString();
           })
        << exactly(u8("src.index:9: карточка без заголовка: пустой заголовок"));
    QTest::newRow("dictd .dict.dz cut short")
        << "dictfmt .dz" << u8(":дом:здание\n") << Damage([](const QString& dir, const QString& path) {
               return truncateBy(QDir(dir).filePath(QStringLiteral("src.dict.dz")), 12) ? path : QString();
           })
        << u8("^src\\.dict\\.dz: байт \\d+: сжатые данные обрываются: файл обрезан \\(несжатых байтов прочитано: "
              "\\d+\\)\\n$");
}

// Builds a good db1.mdb first, then runs mkdict on the damaged source and checks the message, the
// exit code and that the directory is as before.
void MkdictSourcesTest::rejectsSource() {
    QFETCH(QString, kind);
    QFETCH(QString, source);
    QFETCH(Damage, damage);
    QFETCH(QString, message);

    QTemporaryDir dir;
    QString error;
    // For a row without a source this path names no file; the damages of those rows do not look at
    // it and return the path of the file they write.
    QString path = QDir(dir.path()).filePath(QStringLiteral("src"));
    if (!source.isEmpty()) {
        const std::optional<QString> made = makeSource(kind, source, dir.path(), error);
        QVERIFY2(made, qPrintable(error));
        path = *made;
    }
    path = damage(dir.path(), path);
    // An empty path means the damage itself could not be done, which must not pass for a refusal
    // by mkdict.
    QVERIFY(!path.isEmpty());

    // An existing dictionary file that the failed build must leave as it is.
    const QString db = dir.filePath(QStringLiteral("db1.mdb"));
    const QString good = dir.filePath(QStringLiteral("good.tsv"));
    QVERIFY(sources::writeFile(good, u8("абак\tсчёты\n").toUtf8()));
    QCOMPARE(runMkdict({good, db}).exitCode, 0);
    const QByteArray before = sources::readFile(db);
    // Listed after the source, the damage and the good build are all in place. Hidden files are
    // included, so a temporary file that the failed run leaves behind shows as a difference.
    const QStringList files = QDir(dir.path()).entryList(QDir::Files | QDir::Hidden);

    // Bare names, with the directory as the working directory, so the messages checked start with
    // the file's name alone.
    const Run run = runMkdict({QFileInfo(path).fileName(), QStringLiteral("db1.mdb")}, dir.path());
    QCOMPARE(run.exitCode, 1);
    QVERIFY2(QRegularExpression(message).match(run.err).hasMatch(), qPrintable(run.err));
    // No summary may be printed for a build that failed.
    QCOMPARE(run.out, QString());
    QVERIFY(sources::readFile(db) == before);
    QCOMPARE(QDir(dir.path()).entryList(QDir::Files | QDir::Hidden), files);
}

// Small sources as a reader meets them: `~` with optional parts, Latin headwords in the text
// format, the summary's names and counts, 8-bit DSL files, stressed homographs. `kind` is a kind
// of sources::makeSource, or "file NAME" for `source` written as it is.
void MkdictSourcesTest::readsAsAReaderExpects_data() {
    QTest::addColumn<QString>("kind");
    // Bytes and not text, so that a "file" row can hold an 8-bit encoding. For the other kinds
    // they are UTF-8 and are decoded before makeSource gets them.
    QTest::addColumn<QByteArray>("source");
    QTest::addColumn<QString>("encoding");
    QTest::addColumn<QStringList>("rows");
    QTest::addColumn<QStringList>("summaryHas");
    // Texts that must not occur anywhere in the summary.
    QTest::addColumn<QStringList>("summaryLacks");
    // Encodes text in a code page named as Qt's encoder knows it. The Qt in use must support
    // windows-1251 and koi8-r for these rows to hold what they say.
    const auto in = [](const char* codec, const QString& text) {
        QStringEncoder e(codec);
        return QByteArray(e.encode(text));
    };
    const QString russian = u8("#NAME \"x\"\n#INDEX_LANGUAGE \"Russian\"\n#CONTENTS_LANGUAGE \"Russian\"\n\n");
    // Unlike `russian` this does not end with a blank line, so a row can add #SOURCE_CODE_PAGE to
    // the header or close it itself.
    const QString english = u8("#NAME \"x\"\n#INDEX_LANGUAGE \"English\"\n#CONTENTS_LANGUAGE \"English\"\n");

    // The row of «мыться» also says «мыть руки»: ~ stands for the headword as written less its
    // parts, not for the form the row is stored under.
    QTest::newRow("DSL: ~ is the headword without its optional part")
        << "dsl" << dsl("мыть(ся)\n\t[ex]~ руки[/ex]\n").toUtf8() << QString()
        << QStringList{u8("m|мыть|мыть руки"), u8("m|мыться|мыть руки")} << QStringList{} << QStringList{};
    // Without both parts the headword is «мыть», so all four forms get «Мыть». The forms in «по-»
    // go to another volume, p1, since П is divided among several.
    QTest::newRow("DSL: ^~ likewise, with a capital, whatever the optional parts")
        << "dsl" << dsl("(по)мыть(ся)\n\t^~ руки\n").toUtf8() << QString()
        << QStringList{u8("m|мыть|Мыть руки"), u8("m|мыться|Мыть руки"), u8("p1|помыть|Мыть руки"),
                       u8("p1|помыться|Мыть руки")}
        << QStringList{} << QStringList{};
    QTest::newRow("TSV: a Latin headword is skipped and listed, the others placed")
        << "file t.tsv" << u8("абак\tсчёты\ndog\tпёс\nвол\tбык\n").toUtf8() << QString()
        << QStringList{u8("a|абак|счёты"), u8("v|вол|бык")}
        << QStringList{u8("Пропущено заголовков: 1\n"), u8("    t.tsv:2: «dog»\n")} << QStringList{};
    // A dropped sound must not count as a skipped headword: the first number stays 0 and the
    // second is 1. The volume's count is checked together with the commas around it.
    QTest::newRow("summary: sounds are counted apart from skipped headwords")
        << "dsl" << dsl("дом\n\t[s]дом.wav[/s] здание\n").toUtf8() << QString() << QStringList{u8("d|дом|здание")}
        << QStringList{u8("Пропущено заголовков: 0\n"), u8("Отброшено из статей: 1\n"), u8(", Д 1, ")} << QStringList{};
    QTest::newRow("summary: dictd's service entries counted, with no empty list after them")
        << "dictfmt" << u8(":дом:здание\n").toUtf8() << QString() << QStringList{u8("d|дом|дом\nздание")}
        << QStringList{u8("  служебная запись dictd (00-database-…), не заголовок: ")} << QStringList{u8("и ещё")};
    QTest::newRow("DSL in Windows-1251 whose languages are Russian")
        << "file w.dsl" << in("windows-1251", russian + u8("дом\n\tздание «ёлка»\n")) << QString()
        << QStringList{u8("d|дом|здание «ёлка»")} << QStringList{} << QStringList{};
    // The header's languages would not suggest Cyrillic; the code page alone decides.
    QTest::newRow("DSL in Windows-1251 named by #SOURCE_CODE_PAGE, its languages English")
        << "file w.dsl" << in("windows-1251", english + u8("#SOURCE_CODE_PAGE \"Cyrillic\"\n\nдом\n\thouse\n"))
        << QString() << QStringList{u8("d|дом|house")} << QStringList{} << QStringList{};
    // In Windows-1251 «Вё» is the bytes C2 B8, which are also good UTF-8 for «¸»; only the next
    // line breaks UTF-8. What was read until then must be thrown away: counted twice there would
    // be 3 cards, and «¸» would stand in the list of skipped headwords.
    QTest::newRow("DSL in Windows-1251 whose first card reads as UTF-8: all of it read again in Windows-1251")
        << "file w.dsl" << in("windows-1251", russian + u8("Вё\n\tбуквы\nдом\n\tздание\n")) << QString()
        << QStringList{u8("v|Вё|буквы"), u8("d|дом|здание")}
        << QStringList{u8("Карточек: 2\n"), u8("Пропущено заголовков: 0\n")} << QStringList{u8("¸")};
    // Nothing in the header hints at a code page, so the option has to reach the reader. It is
    // passed on to checkBuilt as well, which reads the source once more.
    QTest::newRow("DSL in KOI8-R, read with --encoding")
        << "file k.dsl" << in("koi8-r", english + u8("\nдом\n\tздание\n")) << u8("koi8-r")
        << QStringList{u8("d|дом|здание")} << QStringList{} << QStringList{};
    // The other way round from the rows above: a Russian header must not make valid UTF-8 be read
    // as an 8-bit code page.
    QTest::newRow("DSL in UTF-8 without a mark stays UTF-8 whatever its languages")
        << "file u.dsl" << (russian + u8("дом\n\tздание\n")).toUtf8() << QString() << QStringList{u8("d|дом|здание")}
        << QStringList{} << QStringList{};
    // The two words differ only in where the mark stands, and would become one headword if marks
    // were dropped before comparing.
    QTest::newRow("stressed homographs stay two headwords, marks as written")
        << "dsl" << dsl("за\u0301мок\n\tкрепость\nзамо\u0301к\n\tзапор\n").toUtf8() << QString()
        << QStringList{u8("z|за\u0301мок|крепость"), u8("z|замо\u0301к|запор")} << QStringList{u8(", З 2, ")}
        << QStringList{};
    // The volumes of П are divided by the second letter. The mark comes second here and is no
    // letter, so the word is to be placed as if it were П alone, in the first of them.
    QTest::newRow("a one-letter П with a stress mark goes where П goes")
        << "dsl" << dsl("п\u0301\n\tбуква\n").toUtf8() << QString() << QStringList{u8("p|п\u0301|буква")}
        << QStringList{u8(", П (па–пн) 1, ")} << QStringList{};
}

void MkdictSourcesTest::readsAsAReaderExpects() {
    QFETCH(QString, kind);
    QFETCH(QByteArray, source);
    QFETCH(QString, encoding);
    QFETCH(QStringList, rows);
    QFETCH(QStringList, summaryHas);
    QFETCH(QStringList, summaryLacks);

    QTemporaryDir dir;
    QString path;
    if (kind.startsWith(u"file ")) {
        // sliced(5) takes off "file ", leaving the name; its ending tells mkdict the format.
        path = dir.filePath(kind.sliced(5));
        QVERIFY(sources::writeFile(path, source));
    } else {
        QString error;
        const std::optional<QString> made = makeSource(kind, QString::fromUtf8(source), dir.path(), error);
        QVERIFY2(made, qPrintable(error));
        path = *made;
    }
    mkdict::Conversion c = mkdict::readSource(path, {.encoding = encoding});
    QCOMPARE(placed(c.volumes), rows);
    // Takes the temporary directory out of the paths, so that the expected lines can name the file
    // alone.
    const QString summary = mkdict::summaryText(c.report).replace(dir.path() + u'/', QString());
    for (const QString& line : summaryHas)
        QVERIFY2(summary.contains(line), qPrintable(summary));
    for (const QString& text : summaryLacks)
        QVERIFY2(!summary.contains(text), qPrintable(summary));
    checkBuilt(path, dir.path(), rows, {.encoding = encoding});
}

// What the end of the DSL reader's first buffer cuts in two is read as if it were not cut: the
// source's `tail` starts so that its unit `at` has `inside` of its bytes in that buffer (a card
// of padding before it fills the rest).
void MkdictSourcesTest::readsAcrossBuffers_data() {
    QTest::addColumn<bool>("utf8"); // else UTF-16LE; both with their marks
    QTest::addColumn<QString>("tail");
    // Counted in UTF-16 units of `tail`, in the UTF-8 rows too.
    QTest::addColumn<int>("at");
    // In UTF-16 a value of 2 puts the whole unit at the buffer's end and the next one into the
    // following buffer; 1 in UTF-8 can cut a letter itself in two.
    QTest::addColumn<int>("inside");
    QTest::addColumn<QStringList>("rows"); // but the padding's
    const QString comment = u8("кот\n\tзверь{{ примечание }} домашний\n");
    const QStringList cat{u8("k|кот|зверь домашний")};
    QTest::newRow("«{{» between its braces") << false << comment << int(comment.indexOf(u'{')) << 2 << cat;
    QTest::newRow("«}}» between its braces") << false << comment << int(comment.indexOf(u'}')) << 2 << cat;
    QTest::newRow("«}}» of a comment that began in the buffer, in UTF-8")
        << true << comment << int(comment.indexOf(u'}')) << 1 << cat;
    // The reader must remember across the buffers that a backslash came last. If it forgot, the {{
    // at the start of the next buffer would open a comment and the text would be lost.
    const QString escaped = u8("кот\n\t\\{{не комментарий}}\n");
    QTest::newRow("an escaped brace, after its backslash")
        << false << escaped << int(escaped.indexOf(u'\\')) << 2 << QStringList{u8("k|кот|{{не комментарий}}")};
    const QString pair = u8("кот\n\tзверь 😀\n");
    QTest::newRow("a surrogate pair between its halves")
        << false << pair << int(pair.indexOf(u8("😀"))) << 2 << QStringList{u8("k|кот|зверь 😀")};
    // Unit 5 is the «з» after «кот», the line end and the tab; one of its two bytes is in the
    // first buffer.
    const QString plain = u8("кот\n\tзверь\n");
    QTest::newRow("a letter of UTF-8 after its first byte")
        << true << plain << 5 << 1 << QStringList{u8("k|кот|зверь")};
    // The index is that of the first surrogate, where the four bytes begin in UTF-8; two fall on
    // each side.
    QTest::newRow("a four-byte character of UTF-8 after its second byte")
        << true << pair << int(pair.indexOf(u8("😀"))) << 2 << QStringList{u8("k|кот|зверь 😀")};
    // Unit 3 is the CR. Seeing it without its LF, the reader must neither end the line twice nor
    // keep the CR as text.
    const QString crlf = u8("кот\r\n\tзверь\r\n");
    QTest::newRow("a CR LF between CR and LF") << false << crlf << 3 << 2 << QStringList{u8("k|кот|зверь")};
}

void MkdictSourcesTest::readsAcrossBuffers() {
    QFETCH(bool, utf8);
    QFETCH(QString, tail);
    QFETCH(int, at);
    QFETCH(int, inside);
    QFETCH(QStringList, rows);
    // Puts the encoding's byte-order mark first, 3 bytes in UTF-8 and 2 in UTF-16. Wherever only
    // the text's own length is wanted below, the mark is taken off again.
    const auto encode = [utf8](const QString& text) {
        return utf8 ? QByteArray("\xEF\xBB\xBF") + text.toUtf8() : sources::utf16le(text);
    };
    const QString head = u8("#NAME \"x\"\nдом\n\t");
    // How many bytes of `tail` belong in the first buffer. For the first row «{» is unit 10, so
    // this is 10 × 2 + 2 = 22.
    const qsizetype before = encode(tail.first(at)).size() - (utf8 ? 3 : 2) + inside;
    // The number of x that fills the buffer up to there: its size less the tail's share, and less
    // the mark, the head and the line end after the padding. An x is one byte in UTF-8 and two in
    // UTF-16.
    const qsizetype padding = (mkdict::kDslBufferBytes - before - encode(head + u'\n').size()) / (utf8 ? 1 : 2);
    const QByteArray source = encode(head + QString(padding, u'x') + u'\n' + tail);
    // Checks the sum above on the bytes themselves. If the buffer size or the head changed so that
    // the padding no longer came out even, the cut would fall elsewhere and the rows would test
    // nothing.
    QCOMPARE(source.indexOf(encode(tail).sliced(utf8 ? 3 : 2)), mkdict::kDslBufferBytes - before);

    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("src.dsl"));
    QVERIFY(sources::writeFile(path, source));
    QStringList got = placed(mkdict::readSource(path).volumes);
    // Volume d comes before k, so the padding card is the first row; it is checked by its
    // beginning only and taken away.
    QVERIFY(got.size() > 0 && got[0].startsWith(u8("d|дом|xxx")));
    got.removeFirst();
    QCOMPARE(got, rows);
}

// StarDict entries larger than the window the .dict is read in, each crossing a window's end, read
// the same from the .dict.dz (inflated into a temporary file first) and from the plain .dict.
void MkdictSourcesTest::readsDictAcrossWindows() {
    std::vector<sources::Entry> entries;
    QStringList rows;
    // Each entry is one letter repeated, about 600000 bytes in UTF-8. Letter and length differ
    // from entry to entry, so a piece read from a neighbour or from a wrong offset cannot look
    // right.
    for (int i = 0; i < 6; ++i) {
        const QString headword = u8("слово") + QChar(u'а' + i);
        entries.push_back({headword, QString(300000 + i, QChar(u'б' + i))});
        rows << u8("s|") + headword + u'|' + entries.back().text;
    }
    QTemporaryDir dir;
    QString error;
    const std::optional<QString> ifo = sources::writeStarDict(dir.path(), QStringLiteral("big"), entries, error);
    QVERIFY2(ifo, qPrintable(error));
    QCOMPARE(placed(mkdict::readSource(*ifo).volumes), rows);
    // dictunzip replaces the .dict.dz by the .dict, so the second reading has only the plain file
    // to go by.
    QVERIFY2(readers::run(QStringLiteral("dictunzip"), {dir.filePath(QStringLiteral("big.dict.dz"))}, error),
             qPrintable(error));
    QVERIFY(QFileInfo::exists(dir.filePath(QStringLiteral("big.dict"))));
    QCOMPARE(placed(mkdict::readSource(*ifo).volumes), rows);
    // Three files also mean that the first reading left no temporary file behind in this
    // directory.
    QCOMPARE(QDir(dir.path()).entryList(QDir::Files | QDir::Hidden).size(), 2 + 1); // .ifo, .idx, .dict
}

void MkdictSourcesTest::sampleRoundTrip() {
    QFile tsv(QStringLiteral(SOURCE_DIR "/resources/sample.tsv"));
    QVERIFY(tsv.open(QIODevice::ReadOnly));
    // The sample read from TSV is the measure for the other two formats. Its entries are taken in
    // the order of the volumes, and both sources are written from that list.
    const std::vector<Table> expected = mkdict::parseDictionary(tsv.readAll(), tsv.fileName());
    std::vector<sources::Entry> entries;
    for (const Table& t : expected)
        for (const jet::Row& r : t.rows)
            entries.push_back({*r[0], *r[1]});
    // Fixes the size of the sample, so that a sample read only in part does not pass by agreeing
    // with itself. It changes when sample.tsv does.
    QCOMPARE(entries.size(), size_t(221));

    QTemporaryDir dir;
    const QString dslPath = dir.filePath(QStringLiteral("sample.dsl"));
    QVERIFY(sources::writeFile(dslPath, sources::dslSource(entries)));
    QString error;
    const std::optional<QString> ifo = sources::writeStarDict(dir.path(), QStringLiteral("sample"), entries, error);
    QVERIFY2(ifo, qPrintable(error));

    // Both formats are built to the same file name, so the StarDict turn also writes over an
    // existing db1.mdb.
    for (const QString& source : {dslPath, *ifo}) {
        const QString db = dir.filePath(QStringLiteral("db1.mdb"));
        const mkdict::Report report = mkdict::buildDictionary(source, db);
        QCOMPARE(report.cards, qint64(221));
        QCOMPARE(report.totalSkipped(), qint64(0));
        readers::verifyReadBack(db, expected);
        // A check that fails inside verifyReadBack returns from that function alone; without this
        // the loop would go on with the next source.
        if (QTest::currentTestFailed())
            return;
        QStringList notFound;
        QCOMPARE(placedByStore(db, notFound), placed(expected));
        QCOMPARE(notFound, QStringList());
    }
}

// czech-cizi (Pango markup in a .dict.dz) as read by mkdict and as stardict-bin2text writes it out:
// the same words in the same order, and the same text of each entry (read here by Qt's XML reader).
void MkdictSourcesTest::realStarDictAgreesWithItsTools() {
    // This test and the next need the Debian package installed, and fail without it instead of
    // being skipped. The counts below are those of the package's dictionary and have to follow it
    // if it changes.
    const QString ifo = QStringLiteral("/usr/share/stardict/dic/czech-cizi.ifo");
    QVERIFY2(QFileInfo::exists(ifo), "stardict-czech is not installed");
    const Observed ours = observe(ifo, mkdict::readStarDict);
    QCOMPARE(ours.report.cards, qint64(18259));
    // Czech headwords are Latin letters: no volume takes them (ten are too long besides).
    QCOMPARE(ours.report.totalHeadwords(), qint64(0));
    // 18249 and 10 make up the 18259 cards, so each headword is accounted for by one of the two
    // reasons.
    QCOMPARE(ours.report.skipped[size_t(mkdict::SkipReason::NoVolume)], qint64(18249));
    QCOMPARE(ours.report.skipped[size_t(mkdict::SkipReason::TooLong)], qint64(10));

    QTemporaryDir dir;
    QString error;
    const QString xml = dir.filePath(QStringLiteral("czech.xml"));
    // Writes the whole dictionary as XML of articles, with a <key> before the definitions it
    // belongs to.
    QVERIFY2(readers::run(QStringLiteral("%1/stardict-bin2text").arg(QLatin1StringView(sources::kStarDictTools)),
                          {ifo, xml}, error),
             qPrintable(error));
    QFile f(xml);
    QVERIFY(f.open(QIODevice::ReadOnly));
    QXmlStreamReader r(&f);
    QStringList theirs;
    QString key;
    while (!r.atEnd()) {
        r.readNext();
        if (r.isStartElement() && r.name() == u"key") {
            // Kept for the definitions that follow, until the next <key>.
            key = r.readElementText().trimmed();
        } else if (r.isStartElement() && r.name() == u"definition") {
            // The definition is markup stored as text: the first parser undoes the outer escaping,
            // and a second one reads the Pango markup inside. The <r> around it gives that parser
            // the single root element XML asks for.
            QXmlStreamReader markup(QStringLiteral("<r>") + r.readElementText() + QStringLiteral("</r>"));
            QString text;
            while (!markup.atEnd())
                if (markup.readNext() == QXmlStreamReader::Characters)
                    text += markup.text();
            QVERIFY2(!markup.hasError(), qPrintable(key + QStringLiteral(": ") + markup.errorString()));
            // The same tidying mkdict applies to its own entries, so that differences in spacing
            // alone do not count.
            theirs << key + u'|' + mkdict::tidyText(text);
        }
    }
    QVERIFY2(!r.hasError(), qPrintable(r.errorString()));
    // Sizes first, which keeps the index below within both lists; then pair by pair, so a failure
    // shows the one entry that differs.
    QCOMPARE(theirs.size(), ours.offered.size());
    for (qsizetype i = 0; i < theirs.size(); ++i)
        QCOMPARE(ours.offered[i], theirs[i]);

    // `observe` called the reader directly and could finish. The normal way in must refuse the
    // same dictionary, as not one headword got a volume.
    try {
        mkdict::readSource(ifo);
        QFAIL("a dictionary of which nothing is placed was read");
    } catch (const mkdict::InputError& e) {
        QVERIFY2(e.reason().contains(u8("файл словаря не записан")), e.what());
    }
}

// freedict-eng-rus (.index and .dict.dz) as read by mkdict and as dictunformat writes it out from
// the .dict that dictunzip inflates.
void MkdictSourcesTest::realDictdAgreesWithItsTools() {
    const QString index = QStringLiteral("/usr/share/dictd/freedict-eng-rus.index");
    QVERIFY2(QFileInfo::exists(index), "dict-freedict-eng-rus is not installed");
    // Collects what the reader offers, before any headword is refused for its Latin letters.
    const Observed ours = observe(index, mkdict::readDictd);
    QCOMPARE(ours.report.cards, qint64(1693));
    QCOMPARE(ours.report.skipped[size_t(mkdict::SkipReason::ServiceEntry)], qint64(6));

    QString error;
    // chopped(6) takes ".index" off the path, and -c makes dictunzip write to its output, so
    // nothing is written beside the installed files.
    const std::optional<QByteArray> dict =
        readers::run(QStringLiteral("dictunzip"), {QStringLiteral("-c"), index.chopped(6) + ".dict.dz"}, error);
    QVERIFY2(dict, qPrintable(error));
    QProcess p;
    // dictunformat is given the index as an argument and the inflated .dict on its input.
    p.start(QStringLiteral("dictunformat"), {QStringLiteral("--headword-separator"), QStringLiteral("%%%"), index});
    p.write(*dict);
    // Ends the tool's input; without it dictunformat would wait for more and the wait below would
    // run out.
    p.closeWriteChannel();
    QVERIFY(p.waitForFinished(60000) && p.exitCode() == 0);
    QStringList theirs;
    for (const QString& block : QString::fromUtf8(p.readAllStandardOutput()).split(QStringLiteral("_____\n\n"))) {
        // A block is a line of headwords followed by the article. A block without a line end holds
        // no article and is passed over, and so are the service entries, which mkdict does not
        // offer either.
        const qsizetype eol = block.indexOf(u'\n');
        if (eol < 0 || block.startsWith(QStringLiteral("00database")))
            continue;
        const QString text = mkdict::tidyText(QStringView(block).sliced(eol + 1));
        // Several headwords of one article become several lines with the same text, as mkdict
        // offers them.
        for (const QString& headword : block.first(eol).split(QStringLiteral("%%%")))
            theirs << headword + u'|' + text;
    }
    // The two lists need not run in the same order, so they are compared sorted; entries that
    // occur twice still have to occur twice in both.
    QCOMPARE(sorted(theirs), sorted(ours.offered));
}

// The summary on stdout names the source, the counts (volumes by their letters, skipped headwords
// apart from what was dropped from entries) and every skip with its place; the progress line goes
// to a terminal and nowhere else.
void MkdictSourcesTest::summaryAndProgress() {
    QTemporaryDir dir;
    QString source = dsl("apple\nяблоко\n\tплод [s]я.wav[/s]\nко(т\n\tx\n") + QString(51, u'ж') + u8("\n\tдлинный\n");
    // Enough cards for the progress line to be seen at 1024. «слово0» to «слово2999» all go to С
    // (са–см), by their second letter л.
    for (int i = 0; i < 3000; ++i)
        source += u8("слово%1\n\tстатья\n").arg(i);
    QVERIFY(sources::writeFile(dir.filePath(QStringLiteral("src.dsl")), sources::utf16le(source)));

    const Run piped = runMkdict({QStringLiteral("src.dsl"), QStringLiteral("db1.mdb")}, dir.path());
    QCOMPARE(piped.exitCode, 0);
    QCOMPARE(piped.err, QString());
    // The whole text is compared, so a change in any wording, count or order of the summary shows
    // here. 3003 cards are the 3 above and the 3000; 3001 headwords are written and 3 skipped.
    QCOMPARE(piped.out, u8("Источник: src.dsl (DSL)\n"
                           "Карточек: 3003\n"
                           "Заголовков записано: 3001\n"
                           "По томам:\n"
                           "  А 0, Б 0, В 0, Г 0, Д 0, Е 0, Ё 0, Ж 0, З 0, И 0, Й 0\n"
                           "  К 0, Л 0, М 0, Н 0, О 0, П (па–пн) 0, П (по) 0, П (пп–пя) 0, Р 0, С (са–см) 3000, "
                           "С (сн–ся) 0\n"
                           "  Т 0, У 0, Ф 0, Х 0, Ц 0, Ч 0, Ш 0, Щ 0, Э 0, Ю 0, Я 1\n"
                           "Пропущено заголовков: 3\n"
                           "  заголовок не относится ни к одному тому (тома — русские буквы): 1\n"
                           "    src.dsl:5: «apple»\n"
                           "  заголовок длиннее 50 знаков (поле ogl): сократите его в источнике: 1\n"
                           "    src.dsl:10: «") +
                            QString(51, u'ж') +
                            u8("» (длина 51)\n"
                               "  заголовок не разобрать (скобки или больше 8 необязательных частей): 1\n"
                               "    src.dsl:8: «ко(т — «(» не закрыта»\n"
                               "Отброшено из статей: 1\n"
                               "  звук или картинка (в статье остаётся только текст): 1\n"
                               "    src.dsl:7: «я.wav»\n"
                               "Записан файл: db1.mdb\n"));

    // A pseudo-terminal: mkdict gets the slave end as its stderr and takes it for a real terminal,
    // and the test reads what was shown from the master end.
    int master = -1, slave = -1;
    QVERIFY(openpty(&master, &slave, nullptr, nullptr, nullptr) == 0);
    QProcess p;
    p.setWorkingDirectory(dir.path());
    // Runs in the child after QProcess has set up its pipes and before mkdict starts, so it
    // replaces the stderr pipe; stdout stays a pipe and is read as usual.
    p.setChildProcessModifier([slave] { dup2(slave, STDERR_FILENO); });
    p.start(QStringLiteral(MKDICT_PATH), {QStringLiteral("src.dsl"), QStringLiteral("db2.mdb")});
    // The terminal is read only after mkdict has ended, so all it shows has to fit into the
    // pseudo-terminal's own buffer. A much longer run would block on writing, and this wait would
    // fail.
    QVERIFY(p.waitForFinished(60000));
    ::close(slave);
    QCOMPARE(p.exitCode(), 0);
    QByteArray terminal;
    // Without this the last read could wait for output that will not come. Now it returns an error
    // once the terminal is empty, and the loop ends on that.
    fcntl(master, F_SETFL, O_NONBLOCK);
    char buf[4096];
    for (ssize_t n; (n = ::read(master, buf, sizeof buf)) > 0;)
        terminal.append(buf, n);
    ::close(master);
    const QString shown = QString::fromUtf8(terminal);
    // The \r takes the cursor back to the start, so each new state is written over the one before.
    QVERIFY2(shown.contains(u8("\rПрочитано карточек: 1024")), qPrintable(shown));
    // A run this short gives no estimate of the time left: it would mean nothing yet.
    QVERIFY2(!shown.contains(u8("осталось")), qPrintable(shown));
    QVERIFY2(shown.contains(u8("\rПрочитано карточек: 3003; записывается файл словаря…")), qPrintable(shown));
    // Back to the start of the line and erase to its end: the last progress text must be gone
    // before the summary is shown on the same terminal.
    QVERIFY2(shown.endsWith(QStringLiteral("\r\033[K")), qPrintable(shown));
    // Apart from the name of the file written, stdout is the same with and without a terminal on
    // stderr.
    QCOMPARE(QString::fromUtf8(p.readAllStandardOutput()), QString(piped.out).replace(u8("db1.mdb"), u8("db2.mdb")));
}

// Gives a main() with a QCoreApplication, so the tests run without a display. The .moc below is
// needed because a class with Q_OBJECT is defined in this .cpp and not in a header.
QTEST_GUILESS_MAIN(MkdictSourcesTest)
#include "test_mkdict_sources.moc"
