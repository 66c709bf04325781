// The search box's keys beyond the plain look-up, in the real main window (offscreen): the offers
// list under the box and its keys, the entry's zoom and scrolling from the box, Down and Up past the
// ends of a volume, the box's undo history, and Escape in the About window.

#include "Unit1.h"
#include "Unit2.h"
#include "WindowFixture.h"

#include <QAccessible>
#include <QApplication>
#include <QScrollBar>
#include <QTemporaryDir>
#include <QTest>
#include <QWheelEvent>

#include <memory>

namespace {

// Sixty lines make the entry taller than its view; shiftScrollsTheEntry needs that room to scroll.
QString longEntry(const QString& word) {
    QStringList lines;
    for (int i = 1; i <= 60; ++i)
        lines << QStringLiteral("%1, строка %2.").arg(word).arg(i);
    return lines.join(u'\n');
}

// The order and the gaps matter. Volume "a" is stored as абажур, абрикос, аба, yet the tests
// expect аба as its first headword and абрикос as its last, so a pass shows the rows are sorted
// and not taken in physical order. There is no volume between "b" and "d", which the skipping test
// uses. The two за́мок/замо́к rows differ just in where the combining accent U+0301 stands.
std::vector<windowtest::Volume> dictionary() {
    return {{"a", {{"абажур", longEntry("абажур")}, {"абрикос", "Фруктовое дерево."}, {"аба", "Грубое сукно."}}},
            {"b", {{"баба", "Женщина."}, {"бык", "Самец коровы."}}},
            {"d", {{"дом", "Здание."}, {"дома", "Не в гостях."}}},
            {"e", {{"ежевика", "Ягода."}, {"ель", "Дерево."}}},
            {"yo", {{"ёж", "Зверёк."}, {"ёжик", "Маленький ёж."}}},
            {"z", {{"за\u0301мок", "Дворец."}, {"замо\u0301к", "Запор."}}},
            {"ya", {{"яблоко", "Плод."}, {"ящик", "Короб."}}}};
}

using Keys = QList<int>;

using windowtest::highlighted;
using windowtest::pressKey;
using windowtest::typeKeys;

} // namespace

// All the tests read one database file, written once, but each test function and each data row
// gets a fresh application object and main window. The window is reached through the global Form1,
// so a test works only between init and cleanup. Most tests type into the box and then compare
// three views of the result: the box's text, the data set's current record and the grid's
// highlight.
class EntryKeysTest : public QObject {
    Q_OBJECT
    QTemporaryDir folder_;
    std::unique_ptr<windowtest::TestApplication> app_;

    // Read from the data set and not from the grid, so that a test can compare the two and notice
    // when they disagree.
    static QString current() { return Form1->ADOTable1ogl->AsString(); }
    // Types `text` and waits for the offers' index (read from the first keystroke on).
    static void typeWithOffers(const QString& text) {
        typeKeys(Form1, text);
        QTRY_VERIFY_WITH_TIMEOUT(Form1->OffersReady(), 10000);
    }
    // A closed list counts as no offers even if it still holds items, so a comparison with the
    // expected words also proves that the list is open.
    static QStringList offers() {
        QStringList list;
        for (int i = 0; i < Form1->Offers->count(); ++i)
            list << Form1->Offers->item(i)->text();
        return Form1->Offers->isVisible() ? list : QStringList();
    }

private Q_SLOTS:
    void initTestCase() {
        QVERIFY(folder_.isValid());
        windowtest::writeDictionary(folder_.filePath(QStringLiteral("db1.mdb")), dictionary());
    }
    void init() { QVERIFY(windowtest::startInFolder(folder_.path(), app_, Form1)); }
    // The errors are compared first because the recorder goes away with app_. Any error reported
    // during a test therefore fails it, even if the test's own checks passed. The globals are
    // cleared so that the next test cannot mistake an old pointer for a window of its own;
    // escapeClosesTheAboutWindow tests Form2 for null.
    void cleanup() {
        QCOMPARE(app_->errors.texts, QStringList());
        app_.reset();
        Form1 = nullptr;
        Form2 = nullptr;
    }

    // Keys pressed in the box while the offers show: what the box, the list and the row come to.
    void offersKeys_data() {
        QTest::addColumn<QString>("typed");
        QTest::addColumn<QStringList>("offered");
        QTest::addColumn<Keys>("keys");
        QTest::addColumn<QString>("box");
        QTest::addColumn<QString>("listHighlight"); // "-": the list is closed
        QTest::addColumn<QString>("row");
        // Typing "еж" gives two different results at once: the row goes to ежевика, which begins
        // with those letters, while the offers are the words spelt with ё. That is why the box,
        // the highlighted offer and the row are expected separately.
        QTest::newRow("Down highlights the first offer, the row stays")
            << "еж" << QStringList{"ёж", "ёжик"} << Keys{Qt::Key_Down} << "еж"
            << "ёж"
            << "ежевика";
        QTest::newRow("Down, Down, Enter takes the second: its text in the box, looked up")
            << "еж" << QStringList{"ёж", "ёжик"} << Keys{Qt::Key_Down, Qt::Key_Down, Qt::Key_Return} << "ёжик"
            << "-"
            << "ёжик";
        // The highlight goes ёж, ёжик, ёжик again, then back to ёж. Wrapping round at the third
        // Down would end on ёжик instead.
        QTest::newRow("Down stops at the last offer, Up goes back")
            << "еж" << QStringList{"ёж", "ёжик"} << Keys{Qt::Key_Down, Qt::Key_Down, Qt::Key_Down, Qt::Key_Up} << "еж"
            << "ёж"
            << "ежевика";
        QTest::newRow("Up from none highlights the last")
            << "еж" << QStringList{"ёж", "ёжик"} << Keys{Qt::Key_Up} << "еж"
            << "ёжик"
            << "ежевика";
        QTest::newRow("Enter with none highlighted empties the box as ever")
            << "еж" << QStringList{"ёж", "ёжик"} << Keys{Qt::Key_Return} << ""
            << "-"
            << "ежевика";
        // The same Down key means two things: with the list closed by Escape it moves the row from
        // ежевика to the next headword, ель.
        QTest::newRow("Escape closes the list, the box keeps its text; Down then moves the row")
            << "еж" << QStringList{"ёж", "ёжик"} << Keys{Qt::Key_Escape, Qt::Key_Down} << "еж"
            << "-"
            << "ель";
        // No headword begins with "абре", so the row expected is still the one that "абр" reached,
        // абрикос.
        QTest::newRow("another key closes the list and goes on: Home moves the cursor")
            << "абрекос" << QStringList{"абрикос"} << Keys{Qt::Key_Home} << "абрекос"
            << "-"
            << "абрикос";
        QTest::newRow("a miss offers near headwords; Down, Enter reaches one")
            << "абрекос" << QStringList{"абрикос"} << Keys{Qt::Key_Down, Qt::Key_Return} << "абрикос"
            << "-"
            << "абрикос";
        QTest::newRow("Tab closes the list with the box's focus")
            << "еж" << QStringList{"ёж", "ёжик"} << Keys{Qt::Key_Tab} << "еж"
            << "-"
            << "ежевика";
        // The accents must survive the choice: without them both offers would read the same and
        // the look-up could not tell the two rows apart.
        QTest::newRow("stressed homographs: offered and taken as written")
            << "замак" << QStringList{"за\u0301мок", "замо\u0301к"} << Keys{Qt::Key_Down, Qt::Key_Return}
            << "за\u0301мок"
            << "-"
            << "за\u0301мок";
        QTest::newRow("an inflected form")
            << "домами" << QStringList{"дом", "дома"} << Keys{Qt::Key_Down, Qt::Key_Return} << "дом"
            << "-"
            << "дом";
    }
    void offersKeys() {
        QFETCH(QString, typed);
        QFETCH(QStringList, offered);
        QFETCH(Keys, keys);
        QFETCH(QString, box);
        QFETCH(QString, listHighlight);
        QFETCH(QString, row);
        typeWithOffers(typed);
        QTRY_COMPARE(offers(), offered);
        // An opened list starts with nothing highlighted. The key sequences count from that state:
        // the first Down lands on the first offer, and Enter alone takes none.
        QCOMPARE(Form1->Offers->Highlighted(), QString());
        for (const int k : keys)
            pressKey(Form1, Qt::Key(k));
        // The list never takes the focus, so the box keeps it through every sequence except the
        // one with Tab, which moves it on to the grid.
        QCOMPARE(QApplication::focusWidget(),
                 keys.contains(Qt::Key_Tab) ? static_cast<QWidget*>(Form1->DBGridEh1) : Form1->EFam);
        QCOMPARE(Form1->EFam->text(), box);
        QCOMPARE(Form1->Offers->isVisible(), listHighlight != QLatin1String("-"));
        if (Form1->Offers->isVisible())
            QCOMPARE(Form1->Offers->Highlighted(), listHighlight);
        QCOMPARE(current(), row);
        QCOMPARE(highlighted(Form1->DBGridEh1), row);
        // The box's text cannot show whether Home got through, but the cursor can: after typing
        // seven letters it stands at 7, and 0 means the key closed the list and still reached the
        // box.
        if (typed == QLatin1String("абрекос") && keys == Keys{Qt::Key_Home})
            QCOMPARE(Form1->EFam->cursorPosition(), 0);
    }

    // The list under the box: below it, never over it, never with the focus, a list to screen
    // readers; a click takes an offer.
    void listUnderTheBox() {
        typeWithOffers(QStringLiteral("еж"));
        QTRY_VERIFY(Form1->Offers->isVisible());
        const QRect list = Form1->Offers->geometry(), box = Form1->EFam->geometry();
        QVERIFY(!list.intersects(box));
        // QRect::bottom() is the last row inside the rectangle, so one more means the list touches
        // the box with no gap: a box with top 10 and height 20 has bottom 29, and the list starts
        // at 30.
        QCOMPARE(list.top(), box.bottom() + 1);
        QCOMPARE(list.left(), box.left());
        QVERIFY(Form1->rect().contains(list));
        QCOMPARE(Form1->Offers->focusPolicy(), Qt::NoFocus);
        QCOMPARE(Form1->Offers->font(), Form1->EFam->font());
        QAccessibleInterface* accessible = QAccessible::queryAccessibleInterface(Form1->Offers);
        QVERIFY(accessible);
        QCOMPARE(accessible->role(), QAccessible::List);
        QCOMPARE(accessible->text(QAccessible::Name), QStringLiteral("Похожие слова"));
        QVERIFY(accessible->childCount() >= 2);
        QCOMPARE(accessible->child(0)->text(QAccessible::Name), QStringLiteral("ёж"));

        const QRect second = Form1->Offers->visualItemRect(Form1->Offers->item(1));
        // The click goes to the viewport because visualItemRect gives viewport coordinates and an
        // item view takes its mouse input there.
        QTest::mouseClick(Form1->Offers->viewport(), Qt::LeftButton, {}, second.center());
        QCOMPARE(QApplication::focusWidget(), Form1->EFam);
        QCOMPARE(Form1->EFam->text(), QStringLiteral("ёжик"));
        QCOMPARE(current(), QStringLiteral("ёжик"));
        QVERIFY(!Form1->Offers->isVisible());
    }

    // The miss: the box says so while no headword begins with its text.
    void missIsDescribed() {
        // "аб" finds аба and "абв" finds nothing, so the row stays on аба while the description
        // reports the miss. Backspace returns to "аб", which matches again, and the description
        // must change with it.
        typeKeys(Form1, QStringLiteral("абв"));
        QCOMPARE(Form1->EFam->accessibleDescription(), QString::fromUtf8(kNotInDictionary));
        QCOMPARE(current(), QStringLiteral("аба"));
        pressKey(Form1, Qt::Key_Backspace);
        QVERIFY(Form1->EFam->accessibleDescription() != QString::fromUtf8(kNotInDictionary));
    }

    // Ctrl+plus, Ctrl+minus, Ctrl+0 and Ctrl+wheel zoom the entry's text within 50-300%; the list and
    // the box keep their fonts.
    void zoom() {
        typeKeys(Form1, QStringLiteral("аба"));
        const int unzoomed = Form1->DBMemo1->font().pixelSize();
        const QFont grid = Form1->DBGridEh1->font(), box = Form1->EFam->font();
        pressKey(Form1, Qt::Key_Plus, Qt::ControlModifier, QStringLiteral("+"));
        QCOMPARE(Form1->DBMemo1->Zoom(), 110);
        pressKey(Form1, Qt::Key_Equal, Qt::ControlModifier, QStringLiteral("="));
        QCOMPARE(Form1->DBMemo1->Zoom(), 120);
        // From 120, thirty steps of 10 would give 420, so ending at 300 shows the upper bound. The
        // ten steps down from 100 would likewise reach 0 but stop at 50.
        for (int i = 0; i < 30; ++i)
            pressKey(Form1, Qt::Key_Plus, Qt::ControlModifier | Qt::KeypadModifier, QStringLiteral("+"));
        QCOMPARE(Form1->DBMemo1->Zoom(), 300);
        QCOMPARE(Form1->DBMemo1->font().pixelSize(), unzoomed * 3);
        pressKey(Form1, Qt::Key_0, Qt::ControlModifier, QStringLiteral("0"));
        QCOMPARE(Form1->DBMemo1->Zoom(), 100);
        QCOMPARE(Form1->DBMemo1->font().pixelSize(), unzoomed);
        for (int i = 0; i < 10; ++i)
            pressKey(Form1, Qt::Key_Minus, Qt::ControlModifier, QStringLiteral("-"));
        QCOMPARE(Form1->DBMemo1->Zoom(), 50);
        // Integer division: an odd pixel size is expected rounded down, for example 15 to 7.
        QCOMPARE(Form1->DBMemo1->font().pixelSize(), unzoomed / 2);
        QWidget* viewport = Form1->DBMemo1->viewport();
        const QPoint at = viewport->rect().center();
        // An angle delta of 120 is one notch of an ordinary wheel, so it must count as a single
        // step, from 50 to 60. The event is sent to the viewport, where a scroll area receives its
        // wheel input.
        QWheelEvent up(at, viewport->mapToGlobal(at), {}, {0, 120}, Qt::NoButton, Qt::ControlModifier,
                       Qt::NoScrollPhase, false);
        QApplication::sendEvent(viewport, &up);
        QCOMPARE(Form1->DBMemo1->Zoom(), 60);
        QCOMPARE(Form1->DBGridEh1->font(), grid);
        QCOMPARE(Form1->EFam->font(), box);
        // The zoom keys were sent with the texts "+", "=", "0" and "-", so this also shows that
        // none of them was typed into the box.
        QCOMPARE(Form1->EFam->text(), QStringLiteral("аба"));
    }

    // Shift with the page and arrow keys in the box scrolls the entry; the box and the row stay.
    void shiftScrollsTheEntry() {
        typeKeys(Form1, QStringLiteral("абаж"));
        QScrollBar* bar = Form1->DBMemo1->verticalScrollBar();
        QCOMPARE(bar->value(), 0);
        // Without more than one page of range, PageDown would be cut short at the end and the
        // exact value checked next would not hold.
        QVERIFY(bar->maximum() > bar->pageStep());
        pressKey(Form1, Qt::Key_PageDown, Qt::ShiftModifier);
        QCOMPARE(bar->value(), bar->pageStep());
        pressKey(Form1, Qt::Key_Down, Qt::ShiftModifier);
        QCOMPARE(bar->value(), bar->pageStep() + bar->singleStep());
        pressKey(Form1, Qt::Key_Up, Qt::ShiftModifier);
        pressKey(Form1, Qt::Key_PageUp, Qt::ShiftModifier);
        QCOMPARE(bar->value(), 0);
        QCOMPARE(Form1->EFam->text(), QStringLiteral("абаж"));
        QCOMPARE(current(), QStringLiteral("абажур"));
    }

    // Down on a volume's last headword goes on to the next volume's first (volumes the file lacks
    // skipped), Up on the first back to the previous volume's last; the box keeps its text.
    void pastTheEndOfAVolume_data() {
        QTest::addColumn<QString>("typed");
        QTest::addColumn<Keys>("keys");
        QTest::addColumn<QString>("volume");
        QTest::addColumn<QString>("row");
        QTest::newRow("Down from a's last to b's first") << "абр" << Keys{Qt::Key_Down} << "b"
                                                         << "баба";
        QTest::newRow("and Up back to a's last") << "абр" << Keys{Qt::Key_Down, Qt::Key_Up} << "a"
                                                 << "абрикос";
        // "бы" selects бык, the last of "b"; the next volume in the file is "d", so the row
        // becomes дом.
        QTest::newRow("Down from b's last skips the volumes the file lacks") << "бы" << Keys{Qt::Key_Down} << "d"
                                                                             << "дом";
        QTest::newRow("Up from a's first stays: no volume before it") << "аба" << Keys{Qt::Key_Up} << "a"
                                                                      << "аба";
        QTest::newRow("Down from the last volume's last stays") << "ящ" << Keys{Qt::Key_Down} << "ya"
                                                                << "ящик";
    }
    void pastTheEndOfAVolume() {
        QFETCH(QString, typed);
        QFETCH(Keys, keys);
        QFETCH(QString, volume);
        QFETCH(QString, row);
        typeKeys(Form1, typed);
        for (const int k : keys)
            pressKey(Form1, Qt::Key(k));
        QCOMPARE(Form1->ADOTable1->TableName(), volume);
        QCOMPARE(current(), row);
        QCOMPARE(highlighted(Form1->DBGridEh1), row);
        QCOMPARE(Form1->EFam->text(), typed);
        // The entry pane must follow the row into the other volume, not keep the text of the
        // record it left.
        QCOMPARE(Form1->DBMemo1->toPlainText(), Form1->ADOTable1baza->AsString());
    }

    // The undo history is bounded: after many keystrokes undo goes back a bounded way, and Enter
    // empties the box with its history.
    void undoHistoryIsBounded() {
        // Three times the limit guarantees that old steps have to be dropped. Were the limit 100,
        // 300 letters would be typed and at least 199 must remain once undo runs out; an unbounded
        // history would go back to an empty box.
        const int keystrokes = 3 * tk::TEdit::kUndoChanges;
        for (int i = 0; i < keystrokes; ++i) {
            typeKeys(Form1, QStringLiteral("а"));
            pressKey(Form1, Qt::Key_Left); // each letter its own step of the history
            pressKey(Form1, Qt::Key_Right);
        }
        QCOMPARE(Form1->EFam->text().size(), keystrokes);
        // The count caps the loop, so the test ends even if undo stays available for ever.
        for (int i = 0; i < 2 * keystrokes && Form1->EFam->isUndoAvailable(); ++i)
            Form1->EFam->undo();
        QVERIFY2(Form1->EFam->text().size() >= keystrokes - tk::TEdit::kUndoChanges - 1,
                 qPrintable(QString::number(Form1->EFam->text().size())));
        pressKey(Form1, Qt::Key_Return);
        QCOMPARE(Form1->EFam->text(), QString());
        QVERIFY(!Form1->EFam->isUndoAvailable());
    }

    // After Tab the list has the focus and its current row the style's focus frame, all round the
    // part of the row in view (the headword column is wider than the view); without the focus, none.
    void gridShowsItsFocusFrame() {
        typeKeys(Form1, QStringLiteral("абр"));
        tk::TDBGridEh* grid = Form1->DBGridEh1;
        // Counts the pixels that are not the highlight colour in the rightmost visible column of
        // the current row. The row is first cut to the viewport, since its own right edge lies
        // outside the grabbed image.
        const auto frameOnTheRight = [grid] {
            const QImage shot = grid->viewport()->grab().toImage();
            const QRect row = grid->visualRect(grid->currentIndex()) & grid->viewport()->rect();
            const QRgb highlight = grid->palette().color(QPalette::Active, QPalette::Highlight).rgb();
            int others = 0;
            // The alpha byte is forced to opaque because QColor::rgb() returns an opaque value; a
            // differing alpha alone would otherwise count as another colour.
            for (int y = row.top(); y <= row.bottom(); ++y)
                others += (shot.pixel(row.right(), y) | 0xff000000u) != highlight;
            return others;
        };
        QCOMPARE(frameOnTheRight(), 0);
        pressKey(Form1, Qt::Key_Tab);
        QCOMPARE(QApplication::focusWidget(), grid);
        // A one-pixel frame whose right side was out of view would change just the top and bottom
        // pixels of this column, so three or more shows that the right side is drawn too.
        QVERIFY(frameOnTheRight() >= 3);
    }

    void escapeClosesTheAboutWindow() {
        QTest::mouseClick(Form1->Button1, Qt::LeftButton);
        QVERIFY(Form2 && QTest::qWaitForWindowExposed(Form2));
        // Escape is sent to the About window's native handle and needs an active window to find a
        // focused control, hence the wait. Afterwards the focus has to come back to the search
        // box, so that typing can go on.
        Form2->activateWindow();
        QVERIFY(QTest::qWaitForWindowActive(Form2));
        QTest::sendKeyEvent(QTest::Click, Form2->windowHandle(), Qt::Key_Escape, QString(), Qt::NoModifier);
        QTRY_VERIFY(!Form2->isVisible());
        QTRY_COMPARE(QApplication::focusWidget(), Form1->EFam);
    }
};

// Creates the QApplication and runs the private slots in turn. The moc output is included below
// because the Q_OBJECT class is defined in this source file and not in a header.
QTEST_MAIN(EntryKeysTest)
#include "test_entry_keys.moc"
