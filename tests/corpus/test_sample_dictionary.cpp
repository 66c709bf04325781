// The sample dictionary that ships with the program (resources/sample.tsv).

#include "Generator.h"
#include "Tsv.h"
#include "VolumeName.h"

#include <QFile>
#include <QRegularExpression>
#include <QSet>
#include <QTest>

#include <algorithm>

using corpus::Row;

class SampleDictionaryTest : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void initTestCase();
    void fileIsPlainUtf8Lines();
    void headwordsAreUniqueAndPlaceable();
    void everyVolumeHasRows_data();
    void everyVolumeHasRows();
    void showsWhatTheViewerNeeds();

private:
    QByteArray text_;
    std::vector<Row> rows_;
};

void SampleDictionaryTest::initTestCase() {
    QFile file(SAMPLE_TSV);
    QVERIFY2(file.open(QIODevice::ReadOnly), qPrintable(file.errorString()));
    text_ = file.readAll();
    try {
        rows_ = corpus::parseTsv(text_); // every line well formed and placeable, or it throws
    } catch (const corpus::TsvError& e) {
        QFAIL(e.what());
    }
}

void SampleDictionaryTest::fileIsPlainUtf8Lines() {
    QVERIFY2(!text_.startsWith("\xEF\xBB\xBF"), "byte order mark");
    QVERIFY(text_.endsWith('\n'));
    QVERIFY(!text_.contains('\r'));
    QVERIFY2(rows_.size() >= 150 && rows_.size() <= 300, qPrintable(QString::number(rows_.size())));
}

void SampleDictionaryTest::headwordsAreUniqueAndPlaceable() {
    QSet<QString> folded;
    for (const Row& row : rows_) {
        QVERIFY2(corpus::volumeForHeadword(row.headword), qPrintable(row.headword));
        QVERIFY2(!folded.contains(row.headword.toCaseFolded()), qPrintable(row.headword));
        folded.insert(row.headword.toCaseFolded());
        QVERIFY2(row.entry.trimmed().size() >= 20, qPrintable(row.headword));
        QVERIFY2(row.entry == row.entry.trimmed(), qPrintable(row.headword));
    }
}

void SampleDictionaryTest::everyVolumeHasRows_data() {
    QTest::addColumn<QString>("volume");
    QTest::addColumn<int>("atLeast");
    for (std::string_view v : lookup::kVolumeNames) {
        const QString name = lookup::VolumeTableName(v);
        const bool split = name == "p" || name == "p1" || name == "p2" || name == "s" || name == "s1";
        QTest::newRow(v.data()) << name << (split ? 4 : 1);
    }
}

void SampleDictionaryTest::everyVolumeHasRows() {
    QFETCH(QString, volume);
    QFETCH(int, atLeast);
    const auto counts = corpus::rowsPerVolume(rows_);
    const int count = counts[lookup::VolumeIndex(volume.toStdString())];
    QVERIFY2(count >= atLeast, qPrintable(QString::number(count)));
}

// Numbered senses on their own lines, entries long enough to scroll, headwords sharing a prefix,
// capitalised and hyphenated headwords.
void SampleDictionaryTest::showsWhatTheViewerNeeds() {
    const QRegularExpression numberedSenses(QStringLiteral("\n1\\. .*\n2\\. "),
                                            QRegularExpression::DotMatchesEverythingOption);
    int numbered = 0, longer = 0, capitalised = 0, hyphenated = 0, ab = 0;
    for (const Row& row : rows_) {
        numbered += numberedSenses.match(row.entry).hasMatch();
        longer += row.entry.size() >= 700;
        capitalised += row.headword.front().isUpper();
        hyphenated += row.headword.contains(u'-');
        ab += row.headword.startsWith(u"аб");
    }
    QVERIFY2(numbered >= 5, qPrintable(QString::number(numbered)));
    QVERIFY2(longer >= 3, qPrintable(QString::number(longer)));
    QVERIFY(capitalised >= 2);
    QVERIFY(hyphenated >= 1);
    QVERIFY(ab >= 3);
}

QTEST_GUILESS_MAIN(SampleDictionaryTest)
#include "test_sample_dictionary.moc"
