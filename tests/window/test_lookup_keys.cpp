// The keyboard and mouse flow of a look-up in the real main window (offscreen): keys go through Qt's
// window system layer into the window (QTest's window overloads) or mouse clicks into the list; the
// focus, the box's text, the highlighted row and the memo read back.

#include "Unit1.h"
#include "WindowFixture.h"

#include <QApplication>
#include <QClipboard>
#include <QDir>
#include <QScrollBar>
#include <QTemporaryDir>
#include <QTest>
#include <QWheelEvent>

#include <memory>

namespace {

// Volume a is listed in the order the list shows it, so row numbers can be read off here: аба 0,
// абажур 1, абак 2, ая10 3, up to ая39 at 32. It is long enough to scroll and page; volume b has
// two rows and leaves empty space under them.
std::vector<windowtest::Volume> dictionary() {
    windowtest::Volume a{"a", {{"аба", "Грубое сукно."}, {"абажур", "Колпак для лампы."}, {"абак", "Счётная доска."}}};
    for (int i = 10; i < 40; ++i)
        a.rows.push_back({QStringLiteral("ая%1").arg(i), QStringLiteral("Слово номер %1.").arg(i)});
    return {a, {"b", {{"баба", "Женщина."}, {"бык", "Самец коровы."}}}};
}

using windowtest::highlighted;
using windowtest::pressKey;
using windowtest::typeKeys;

} // namespace

class LookupKeysTest : public QObject {
    Q_OBJECT
    QTemporaryDir folder_;
    // Built anew by init() and ended by cleanup(), so no test sees the row, text or focus another
    // one left. The folder and its dictionary last for the whole class.
    std::unique_ptr<windowtest::TestApplication> app_;

    static QWidget* focus() { return QApplication::focusWidget(); }
    // Clicks near the left edge of a row, in the headword column. The check inside returns from
    // this helper alone, so a row out of view marks the test as failed while the caller's next
    // lines still run.
    static void clickRow(int row, Qt::KeyboardModifiers modifiers = Qt::NoModifier) {
        tk::TDBGridEh* grid = Form1->DBGridEh1;
        const QRect cell = grid->visualRect(grid->model()->index(row, 0));
        // visualRect() gives viewport coordinates, the same ones mouseClick() takes. A row cut off
        // by the lower edge is refused too, since its middle may lie outside the viewport.
        QVERIFY2(cell.isValid() && cell.bottom() < grid->viewport()->height(), "the row is not in view");
        QTest::mouseClick(grid->viewport(), Qt::LeftButton, modifiers, QPoint(5, cell.center().y()));
    }
    // Three conditions together: the scroll bar is at 0, column 0 starts exactly at the left edge,
    // and the current cell is in column 0. A current cell in column 1 would make the view likely
    // to scroll sideways later.
    static bool headwordColumnInView() {
        tk::TDBGridEh* grid = Form1->DBGridEh1;
        return grid->horizontalScrollBar()->value() == 0 && grid->columnViewportPosition(0) == 0 &&
               grid->currentIndex().column() == 0;
    }

private Q_SLOTS:
    // Runs once before the tests; the window is then started over the same written file for each
    // of them.
    void initTestCase() {
        QVERIFY(folder_.isValid());
        windowtest::writeDictionary(folder_.filePath(QStringLiteral("db1.mdb")), dictionary());
    }
    void init() {
        QVERIFY(windowtest::startInFolder(folder_.path(), app_, Form1));
        // The tests that type straight away rely on this: their keys are sent to the window and
        // reach the box because it has the focus.
        QCOMPARE(focus(), Form1->EFam);
    }
    void cleanup() {
        // An error message shown at any point of a test fails it here, even if the test body never
        // looks at the messages.
        QCOMPARE(app_->errors.texts, QStringList());
        app_.reset();
        Form1 = nullptr;
    }

    // After a click in the list the next word is simply typed: its first key moves to the box with
    // the focus, whatever kind of character it types.
    void typingInTheListGoesToTheBox_data() {
        QTest::addColumn<QString>("typed");
        QTest::addColumn<QString>("headword");
        QTest::newRow("letters") << "бы"
                                 << "бык";
        QTest::newRow("capital letter") << "Ба"
                                        << "баба";
        // No headword begins with "1" or "-", so these two rows expect the clicked row, абак, to
        // stay while the character still lands in the box.
        QTest::newRow("digit first") << "1"
                                     << "абак";
        QTest::newRow("punctuation first") << "-"
                                           << "абак";
    }
    void typingInTheListGoesToTheBox() {
        QFETCH(QString, typed);
        QFETCH(QString, headword);
        clickRow(2);
        QCOMPARE(focus(), Form1->DBGridEh1);
        QCOMPARE(Form1->EFam->text(), QString());
        // Pins the starting row before any key is sent. Without it, the rows that expect абак
        // afterwards could not tell a row that stayed from one that was reached by the typing.
        QCOMPARE(highlighted(Form1->DBGridEh1), QStringLiteral("абак"));
        // The keys are sent to the window, not to the box, so the move of the focus and the
        // arrival of the first character are both put to the test.
        typeKeys(Form1, typed);
        QCOMPARE(focus(), Form1->EFam);
        QCOMPARE(Form1->EFam->text(), typed);
        QCOMPARE(highlighted(Form1->DBGridEh1), headword);
    }

    // The list's own keys stay the list's: the focus stays there and the box stays empty.
    void listKeysStayInTheList_data() {
        QTest::addColumn<int>("key");
        QTest::addColumn<int>("modifiers");
        QTest::addColumn<QString>("text");
        QTest::addColumn<QString>("headword");
        // The expected headwords count from row 2, абак, where the test clicks first: Down gives
        // row 3, ая10, and Up gives row 1, абажур.
        QTest::newRow("Down") << int(Qt::Key_Down) << 0 << ""
                              << "ая10";
        QTest::newRow("Up") << int(Qt::Key_Up) << 0 << ""
                            << "абажур";
        // How far a page goes depends on the heights of the view and its rows, so "<page>" is a
        // marker that makes the test check a range instead of a headword.
        QTest::newRow("Page Down") << int(Qt::Key_PageDown) << 0 << ""
                                   << "<page>";
        // Plain Home and End in a Qt table view move along the columns of a row; here they are
        // expected to move to the first and last row.
        QTest::newRow("Home: the first headword") << int(Qt::Key_Home) << 0 << ""
                                                  << "аба";
        QTest::newRow("End: the last headword") << int(Qt::Key_End) << 0 << ""
                                                << "ая39";
        // Space carries printable text and Ctrl+C a control character, so having text is not
        // enough to send a key to the box: both must leave the focus, the box and the row alone.
        QTest::newRow("Space") << int(Qt::Key_Space) << 0 << " "
                               << "абак";
        QTest::newRow("Ctrl+C") << int(Qt::Key_C) << int(Qt::ControlModifier) << "\x03"
                                << "абак";
    }
    void listKeysStayInTheList() {
        QFETCH(int, key);
        QFETCH(int, modifiers);
        QFETCH(QString, text);
        QFETCH(QString, headword);
        clickRow(2);
        pressKey(Form1, Qt::Key(key), Qt::KeyboardModifiers(modifiers), text);
        QCOMPARE(focus(), Form1->DBGridEh1);
        QCOMPARE(Form1->EFam->text(), QString());
        // RecNo() counts from 0. The click left row 2 and a single Down would reach 3, so a value
        // above 4 proves a jump of at least three rows.
        if (headword == QLatin1String("<page>"))
            QVERIFY2(Form1->ADOTable1->RecNo() > 4, qPrintable(highlighted(Form1->DBGridEh1)));
        else
            QCOMPARE(highlighted(Form1->DBGridEh1), headword);
        // The field ogl holds the headword and baza the entry. Comparing them with the list and
        // the memo shows that the data set followed the key, not just the highlight.
        QCOMPARE(Form1->ADOTable1ogl->AsString(), highlighted(Form1->DBGridEh1));
        QCOMPARE(Form1->DBMemo1->toPlainText(), Form1->ADOTable1baza->AsString());
        QVERIFY(headwordColumnInView());
    }

    // In the box, the list's movement keys move the data set's row; the box keeps its text.
    void movingKeysInTheBoxMoveTheRow_data() {
        QTest::addColumn<int>("key");
        QTest::addColumn<int>("modifiers");
        QTest::addColumn<QString>("headword");
        QTest::addColumn<QString>("entry");
        QTest::newRow("Down") << int(Qt::Key_Down) << 0 << "ая11"
                              << "Слово номер 11.";
        QTest::newRow("Up") << int(Qt::Key_Up) << 0 << "абак"
                            << "Счётная доска.";
        // Qt reports keypad arrows with KeypadModifier set, so a test for "no modifiers at all"
        // would miss this key. It must act like the ordinary Down.
        QTest::newRow("keypad Down") << int(Qt::Key_Down) << int(Qt::KeypadModifier) << "ая11"
                                     << "Слово номер 11.";
        QTest::newRow("Ctrl+End: the last headword") << int(Qt::Key_End) << int(Qt::ControlModifier) << "ая39"
                                                     << "Слово номер 39.";
        QTest::newRow("Ctrl+Home: the first headword") << int(Qt::Key_Home) << int(Qt::ControlModifier) << "аба"
                                                       << "Грубое сукно.";
    }
    void movingKeysInTheBoxMoveTheRow() {
        QFETCH(int, key);
        QFETCH(int, modifiers);
        QFETCH(QString, headword);
        QFETCH(QString, entry);
        typeKeys(Form1, QStringLiteral("ая1"));
        // The first headword with the prefix ая1 is ая10, row 3. From there Down must give ая11,
        // row 4, and Up абак, row 2.
        QCOMPARE(highlighted(Form1->DBGridEh1), QStringLiteral("ая10"));
        // Position 1 of 3 is neither end of the text, so a key that the box also took as a cursor
        // movement would show as position 0 or 3.
        Form1->EFam->setCursorPosition(1);
        pressKey(Form1, Qt::Key(key), Qt::KeyboardModifiers(modifiers));
        QCOMPARE(focus(), Form1->EFam);
        QCOMPARE(Form1->EFam->text(), QStringLiteral("ая1"));
        QCOMPARE(Form1->EFam->cursorPosition(), 1);
        QCOMPARE(highlighted(Form1->DBGridEh1), headword);
        QCOMPARE(Form1->ADOTable1ogl->AsString(), headword);
        QCOMPARE(Form1->DBMemo1->toPlainText(), entry);
        QVERIFY(headwordColumnInView());
    }

    // Starts at аба, row 0, so a page down followed by a page up must come back to exactly 0. The
    // box still reads "аба" although the row moved away from it and back.
    void pageKeysInTheBoxMoveByAPage() {
        typeKeys(Form1, QStringLiteral("аба"));
        pressKey(Form1, Qt::Key_PageDown);
        const int page = Form1->ADOTable1->RecNo();
        QVERIFY2(page > 3, qPrintable(highlighted(Form1->DBGridEh1)));
        pressKey(Form1, Qt::Key_PageUp);
        QCOMPARE(Form1->ADOTable1->RecNo(), 0);
        QCOMPARE(Form1->EFam->text(), QStringLiteral("аба"));
        QCOMPARE(Form1->DBMemo1->toPlainText(), QStringLiteral("Грубое сукно."));
    }

    // Home, End, Left and Right without Ctrl keep their meaning in the box: the cursor, not the row.
    void boxKeepsItsCursorKeys() {
        // Four letters leave the cursor at 4; Home, Right and End then give 0, 1 and 4. The row
        // found by typing, абажур, must stay: a Home taken by the list would have gone to аба.
        typeKeys(Form1, QStringLiteral("абаж"));
        pressKey(Form1, Qt::Key_Home);
        QCOMPARE(Form1->EFam->cursorPosition(), 0);
        pressKey(Form1, Qt::Key_Right);
        QCOMPARE(Form1->EFam->cursorPosition(), 1);
        pressKey(Form1, Qt::Key_End);
        QCOMPARE(Form1->EFam->cursorPosition(), 4);
        QCOMPARE(highlighted(Form1->DBGridEh1), QStringLiteral("абажур"));
    }

    // Whatever moves sideways in the list, the headword column stays in view.
    void headwordColumnStaysInView_data() {
        QTest::addColumn<int>("key");
        QTest::addColumn<int>("modifiers");
        QTest::newRow("End") << int(Qt::Key_End) << 0;
        QTest::newRow("Right") << int(Qt::Key_Right) << 0;
        // Carries the same key as the row before it; the test recognises this row by its tag and
        // adds the Left. Renaming the tag would silently drop that second key.
        QTest::newRow("Right then Left") << int(Qt::Key_Right) << 0;
        QTest::newRow("Ctrl+Right") << int(Qt::Key_Right) << int(Qt::ControlModifier);
        QTest::newRow("Shift+End") << int(Qt::Key_End) << int(Qt::ShiftModifier);
        // Key 0 stands for "no key" and selects the wheel branch.
        QTest::newRow("sideways wheel") << 0 << 0;
    }
    void headwordColumnStaysInView() {
        QFETCH(int, key);
        QFETCH(int, modifiers);
        tk::TDBGridEh* grid = Form1->DBGridEh1;
        clickRow(1);
        if (key) {
            pressKey(Form1, Qt::Key(key), Qt::KeyboardModifiers(modifiers));
            if (QByteArray(QTest::currentDataTag()) == "Right then Left")
                pressKey(Form1, Qt::Key_Left);
        } else {
            const QPointF at(5, 5);
            // The angle delta of -240 is two wheel notches of 120, purely horizontal; the pixel
            // delta is left empty.
            QWheelEvent wheel(at, grid->viewport()->mapToGlobal(at), QPoint(), QPoint(-240, 0), Qt::NoButton,
                              Qt::NoModifier, Qt::NoScrollPhase, false);
            QCoreApplication::sendEvent(grid->viewport(), &wheel);
        }
        QVERIFY(headwordColumnInView());
        const QModelIndex current = grid->currentIndex();
        // Asks which column is really drawn at the left edge of the current row, independently of
        // the scroll bar's value.
        QCOMPARE(grid->indexAt(QPoint(5, grid->visualRect(current).center().y())).column(), 0);
        QVERIFY(!highlighted(Form1->DBGridEh1).startsWith(QLatin1Char('<')));
    }

    // The current row is always highlighted, and the memo shows its entry.
    void currentRowStaysHighlighted_data() {
        QTest::addColumn<QString>("action");
        QTest::addColumn<QString>("headword");
        // In a Qt view Ctrl commonly toggles the selection or moves the current cell without
        // selecting it, and a click on empty space can clear the selection. These actions cover
        // those ways of losing the highlight.
        QTest::newRow("Ctrl+click on the highlighted row") << "ctrl-click current"
                                                           << "абажур";
        QTest::newRow("Ctrl+Space in the list") << "ctrl-space"
                                                << "абажур";
        QTest::newRow("Ctrl+click on another row") << "ctrl-click other"
                                                   << "абак";
        QTest::newRow("Ctrl+Down moves the highlight") << "ctrl-down"
                                                       << "абак";
        QTest::newRow("click below the last row") << "click below"
                                                  << "бык";
    }
    void currentRowStaysHighlighted() {
        QFETCH(QString, action);
        QFETCH(QString, headword);
        tk::TDBGridEh* grid = Form1->DBGridEh1;
        if (action == QLatin1String("click below")) {
            typeKeys(Form1, QStringLiteral("бы")); // volume b: two rows, empty space under them
            // Typing "бы" made бык, the last row, current. Three pixels above the lower edge is
            // below both rows, so the click hits no cell and must change nothing.
            QTest::mouseClick(grid->viewport(), Qt::LeftButton, {}, QPoint(5, grid->viewport()->height() - 3));
        } else {
            clickRow(1);
            if (action == QLatin1String("ctrl-click current"))
                clickRow(1, Qt::ControlModifier);
            else if (action == QLatin1String("ctrl-click other"))
                clickRow(2, Qt::ControlModifier);
            else if (action == QLatin1String("ctrl-space"))
                pressKey(Form1, Qt::Key_Space, Qt::ControlModifier, QStringLiteral(" "));
            else if (action == QLatin1String("ctrl-down"))
                pressKey(Form1, Qt::Key_Down, Qt::ControlModifier);
        }
        QCOMPARE(highlighted(Form1->DBGridEh1), headword);
        // The view's row and the data set's record number both count from 0 and must stay equal;
        // otherwise the memo would show the entry of another headword.
        QCOMPARE(grid->currentIndex().row(), Form1->ADOTable1->RecNo());
        QCOMPARE(Form1->ADOTable1ogl->AsString(), headword);
        QCOMPARE(Form1->DBMemo1->toPlainText(), Form1->ADOTable1baza->AsString());
    }

    // No length limit: a paste of 40,000 characters stays whole, and typing goes on after it.
    void longPasteStaysWhole() {
        // QLineEdit cuts its text at 32767 characters by default, so 40000 goes past that limit
        // and 40001 shows that the box is not stuck at the pasted length.
        const QString text(40000, QChar(u'а'));
        QGuiApplication::clipboard()->setText(text);
        pressKey(Form1, Qt::Key_V, Qt::ControlModifier, QStringLiteral("\x16"));
        QCOMPARE(Form1->EFam->text().size(), 40000);
        typeKeys(Form1, QStringLiteral("б"));
        QCOMPARE(Form1->EFam->text().size(), 40001);
        QCOMPARE(Form1->EFam->text().back(), QChar(u'б'));
    }
};

// The class with Q_OBJECT is declared in this .cpp, so its generated moc code has to be included
// here, after the class.
QTEST_MAIN(LookupKeysTest)
#include "test_lookup_keys.moc"
