// The table-built headword key against ICU's Russian collation, which it stands in for.

#include "lookup/store/Collation.h"

#include <QRandomGenerator>
#include <QTest>

using namespace lookup::detail;

namespace {

int sign(int v) { return (v > 0) - (v < 0); }

// Every character the table-built key covers, with the confusable ones more often.
const QString kAlphabet = QString::fromUtf8("абвгдеёжзийклмнопрстуфхцчшщъыьэюяАБВГДЕЁЖЗИЙКЛМНОПРСТУФХЦЧШЩЪЫЬЭЮЯ- ")
                          + QString::fromUtf8("еЕёЁиййь--  ");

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
        QTest::newRow("е before ё") << "еж" << "ёж";
        QTest::newRow("ё before a longer е word") << "ёж" << "ежа";
        QTest::newRow("ё decides last") << "её" << "ёе";
        QTest::newRow("й is its own letter") << "и" << "й";
        QTest::newRow("ь before э") << "ь" << "э";
        QTest::newRow("hyphen skipped") << "кое-где" << "коего";
        QTest::newRow("space skipped") << "а то" << "атом";
        QTest::newRow("case ignored") << "Абажур" << "абажур";
        QTest::newRow("prefix first") << "аб" << "аба";
        QTest::newRow("empty first") << "" << "-";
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
            const QString b = i % 2 ? randomWord(r, kAlphabet, 6) : a.left(int(r.bounded(a.size() + 1))) + randomWord(r, kAlphabet, 3);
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
