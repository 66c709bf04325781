// The headword order computed without ICU against ICU's Russian collation, which it stands in for, and the
// prefix index against a plain scan.

#include "lookup/store/Collation.h"
#include "lookup/store/PrefixIndex.h"

#include <QRandomGenerator>
#include <QTest>

using namespace lookup::detail;

namespace {

int sign(int v) {
    return (v > 0) - (v < 0);
}

// Every character the order without ICU covers, with the confusable ones more often.
const QString kAlphabet = QString::fromUtf8("абвгдеёжзийклмнопрстуфхцчшщъыьэюяАБВГДЕЁЖЗИЙКЛМНОПРСТУФХЦЧШЩЪЫЬЭЮЯ- ") +
                          QString::fromUtf8("еЕёЁиййь--  ");

QString randomWord(QRandomGenerator& r, const QString& from, int maxLength) {
    QString s;
    const int n = int(r.bounded(maxLength + 1));
    for (int i = 0; i < n; ++i)
        s.append(from[int(r.bounded(from.size()))]);
    return s;
}

} // namespace

class CollationTest : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void simpleKeyOrdersAsIcu_data() {
        QTest::addColumn<QString>("a");
        QTest::addColumn<QString>("b");
        QTest::newRow("е before ё") << "еж"
                                    << "ёж";
        QTest::newRow("ё before a longer е word") << "ёж"
                                                  << "ежа";
        QTest::newRow("ё decides last") << "её"
                                        << "ёе";
        QTest::newRow("й is its own letter") << "и"
                                             << "й";
        QTest::newRow("ь before э") << "ь"
                                    << "э";
        QTest::newRow("hyphen skipped") << "кое-где"
                                        << "коего";
        QTest::newRow("space skipped") << "а то"
                                       << "атом";
        QTest::newRow("case ignored") << "Абажур"
                                      << "абажур";
        QTest::newRow("prefix first") << "аб"
                                      << "аба";
        QTest::newRow("empty first") << ""
                                     << "-";
    }
    void simpleKeyOrdersAsIcu() {
        QFETCH(QString, a);
        QFETCH(QString, b);
        QVERIFY(hasSimpleKey(a) && hasSimpleKey(b));
        QCOMPARE(sign(compareWithSimpleKey(a, b)), sign(compareWithCollator(a, b)));
        QCOMPARE(sign(compareWithSimpleKey(b, a)), sign(compareWithCollator(b, a)));
    }

    void simpleKeyOrdersAsIcuOnRandomWords() {
        QRandomGenerator r(1251);
        for (int i = 0; i < 50000; ++i) {
            const QString a = randomWord(r, kAlphabet, 6);
            // Half the pairs share a start, so that the later letters and ё decide.
            const QString b = i % 2 ? randomWord(r, kAlphabet, 6)
                                    : a.left(int(r.bounded(a.size() + 1))) + randomWord(r, kAlphabet, 3);
            const int icu = sign(compareWithCollator(a, b));
            const int own = sign(compareWithSimpleKey(a, b));
            if (icu != own)
                QFAIL(qPrintable(QString("«%1» vs «%2»: ICU %3, table %4").arg(a, b).arg(icu).arg(own)));
        }
    }

    void otherCharactersTakeIcu_data() {
        QTest::addColumn<QString>("headword");
        QTest::addColumn<bool>("simple");
        QTest::newRow("Russian word") << "Абажур" << true;
        QTest::newRow("hyphen and space") << "по-моему да" << true;
        QTest::newRow("Latin letter") << "IT-отдел" << false;
        QTest::newRow("digit") << "2-й" << false;
        QTest::newRow("apostrophe") << "д'Артаньян" << false;
        QTest::newRow("Ukrainian і") << "і" << false;
        QTest::newRow("combining accent") << QString::fromUtf8("за\u0301мок") << false;
    }
    void otherCharactersTakeIcu() {
        QFETCH(QString, headword);
        QFETCH(bool, simple);
        QCOMPARE(hasSimpleKey(headword), simple);
    }

    // Lists with long shared starts, so that the packed starts of the keys tie and the rest decides.
    void orderAgreesWithSortingByIcu_data() {
        QTest::addColumn<QString>("alphabet");
        QTest::newRow("Russian letters, hyphens, spaces") << kAlphabet;
        QTest::newRow("with Latin letters and digits: ICU keys") << kAlphabet + QString::fromUtf8("abcXYZ019'ß");
    }
    void orderAgreesWithSortingByIcu() {
        QFETCH(QString, alphabet);
        QRandomGenerator r(866);
        for (int list = 0; list < 20; ++list) {
            std::vector<QString> words;
            const QString stem = randomWord(r, alphabet, 24);
            for (int i = 0; i < 300; ++i)
                words.push_back(i % 3 ? stem.left(int(r.bounded(stem.size() + 1))) + randomWord(r, alphabet, 8)
                                      : randomWord(r, alphabet, 12));
            std::vector<int> reference(words.size());
            for (std::size_t i = 0; i < words.size(); ++i)
                reference[i] = int(i);
            std::stable_sort(reference.begin(), reference.end(), [&](int a, int b) {
                const int c = compareWithCollator(words[std::size_t(a)], words[std::size_t(b)]);
                return c != 0 ? c < 0 : QStringView(words[std::size_t(a)]).compare(words[std::size_t(b)]) < 0;
            });
            QCOMPARE(dictionaryOrder(words), reference);
        }
    }

    void prefixIndexAgreesWithAScan() {
        const QString alphabet = kAlphabet + QString::fromUtf8("aßSσςΣ%_*?[");
        QRandomGenerator r(1252);
        for (int list = 0; list < 20; ++list) {
            std::vector<QString> words;
            const QString& letters = list % 2 ? kAlphabet : alphabet;
            const QString stem = randomWord(r, letters, 14);
            for (int i = 0; i < 200; ++i)
                words.push_back(i % 2 ? stem.left(int(r.bounded(stem.size() + 1))) + randomWord(r, letters, 5)
                                      : randomWord(r, letters, 12));
            std::vector<QString> ordered;
            for (const int i : dictionaryOrder(words))
                ordered.push_back(words[std::size_t(i)]);
            Headwords all;
            for (const QString& w : ordered)
                all.append(w);
            PrefixIndex index;
            index.build(all);
            for (int probe = 0; probe < 200; ++probe) {
                const QString& from = ordered[std::size_t(r.bounded(int(ordered.size())))];
                const QString text =
                    probe % 4 ? from.left(int(r.bounded(from.size() + 1))).toUpper() : randomWord(r, alphabet, 3);
                const std::u16string folded = foldCase(text);
                int expected = -1;
                for (std::size_t i = 0; i < ordered.size() && expected < 0; ++i)
                    if (std::u16string_view(foldCase(ordered[i])).starts_with(folded))
                        expected = int(i);
                QVERIFY2(index.first(text) == expected, qPrintable("«" + text + "»"));
            }
        }
    }

    void orderIsTotalAndStable() {
        // Equal under the collation: code units decide, then the place in the file.
        const std::vector<QString> words{"ёж", "Ёж", "ёж", "еж", "Еж"};
        QCOMPARE(dictionaryOrder(words), (std::vector<int>{4, 3, 1, 0, 2}));
        const std::vector<QString> mixed{"b", "а", "A", "1"};
        QCOMPARE(dictionaryOrder(mixed), (std::vector<int>{3, 1, 2, 0})); // digits, Cyrillic, Latin
    }
};

QTEST_GUILESS_MAIN(CollationTest)
#include "test_collation.moc"
