// db1.mdb changed by another process while words are looked up in it: rewritten in place without
// truncating, replaced by a rename, truncated and written again, each with and without the old
// modification time put back. Two drivers look words up until the writer has made its changes: the
// search behaviour on the store's data set (prefixes typed, rows moved), and the real main window
// (offscreen) with real key events. Every entry shown must be its headword's, from one state of
// the file; the list must highlight the row whose entry the memo shows; a file replaced by a rename
// is complete at every moment, so it never gives an error; and after the last change the next
// look-up shows the file's last state.
//
// The number of changes of each kind is FILE_RACE_CHANGES (a few in the suite; the target
// file_race_long_run makes 250 of each and prints the same figures).

#include "FileRace.h"
#include "Search.h"
#include "Table.h"
#include "Unit1.h"
#include "WindowFixture.h"

#include <QApplication>
#include <QRandomGenerator>
#include <QTemporaryDir>
#include <QTest>

#include <memory>

#ifndef FILE_RACE_CHANGES
#define FILE_RACE_CHANGES 5
#endif

using filerace::Change;
using lookup::StoreError;
using lookup::StoreErrorKind;

Q_DECLARE_METATYPE(filerace::Change)

namespace {

constexpr int kChanges = FILE_RACE_CHANGES;

QString volumeOf(const QString& word) {
    return word.startsWith(u'а') ? QStringLiteral("a") : QStringLiteral("b");
}

// Checks the entry shown for `headword`: one of its entries, or none when the entry could not be
// read (`failed`: an error was reported, and the memo shows nothing since) or for a headword that
// a state of the file has not (the list shows an earlier state in which it is there).
void checkEntry(filerace::Tally& tally, const QString& headword, const QString& entry, bool failed = false) {
    ++tally.entries;
    bool everywhere = true;
    for (int state = 0; state < filerace::kStates; ++state)
        everywhere = everywhere && filerace::inState(headword, state);
    if (filerace::stateOf(headword, entry) < 0 && !(entry.isEmpty() && (failed || !everywhere)))
        tally.fault(tally.wrongEntries, QStringLiteral("«%1» shows «%2…»").arg(headword, entry.left(24)));
}

void countError(filerace::Tally& tally, const QString& message, bool keepsChanging) {
    tally.fault(tally.errors, message);
    if (keepsChanging)
        ++tally.keepsChanging;
}

// The main window started in a folder over its db1.mdb, driven by real key events and clicks; after
// each step the highlighted row, the data set's current row and the memo are checked against each
// other and the errors reported are counted.
class WindowDriver {
public:
    filerace::Tally tally;

    bool start(const QString& folder) { return windowtest::startInFolder(folder, app_, Form1); }
    ~WindowDriver() {
        app_.reset();
        Form1 = nullptr;
    }
    qsizetype errors() const { return app_->errors.texts.size(); }

    void key(Qt::Key k) {
        windowtest::pressKey(Form1, k);
        check();
    }
    void type(const QString& word) {
        for (const QChar c : word) {
            windowtest::typeKeys(Form1, QString(c));
            check();
        }
    }
    // A click on the row `row` places below the highlighted one (as far as the view shows rows).
    void clickBelow(int row) {
        tk::TDBGridEh* grid = Form1->DBGridEh1;
        const int rows = grid->model()->rowCount();
        if (rows == 0)
            return;
        const int at = std::min(grid->currentIndex().row() + row, rows - 1);
        const QRect cell = grid->visualRect(grid->model()->index(at, 0));
        if (!cell.isValid() || cell.bottom() >= grid->viewport()->height())
            return;
        QTest::mouseClick(grid->viewport(), Qt::LeftButton, Qt::NoModifier, QPoint(5, cell.center().y()));
        check();
    }

private:
    std::unique_ptr<windowtest::TestApplication> app_;
    qsizetype errorsSeen_ = 0;
    bool memoFailed_ = false; // an error was reported since the memo last showed an entry

    void check() {
        ++tally.steps;
        const QStringList& errors = app_->errors.texts;
        memoFailed_ = memoFailed_ || errorsSeen_ < errors.size();
        for (; errorsSeen_ < errors.size(); ++errorsSeen_)
            countError(tally, errors.at(errorsSeen_),
                       errors.at(errorsSeen_).contains(QStringLiteral("всё время меняется")));
        const lookup::TADOTable* t = Form1->ADOTable1;
        const QModelIndexList selected = Form1->DBGridEh1->selectionModel()->selectedRows();
        const QString memo = Form1->DBMemo1->toPlainText();
        if (!t->Active() || t->RecNo() < 0) {
            if (!selected.isEmpty() || !memo.isEmpty())
                tally.fault(tally.disagreements, QStringLiteral("a row or an entry shown without a current row"));
            return;
        }
        if (selected.size() != 1) {
            tally.fault(tally.disagreements, QStringLiteral("%1 rows highlighted").arg(selected.size()));
            return;
        }
        const QString highlighted = selected.front().data().toString();
        if (selected.front().row() != t->RecNo() || highlighted != t->DisplayText(t->RecNo(), 0))
            tally.fault(tally.disagreements, QStringLiteral("«%1» highlighted, the data set is on «%2»")
                                                 .arg(highlighted, t->DisplayText(t->RecNo(), 0)));
        checkEntry(tally, highlighted, memo, memoFailed_);
        if (!memo.isEmpty())
            memoFailed_ = false;
    }
};

} // namespace

class FileRaceTest : public QObject {
    Q_OBJECT
    QTemporaryDir dir_;
    QRandomGenerator random_{20270104};

    QString word() { return filerace::headwords().at(int(random_.bounded(qsizetype(filerace::headwords().size())))); }

    static void addRows() {
        QTest::addColumn<Change>("how");
        QTest::addColumn<bool>("oldTime");
        QTest::newRow("in place") << Change::InPlace << false;
        QTest::newRow("in place, old modification time") << Change::InPlace << true;
        QTest::newRow("renamed over") << Change::Rename << false;
        QTest::newRow("renamed over, old modification time") << Change::Rename << true;
        QTest::newRow("truncated and written") << Change::Truncate << false;
        QTest::newRow("truncated and written, old modification time") << Change::Truncate << true;
    }

    // The faults every kind of change must be free of. A file renamed over is complete at every
    // moment: no error at all. A file rewritten in place reads as a mixture while it is written: at
    // most the error that it keeps changing, never another (a false «damaged», a volume missing).
    // A file cut and written again is unreadable for moments (cut to nothing, half written), and
    // the system may hold the writer back in between for longer than the store waits: an error
    // then is what the file is.
    static void verifyTally(const filerace::Tally& tally, Change how) {
        qInfo().noquote() << kChanges << "changes:" << tally.summary();
        if (!tally.samples.isEmpty())
            qInfo().noquote() << "first faults:" << tally.samples.join(QStringLiteral("; "));
        const QString faults = tally.samples.join(QStringLiteral("; "));
        QVERIFY2(tally.wrongEntries == 0, qPrintable(faults));
        QVERIFY2(tally.disagreements == 0, qPrintable(faults));
        if (how == Change::Rename)
            QVERIFY2(tally.errors == 0, qPrintable(faults));
        if (how == Change::InPlace)
            QVERIFY2(tally.errors == tally.keepsChanging, qPrintable(faults));
        QVERIFY(tally.steps > 0);
    }

private Q_SLOTS:
    void initTestCase() { QVERIFY(dir_.isValid()); }

    // The search behaviour on the data set: a prefix of a random word typed, now and then a row
    // moved as a click does; each time the current headword and its entry read back.
    void searchOnTheDataSet_data() { addRows(); }
    void searchOnTheDataSet() {
        QFETCH(Change, how);
        QFETCH(bool, oldTime);
        const QString path = dir_.filePath(QStringLiteral("store-%1.mdb").arg(QTest::currentDataTag()));
        filerace::writeState(path, 0);
        lookup::TADOTable table;
        table.SetDatabaseFile(path);
        filerace::Tally tally;
        const auto show = [&](const QString& text) {
            const int row = table.RecNo();
            if (row < 0) {
                tally.fault(tally.disagreements, QStringLiteral("no current row for «%1»").arg(text));
                return;
            }
            const QString headword = table.FieldText(row, 0);
            const QString entry = table.FieldText(row, 1);
            // Every prefix of two letters begins headwords in every state.
            if (!text.isEmpty() && text.size() < 3 && !headword.startsWith(text))
                tally.fault(tally.disagreements, QStringLiteral("«%1» found «%2»").arg(text, headword));
            checkEntry(tally, headword, entry);
        };
        // Open before the writer starts: the file changes under the data set.
        lookup::SearchTextChanged(QStringLiteral("а"), table);
        {
            filerace::Writer writer(path, how, oldTime, kChanges);
            while (writer.running()) {
                ++tally.steps;
                const QString w = word();
                const QString text = w.left(1 + int(random_.bounded(3)));
                try {
                    if (random_.bounded(4) == 0 && table.Active() && table.RecordCount() > 0) {
                        table.SetRecNo(int(random_.bounded(table.RecordCount())));
                        show({});
                    } else {
                        lookup::SearchTextChanged(text, table);
                        show(text);
                    }
                } catch (const StoreError& e) {
                    countError(tally, e.message(), e.kind() == StoreErrorKind::FileChanging);
                }
            }
            QVERIFY(writer.succeeded());
        }
        verifyTally(tally, how);
        // The file holds still now: the next look-up shows its last state.
        QString last = word();
        while (!filerace::inState(last, filerace::stateAfter(kChanges)))
            last = word();
        lookup::SearchTextChanged(last, table);
        QCOMPARE(table.FieldText(table.RecNo(), 0), last);
        QCOMPARE(filerace::stateOf(last, table.FieldText(table.RecNo(), 1)), filerace::stateAfter(kChanges));
    }

    // The main window: words typed key by key into the search box, now and then Down (the list's
    // row moves) and Enter (the box empties); after each key the highlighted headword must be the
    // data set's current one and the memo must show its entry.
    void typingInTheWindow_data() { addRows(); }
    void typingInTheWindow() {
        QFETCH(Change, how);
        QFETCH(bool, oldTime);
        const QString folder = dir_.filePath(QStringLiteral("window-%1").arg(QTest::currentDataTag()));
        QVERIFY(QDir().mkpath(folder));
        const QString path = folder + QStringLiteral("/db1.mdb");
        filerace::writeState(path, 0);
        WindowDriver window;
        QVERIFY(window.start(folder));
        {
            filerace::Writer writer(path, how, oldTime, kChanges);
            while (writer.running()) {
                window.type(word());
                // A word of another state can be a miss here, and then offers show under the box, where
                // Down and Enter would move in them and take one: Escape closes them first.
                window.key(Qt::Key_Escape);
                if (random_.bounded(3) == 0)
                    window.key(Qt::Key_Down);
                window.key(Qt::Key_Return);
            }
            QVERIFY(writer.succeeded());
        }
        verifyTally(window.tally, how);
        QString last = word();
        while (!filerace::inState(last, filerace::stateAfter(kChanges)))
            last = word();
        const qsizetype errorsBefore = window.errors();
        window.type(last);
        QCOMPARE(window.errors(), errorsBefore);
        QCOMPARE(Form1->DBGridEh1->selectionModel()->selectedRows().value(0).data().toString(), last);
        QCOMPARE(filerace::stateOf(last, Form1->DBMemo1->toPlainText()), filerace::stateAfter(kChanges));
        QCOMPARE(Form1->ADOTable1->TableName(), volumeOf(last));
    }

    // Another dictionary renamed over db1.mdb between two keys, before a key that moves the list's
    // row and before a click in the list (the rows move from one state to the next): the list and
    // the memo show the same row at every step, and no error is reported.
    void renamedBetweenSteps() {
        const QString folder = dir_.filePath(QStringLiteral("renamed"));
        QVERIFY(QDir().mkpath(folder));
        const QString path = folder + QStringLiteral("/db1.mdb"), next = folder + QStringLiteral("/next.mdb");
        filerace::writeState(path, 0);
        WindowDriver window;
        QVERIFY(window.start(folder));
        int state = 0;
        const auto renameNext = [&] {
            state = (state + 1) % filerace::kStates;
            filerace::writeState(next, state);
            QVERIFY(std::rename(QFile::encodeName(next).constData(), QFile::encodeName(path).constData()) == 0);
        };
        for (int round = 0; round < 8; ++round) {
            const QString w = filerace::headwords().at(round * 37 % filerace::headwords().size());
            window.type(w.left(1));
            renameNext();
            window.type(w.mid(1));
            renameNext();
            window.key(Qt::Key_Escape); // closes the offers of a miss, so that Down moves the list's row
            window.key(Qt::Key_Down);
            renameNext();
            window.clickBelow(2);
            window.key(Qt::Key_Return);
        }
        qInfo().noquote() << window.tally.summary();
        QVERIFY2(window.tally.disagreements == 0 && window.tally.wrongEntries == 0 && window.tally.errors == 0,
                 qPrintable(window.tally.samples.join(QStringLiteral("; "))));
    }
};

QTEST_MAIN(FileRaceTest)
#include "test_file_race.moc"
