// The forgiving look-up: what becomes current and what is offered for a typed text, on a small
// dictionary with ё words, inflected forms and near misses; the system's Hunspell dictionary.

#include "Fixture.h"
#include "JetFormat.h"
#include "Offers.h"
#include "Search.h"
#include "Table.h"

#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>

using lookup::SearchOutcome;

namespace {

// The volumes hold 35 distinct headwords, the count initTestCase checks, so a word added or
// removed here changes that number too. Several volumes are listed out of letter order on purpose
// of no row: the expected current headwords follow the letters, as with ежевика before ель and ком
// before кот. The ten short words of volume b are near misses for баз.
std::vector<jet::Table> offerTables() {
    const auto v = fixture::wordVolume;
    return {v("a", {"абажур", "абрикос", "абрис"}),
            v("b", {"бак", "бал", "бар", "бас", "бах", "бай", "бам", "бан", "бат", "бег"}),
            v("d", {"домовой", "дом", "дома"}),
            v("e", {"ель", "ежевика"}),
            v("yo", {"ёлка", "ёжик", "ёж"}),
            v("k", {"кот", "ком"}),
            v("l", {"лампа", "лёд"}),
            v("m", {"Москва", "молоко"}),
            v("o", {"окунь", "окно"}),
            v("p", {"писатель", "писать"}),
            v("s", {"сено", "сёмга", "северо-запад", "север"})};
}

// Headwords written otherwise than the letters the box types: stressed homographs, Latin letters,
// digits and signs, characters Windows-1251 lacks.
std::vector<jet::Table> writtenOtherwiseTables() {
    // Thirteen rows go in and ten headwords are expected in the index: за́мок and зверь each
    // appear twice and count once, and λόγος is left out.
    const auto v = fixture::wordVolume;
    return {v("a", {"а\u0301тлас", "атла\u0301с", "\u03B1-частица", "\u03BB\u03CC\u03B3\u03BF\u03C2", "DVD",
                    "caf\u00E9", "3D-принтер"}),
            v("z", {"за\u0301мок", "зверь", "за\u0301мок", "замо\u0301к", "зверь"}), v("t", {"трёхэта\u0301жный"})};
}

// Gives the outcome as the text used in the data rows, so a failed comparison prints a readable
// word instead of a number. A new enumerator needs a case here, or it comes out as the question
// mark below.
const char* outcomeName(SearchOutcome outcome) {
    switch (outcome) {
    case SearchOutcome::Empty:
        return "empty";
    case SearchOutcome::Found:
        return "found";
    case SearchOutcome::FoundWithYo:
        return "found with ё";
    case SearchOutcome::Miss:
        return "miss";
    case SearchOutcome::Undecided:
        return "undecided";
    }
    return "?";
}

} // namespace

// Qt Test runs the private slots in order, initTestCase first, and calls a slot once for each row
// of its _data partner. The finders built at the start are shared by the later slots, while each
// row opens its own table, so the position reached by one row cannot leak into the next.
class OffersTest : public QObject {
    Q_OBJECT

    QTemporaryDir dir_;
    QString path_;
    // withForms_ and withoutForms_ index the same file, so a difference between their offers comes
    // from the dictionary forms alone. writtenOtherwise_ has its own file, which keeps its odd
    // headwords out of the offers expected elsewhere.
    std::unique_ptr<lookup::OfferFinder> withForms_, withoutForms_, writtenOtherwise_;

private Q_SLOTS:
    // The order matters: the database must be written before Build reads it. A failed check here
    // makes Qt Test skip the remaining test functions, so none of them has to test the finder
    // pointers for null.
    void initTestCase() {
        QVERIFY(dir_.isValid());
        path_ = dir_.filePath("db1.mdb");
        fixture::write(path_, offerTables());
        // Stays false throughout, so the builds below run to their end.
        const std::atomic<bool> cancel{false};
        withForms_ = lookup::OfferFinder::Build(path_, lookup::Morphology::SystemDictionary(), cancel);
        QVERIFY2(withForms_->HasMorphology(), "hunspell-ru is not installed");
        // The affix file does not exist in the temporary folder. Build is still expected to return
        // a finder, one that offers without dictionary forms.
        withoutForms_ = lookup::OfferFinder::Build(path_, dir_.filePath("missing.aff"), cancel);
        QVERIFY(!withoutForms_->HasMorphology());
        QCOMPARE(withForms_->Index().size(), std::size_t(35));
        const QString otherPath = dir_.filePath("other.mdb");
        fixture::write(otherPath, writtenOtherwiseTables());
        writtenOtherwise_ = lookup::OfferFinder::Build(otherPath, lookup::Morphology::SystemDictionary(), cancel);
    }

    // Typed into a fresh data set on volume "a": the volume, the current headword, the outcome and
    // the offers, with the system's Hunspell dictionary and without one.
    void typedText_data() {
        QTest::addColumn<QString>("typed");
        QTest::addColumn<QString>("volume");
        QTest::addColumn<QString>("current");
        QTest::addColumn<QString>("outcome");
        QTest::addColumn<QStringList>("offers");
        // The expectation for the finder without Hunspell. It differs from the column before it
        // just where a headword is reached through its dictionary form, as for домами and окнами.
        QTest::addColumn<QStringList>("offersWithoutForms");
        QTest::newRow("еж begins ежевика, and ёж of the volume of Ё is offered, whole headwords first")
            << "еж"
            << "e"
            << "ежевика"
            << "found" << QStringList{"ёж", "ёжик"} << QStringList{"ёж", "ёжик"};
        // ель is one replacement away (к to ь). On this miss, as on the others below, the current
        // headword is the first of the open volume by its letters, here ежевика.
        QTest::newRow("елк: a miss, ёлка first, then a headword one edit away")
            << "елк"
            << "e"
            << "ежевика"
            << "miss" << QStringList{"ёлка", "ель"} << QStringList{"ёлка", "ель"};
        QTest::newRow("е alone offers no ё variant") << "е"
                                                     << "e"
                                                     << "ежевика"
                                                     << "found" << QStringList{} << QStringList{};
        QTest::newRow("семг goes to сёмга inside its volume, nothing offered")
            << "семг"
            << "s"
            << "сёмга"
            << "found with ё" << QStringList{} << QStringList{};
        QTest::newRow("семга in capitals likewise") << "СЕМГА"
                                                    << "s"
                                                    << "сёмга"
                                                    << "found with ё" << QStringList{} << QStringList{};
        // дом is three deletions away, too far for the edit search, so it comes from Hunspell
        // alone and is missing from the last list. дома needs two deletions (м and и) and is in
        // both lists.
        QTest::newRow("домами: its dictionary form, then a headword two edits away")
            << "домами"
            << "d"
            << "дом"
            << "miss" << QStringList{"дом", "дома"} << QStringList{"дома"};
        // From окнами to окно takes three edits: а replaced by о, then м and и deleted. Without
        // Hunspell nothing is left to offer.
        QTest::newRow("окнами: окно") << "окнами"
                                      << "o"
                                      << "окно"
                                      << "miss" << QStringList{"окно"} << QStringList{};
        // Two edits reach писать: л replaced by т, and ь added. писатель would need three
        // insertions and is not offered, although it is the current headword.
        QTest::newRow("писал: писать (its form and two edits away, offered once)")
            << "писал"
            << "p"
            << "писатель"
            << "miss" << QStringList{"писать"} << QStringList{"писать"};
        QTest::newRow("абрекос: абрикос, one letter replaced")
            << "абрекос"
            << "a"
            << "абажур"
            << "miss" << QStringList{"абрикос"} << QStringList{"абрикос"};
        QTest::newRow("a pasted text with spaces before and a line break after is found")
            << " молоко\n"
            << "m"
            << "молоко"
            << "found" << QStringList{} << QStringList{};
        QTest::newRow("кор: the keyboard neighbour's letter (т beside р) before another letter")
            << "кор"
            << "k"
            << "ком"
            << "miss" << QStringList{"кот", "ком"} << QStringList{"кот", "ком"};
        // A swap of neighbouring letters counts as one edit, which brings кот. ком is two
        // replacements away and is not expected for so short a text.
        QTest::newRow("кто: two letters swapped") << "кто"
                                                  << "k"
                                                  << "ком"
                                                  << "miss" << QStringList{"кот"} << QStringList{"кот"};
        // The candidates are бай, бак, бал, бам, бан, бар, бас, бат and бах. х lies beside з on
        // the Russian keyboard, so бах moves to the front; the other eight follow by letter, and
        // the limit of eight cuts off the last, бат. бег is two replacements away and does not
        // compete.
        QTest::newRow("баз: nine headwords one edit away, eight offered, the neighbour х first, then in order")
            << "баз"
            << "b"
            << "бай"
            << "miss" << QStringList{"бах", "бай", "бак", "бал", "бам", "бан", "бар", "бас"}
            << QStringList{"бах", "бай", "бак", "бал", "бам", "бан", "бар", "бас"};
        QTest::newRow("a text far from every headword: a miss with nothing offered")
            << "абракадабра"
            << "a"
            << "абажур"
            << "miss" << QStringList{} << QStringList{};
        QTest::newRow("п alone waits for its second letter: no miss in the open volume")
            << "п"
            << "a"
            << "абажур"
            << "undecided" << QStringList{} << QStringList{};
        QTest::newRow("a Latin text: a miss, nothing offered") << "dom"
                                                               << "a"
                                                               << "абажур"
                                                               << "miss" << QStringList{} << QStringList{};
    }
    // Follows the path of typed text: the look-up moves the table, then the offers are asked for
    // with the outcome and the volume it ended on.
    void typedText() {
        QFETCH(QString, typed);
        QFETCH(QString, volume);
        QFETCH(QString, current);
        QFETCH(QString, outcome);
        QFETCH(QStringList, offers);
        QFETCH(QStringList, offersWithoutForms);
        lookup::TADOTable table;
        table.SetDatabaseFile(path_);
        // The starting volume is the same for each row, so a row that expects another volume shows
        // that the look-up switched it.
        table.SetTableName("a");
        table.Open();
        // Has to run before the checks below, since it changes the table's volume and current
        // record as well as returning the outcome.
        const SearchOutcome result = lookup::SearchTextChanged(typed, table);
        QCOMPARE(table.TableName(), volume);
        QCOMPARE(table.FieldText(table.RecNo(), 0), current);
        QCOMPARE(QString(outcomeName(result)), outcome);
        // The offers get the text as SearchText returns it, not the raw input, which in some rows
        // has capitals or surrounding white space.
        const QString text = lookup::SearchText(typed);
        // Found, FoundWithYo and Undecided all pass false here. That is how еж, which is found,
        // can still have its ё words offered, while п is not treated as a mistake.
        const bool miss = result == SearchOutcome::Miss;
        QCOMPARE(withForms_->Offers(text, miss, table.TableName()), offers);
        QCOMPARE(withoutForms_->Offers(text, miss, table.TableName()), offersWithoutForms);
    }

    // The index keeps each headword as written, once (homonyms apart in the file too), in the order of its letters
    // (stress marks not counted, a character the code page lacks after the Latin letters), and leaves out one that has
    // more characters the code page lacks than two edits could replace («λόγος»).
    void headwordsWrittenOtherwiseAreKept() {
        const lookup::HeadwordIndex& index = writtenOtherwise_->Index();
        QStringList headwords;
        for (std::size_t i = 0; i < index.size(); ++i)
            headwords << index.Headword(i);
        // Case does not count in the order: café stands before DVD, though a capital D has a lower
        // code than a small c. Words that differ in stress alone stand side by side. The extra
        // parentheses keep the commas of the braced list from splitting the macro's arguments.
        QCOMPARE(headwords, (QStringList{"3D-принтер", "caf\u00E9", "DVD", "\u03B1-частица", "а\u0301тлас",
                                         "атла\u0301с", "за\u0301мок", "замо\u0301к", "зверь", "трёхэта\u0301жный"}));
    }

    // On a miss: what is offered from those headwords, each shown as written.
    void headwordsWrittenOtherwise_data() {
        QTest::addColumn<QString>("typed");
        QTest::addColumn<QStringList>("offers");
        const QStringList castles{"за\u0301мок", "замо\u0301к"};
        QTest::newRow("замак: both stressed homographs, one letter replaced") << "замак" << castles;
        QTest::newRow("за́мак pasted with its stress mark: the same") << "за\u0301мак" << castles;
        QTest::newRow("замка: Hunspell's замок gives both homographs") << "замка" << castles;
        QTest::newRow("атлос: а́тлас and атла́с") << "атлос" << QStringList{"а\u0301тлас", "атла\u0301с"};
        QTest::newRow("трехэтаж: the ё variant of a stressed headword")
            << "трехэтаж" << QStringList{"трёхэта\u0301жный"};
        QTest::newRow("dvb: Latin letters") << "dvb" << QStringList{"DVD"};
        QTest::newRow("3d-притнер: a digit and a hyphen, two letters swapped")
            << "3d-притнер" << QStringList{"3D-принтер"};
        // The accented letter is a single character here, so é for e costs one edit.
        QTest::newRow("cafe: é, which the code page lacks, as a letter replaced") << "cafe" << QStringList{"caf\u00E9"};
        QTest::newRow("б-частица: α likewise") << "б-частица" << QStringList{"\u03B1-частица"};
        // All five letters of λόγος are lacking in the code page, against the two that edits could
        // replace, so the index does not hold it.
        QTest::newRow("логос: a headword without letters the box types is not offered") << "логос" << QStringList{};
    }
    void headwordsWrittenOtherwise() {
        QFETCH(QString, typed);
        QFETCH(QStringList, offers);
        // The typed text goes in directly, without SearchText, so Offers itself has to disregard
        // the stress mark in за́мак. Volume "a" is passed for each row, yet headwords of volumes z
        // and t are expected too: offers are not confined to the volume named.
        QCOMPARE(writtenOtherwise_->Offers(typed, true, "a"), offers);
    }

    // Debian's Russian dictionary, as the program loads it.
    void systemDictionaryGivesDictionaryForms_data() {
        QTest::addColumn<QString>("word");
        QTest::addColumn<QString>("form");
        QTest::newRow("a noun's instrumental plural") << "домами"
                                                      << "дом";
        QTest::newRow("a neuter noun") << "окнами"
                                       << "окно";
        QTest::newRow("a verb's past tense") << "писал"
                                             << "писать";
        QTest::newRow("in capitals") << "ДОМАМИ"
                                     << "дом";
    }
    void systemDictionaryGivesDictionaryForms() {
        QFETCH(QString, word);
        QFETCH(QString, form);
        const auto morphology = lookup::Morphology::Load(lookup::Morphology::SystemDictionary());
        QVERIFY(morphology);
        // Checks that the form is among the stems rather than the sole one, as Hunspell may give
        // several for a word. On failure the message lists what it gave.
        QVERIFY2(morphology->Stems(word).contains(form), qPrintable(morphology->Stems(word).join(u',')));
        // A misspelt word has no stems, so абрикос in the typed rows above is found by edits and
        // not by form.
        QCOMPARE(morphology->Stems(QStringLiteral("абрекос")), QStringList());
    }

    // The build on its own thread hands the finder over on the thread that made it.
    void buildOnItsOwnThread() {
        lookup::OfferFinderBuild build(path_, lookup::Morphology::SystemDictionary());
        // The signal is delivered on this thread, whose event loop runs in the wait below, so
        // connecting the spy after the build has been created is early enough.
        QSignalSpy ready(&build, &lookup::OfferFinderBuild::Ready);
        // Ten seconds is the upper limit; the wait ends as soon as the signal arrives.
        QVERIFY(ready.wait(10000));
        const auto finder = build.Take();
        QVERIFY(finder);
        QCOMPARE(finder->Index().size(), std::size_t(35));
        // Take hands over ownership, so a second call has nothing left and returns null.
        QVERIFY(!build.Take());
    }

    // A volume damaged after its first pages is left out whole: nothing read from it before the
    // damage stays in the index.
    void damagedVolumeLeftOutWhole() {
        QStringList words;
        // Enough words to spread the volume over several data pages, so that good pages precede
        // the damaged one.
        for (int i = 0; i < 1500; ++i)
            words << QStringLiteral("бор%1").arg(i);
        const QString path = dir_.filePath("damaged.mdb");
        fixture::write(path, {fixture::wordVolume("a", {"арбуз"}), fixture::wordVolume("b", words)});
        QByteArray file = fixture::readAll(path);
        namespace fmt = jet::format;
        const fmt::Layout& layout = fmt::kJet4;
        // Entry 2 has to be the definition page of volume b. Data pages carry the number of their
        // table's definition page, which is how the loop below tells its pages from those of other
        // tables.
        const quint32 definition = fixture::tableDefinitionPages(file)[2];
        qsizetype last = -1;
        // Steps through whole pages and overwrites the result at each match, so it ends on the
        // volume's last data page in file order.
        for (qsizetype at = 0; at + layout.pageSize <= file.size(); at += layout.pageSize)
            if (file[at] == char(fmt::kDataPage) && fixture::u32(file, at + layout.dataOwnerAt) == definition)
                last = at;
        // Both sides are byte offsets. If the two were equal, the damage would sit on the first
        // data page and the test would not show that rows read earlier are dropped.
        QVERIFY(last > fixture::firstDataPage(file, definition) * layout.pageSize);
        fixture::put16(file, last + layout.dataRowCountAt, 0xFFFF); // a row table larger than its page
        fixture::writeAll(path, file);
        lookup::TADOTable table;
        table.SetDatabaseFile(path);
        table.SetTableName("b");
        // First confirms that the damage is noticed when the volume is opened directly, and
        // reported as FileDamaged. Otherwise the index check below could pass or fail for another
        // reason.
        try {
            table.Open();
            QFAIL("the damaged volume opened");
        } catch (const lookup::StoreError& e) {
            QCOMPARE(e.kind(), lookup::StoreErrorKind::FileDamaged);
        }
        const std::atomic<bool> cancel{false};
        const auto finder = lookup::OfferFinder::Build(path, QString(), cancel);
        // Exactly one headword, from the intact volume a. Any бор word kept from the pages before
        // the damage would raise the count.
        QCOMPARE(finder->Index().size(), std::size_t(1));
        QCOMPARE(finder->Index().Headword(0), QStringLiteral("арбуз"));
    }

    // A file that is not there gives an empty index, not an error.
    void missingFileGivesNoOffers() {
        const std::atomic<bool> cancel{false};
        const auto finder = lookup::OfferFinder::Build(dir_.filePath("none.mdb"), dir_.filePath("none.aff"), cancel);
        // Build returns a usable finder even when both files are absent, so a caller can ask it
        // for offers and simply gets an empty list.
        QVERIFY(finder->Index().empty());
        QCOMPARE(finder->Offers("абрекос", true, "a"), QStringList());
    }
};

// Supplies a main with a QCoreApplication: the event loop needed by the signal wait is there, and
// no display is required.
QTEST_GUILESS_MAIN(OffersTest)
#include "test_offers.moc"
