// The fuzz targets' corpora and the inputs that once broke the store, read by the normal test suite:
// every file gives rows or store errors, never a crash or another exception. The good seeds and the
// files an earlier store read wrong or refused must read whole; the hand-damaged seeds must be
// reported as damaged. The structure-aware target's
// inputs (corpus-pages) are laid over the small good file the same way the target does it.

#include "Seeds.h"
#include "Session.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QTest>

#include <exception>

namespace {

enum class Expect { Rows, Damage, Either };

} // namespace

Q_DECLARE_METATYPE(Expect)

class FuzzRegressionsTest : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void fileGivesRowsOrErrors_data() {
        QTest::addColumn<QString>("path");
        QTest::addColumn<Expect>("expect");
        QTest::addColumn<int>("volumes"); // volumes in a good file
        const QDir root(QStringLiteral(FUZZ_FIXTURES));
        const auto good = [](const QString& name) -> int {
            if (name == u"moved-row-flagged-target.mdb" || name == u"row-counts-off.mdb" ||
                name == u"nul-inside-text.mdb" || name == u"access97-cp1251.mdb" || name == u"access2007-header.mdb")
                return 3;
            if (name == u"three-volumes.mdb" || name == u"row-count-huge.mdb" || // a row count is not trusted
                name == u"access-layouts.mdb" || name == u"jet3-dictionary.mdb" || name == u"ace-dictionary.mdb")
                return 3;
            if (name == u"inline-memos.mdb" || name == u"single-lval-memo.mdb" || name == u"chained-memo.mdb" ||
                name == u"empty-volume.mdb")
                return 1;
            return 0;
        };
        int files = 0;
        for (const QString& folder : {QStringLiteral("corpus"), QStringLiteral("regressions")}) {
            const QDir dir(root.filePath(folder));
            for (const QString& name : dir.entryList(QDir::Files, QDir::Name)) {
                const int volumes = good(name);
                const Expect expect = volumes                    ? Expect::Rows
                                      : folder == u"regressions" ? Expect::Either
                                                                 : Expect::Damage;
                QTest::newRow(qPrintable(folder + u'/' + name)) << dir.filePath(name) << expect << volumes;
                ++files;
            }
        }
        QVERIFY2(files >= 10, "the fuzz corpus is missing");
    }

    void fileGivesRowsOrErrors() {
        QFETCH(QString, path);
        QFETCH(Expect, expect);
        QFETCH(int, volumes);
        session::Outcome out;
        try {
            out = session::readWholeFile(path);
        } catch (const std::exception& e) {
            QFAIL(qPrintable(QStringLiteral("not a store error: ") + QString::fromUtf8(e.what())));
        }
        const int damage = out.errors - out.missingVolumes;
        if (expect == Expect::Rows) {
            QVERIFY2(damage == 0, qPrintable(out.firstError.value_or(QString())));
            QCOMPARE(out.volumesOpened, volumes);
        } else if (expect == Expect::Damage) {
            QVERIFY2(damage > 0, "a damaged file read as if whole");
            QVERIFY(out.firstError && !out.firstError->isEmpty());
        }
    }

    void overlaidInputGivesRowsOrErrors_data() {
        QTest::addColumn<QString>("path");
        const QDir dir(QStringLiteral(FUZZ_FIXTURES "/corpus-pages"));
        for (const QString& name : dir.entryList(QDir::Files, QDir::Name))
            QTest::newRow(qPrintable(QStringLiteral("corpus-pages/") + name)) << dir.filePath(name);
        QVERIFY2(dir.entryList(QDir::Files).size() >= 30, "the page corpus is missing");
    }

    void overlaidInputGivesRowsOrErrors() {
        QFETCH(QString, path);
        QFile in(path);
        QVERIFY(in.open(QIODevice::ReadOnly));
        if (base_.isEmpty())
            base_ = seeds::smallDictionary(dir_.filePath(QStringLiteral("work.mdb")));
        const QString file = dir_.filePath(QStringLiteral("db1.mdb"));
        QFile out(file);
        const QByteArray bytes = seeds::overlay(base_, in.readAll());
        QVERIFY(out.open(QIODevice::WriteOnly | QIODevice::Truncate) && out.write(bytes) == bytes.size());
        out.close();
        try {
            session::readWholeFile(file);
        } catch (const std::exception& e) {
            QFAIL(qPrintable(QStringLiteral("not a store error: ") + QString::fromUtf8(e.what())));
        }
    }

private:
    QTemporaryDir dir_;
    QByteArray base_;
};

QTEST_GUILESS_MAIN(FuzzRegressionsTest)
#include "test_fuzz_regressions.moc"
