// The main window for real: TForm1 built from its layout over a db1.mdb written in the test,
// keys typed into the real search box, the grid and the memo read back.

#include "DataSetModel.h"
#include "Unit1.h"
#include "WindowFixture.h"

#include <QAbstractItemModelTester>
#include <QApplication>
#include <QDir>
#include <QFontDatabase>
#include <QHeaderView>
#include <QPointer>
#include <QScrollBar>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>

#include <algorithm>
#include <cmath>
#include <memory>

using windowtest::highlighted;
using windowtest::typeText;

namespace {

// The caption expected on the error messages; it is not the title of the main window, which
// layoutOfTheWindow() checks separately.
const QString kTitle = QStringLiteral("Dazediv Izovoruviz");

// The rows are stored out of order, while the tests expect them sorted without regard to case. In
// volume a that gives аба 0, абажур 1, абак 2, Абрикос 3, ад 4 and ая10 to ая39 at 5 to 34.
std::vector<windowtest::Volume> dictionary() {
    windowtest::Volume a{"a",
                         {{"абажур", "Колпак для лампы."},
                          {"Абрикос", "Фруктовое дерево."},
                          {"аба", "Грубое сукно."},
                          {"абак", "Счётная доска."},
                          {"ад", "Преисподняя."}}};
    for (int i = 10; i < 40; ++i)
        a.rows.push_back({QStringLiteral("ая%1").arg(i), QStringLiteral("Слово номер %1.").arg(i)});
    // The words under п and с are split by their second letter: по goes to p1, пр to p2 and ст to
    // s1, with the other pairs here in p and s. The typing tests depend on that split.
    return {a,
            {"b", {{"бык", "Самец коровы."}, {"баба", "Женщина."}}},
            {"p", {{"пнуть", "Ударить ногой."}, {"парта", "Школьный стол."}}},
            {"p1", {{"поле", "Безлесная равнина."}, {"по", "Предлог."}}},
            {"p2", {{"про", "Предлог."}, {"пример", "Образец."}}},
            {"s", {{"сам", "Местоимение."}}},
            {"s1", {{"стол", "Мебель."}}}};
}

} // namespace

class MainWindowTest : public QObject {
    Q_OBJECT
    QTemporaryDir dictionaryDir_, emptyDir_;
    // Owns the application object of the running test; the global Form1 points at its window and
    // is valid only as long as this object lives.
    std::unique_ptr<windowtest::TestApplication> app_;

    // Creates the main window in `folder` (its working directory) and shows it; a failure fails the
    // test (callers other than init() check QTest::currentTestFailed()).
    void start(const QString& folder) { QVERIFY(windowtest::startInFolder(folder, app_, Form1)); }
    // True only if the current row is visible at its full height. bottom() is the last pixel
    // inside the rectangle, hence the strict comparison with the viewport's height.
    bool currentRowInView() const {
        const QRect cell = Form1->DBGridEh1->visualRect(Form1->DBGridEh1->currentIndex());
        return cell.isValid() && cell.top() >= 0 && cell.bottom() < Form1->DBGridEh1->viewport()->height();
    }

private Q_SLOTS:
    // One folder gets the dictionary and the other stays empty, for the test of the missing file.
    void initTestCase() {
        QVERIFY(dictionaryDir_.isValid() && emptyDir_.isValid());
        windowtest::writeDictionary(dictionaryDir_.filePath("db1.mdb"), dictionary());
    }
    // Runs before each test function and each data row. If start() fails here, QtTest skips the
    // test body, so the tests need not check Form1 themselves.
    void init() { start(dictionaryDir_.path()); }
    // Called by QtTest after each test, and by missingFile() in the middle of its own run, so it
    // must leave a state from which start() can work again.
    void cleanup() {
        // Ending the application object destroys the window it owns, and the data set with it.
        const QPointer<TForm1> window = Form1;
        // Form1 can be null when the start failed. The QPointers are taken before the reset
        // because they turn null when their objects are destroyed, which the plain pointer Form1
        // does not.
        const QPointer<lookup::TADOTable> dataSet = Form1 ? Form1->ADOTable1 : nullptr;
        app_.reset();
        Form1 = nullptr;
        QVERIFY2(!window, "the main window outlived the application object");
        QVERIFY2(!dataSet, "the data set outlived the main window");
    }

    void startUp() {
        QCOMPARE(app_->errors.texts, QStringList());
        QCOMPARE(Form1->ADOTable1->TableName(), QStringLiteral("a"));
        QVERIFY(Form1->ADOTable1->Active());
        // Five words plus the thirty numbered ones make 35 rows.
        QCOMPARE(Form1->DBGridEh1->model()->rowCount(), 35);
        // аба is the third row as written but the first one shown, so this also checks the
        // sorting.
        QCOMPARE(highlighted(Form1->DBGridEh1), QStringLiteral("аба"));
        QCOMPARE(Form1->DBGridEh1->currentIndex().row(), 0);
        QCOMPARE(Form1->DBGridEh1->verticalScrollBar()->value(), 0);
        QCOMPARE(Form1->DBMemo1->toPlainText(), QStringLiteral("Грубое сукно."));
        QCOMPARE(Form1->EFam->text(), QString());
        QCOMPARE(QApplication::focusWidget(), Form1->EFam);
        QCOMPARE(Form1->ADOTable1ogl->AsString(), QStringLiteral("аба"));
        QCOMPARE(Form1->ADOTable1baza->AsString(), QStringLiteral("Грубое сукно."));
        // For a person to look at: the window as drawn offscreen.
        Form1->grab().save(QStringLiteral(QT_TESTCASE_BUILDDIR "/main_window_offscreen.png"));
    }

    // The typed text goes in character by character, and "\b" in it is a Backspace. The expected
    // row is therefore the result of a look-up after each change, not of one look-up of the final
    // text.
    void typing_data() {
        QTest::addColumn<QString>("typed");
        QTest::addColumn<QString>("headword");
        QTest::addColumn<QString>("entry");
        QTest::addColumn<QString>("volume");
        QTest::newRow("one letter: first headword of a") << "а"
                                                         << "аба"
                                                         << "Грубое сукно."
                                                         << "a";
        QTest::newRow("longer prefix within a") << "абаж"
                                                << "абажур"
                                                << "Колпак для лампы."
                                                << "a";
        QTest::newRow("capitals typed, case ignored") << "АБР"
                                                      << "Абрикос"
                                                      << "Фруктовое дерево."
                                                      << "a";
        // The first а finds аба; the longer prefixes match nothing, and a look-up without a match
        // leaves the row where it was.
        QTest::newRow("no match keeps the row and entry") << "аааа"
                                                          << "аба"
                                                          << "Грубое сукно."
                                                          << "a";
        // Row 25 of 35, far below what the list shows at the start, so it has to be scrolled to.
        QTest::newRow("far row scrolled into view") << "ая3"
                                                    << "ая30"
                                                    << "Слово номер 30."
                                                    << "a";
        // A lone п does not yet tell p, p1 and p2 apart, so the open volume stays, and no word in
        // it begins with п.
        QTest::newRow("п alone stays in a, no match") << "п"
                                                      << "аба"
                                                      << "Грубое сукно."
                                                      << "a";
        QTest::newRow("па opens p") << "па"
                                    << "парта"
                                    << "Школьный стол."
                                    << "p";
        // p1 holds both по and поле; the sorted order puts the exact word first.
        QTest::newRow("по opens p1") << "по"
                                     << "по"
                                     << "Предлог."
                                     << "p1";
        // The box goes through п, по, п and пр. The volume changes to p1 at по and to p2 at пр,
        // where пример sorts before про.
        QTest::newRow("по then пр switches to p2") << "по\bр"
                                                   << "пример"
                                                   << "Образец."
                                                   << "p2";
        // After the Backspace the box holds п, which selects no volume of its own. The look-up
        // runs in p2, still open, and finds its first row again.
        QTest::newRow("back to п keeps p2") << "пр\b"
                                            << "пример"
                                            << "Образец."
                                            << "p2";
        QTest::newRow("б opens b, first row") << "б"
                                              << "баба"
                                              << "Женщина."
                                              << "b";
        QTest::newRow("бы located in b") << "бы"
                                         << "бык"
                                         << "Самец коровы."
                                         << "b";
        QTest::newRow("ст opens s1") << "ст"
                                     << "стол"
                                     << "Мебель."
                                     << "s1";
        QTest::newRow("Latin letter: looked up in the open volume") << "x"
                                                                    << "аба"
                                                                    << "Грубое сукно."
                                                                    << "a";
        // "бы" finds бык, the first Backspace leaves "б" and finds баба, and the second empties
        // the box. The empty text starts no look-up, so баба stays.
        QTest::newRow("deleting the last letter changes nothing") << "бы\b\b"
                                                                  << "баба"
                                                                  << "Женщина."
                                                                  << "b";
    }
    void typing() {
        QFETCH(QString, typed);
        QFETCH(QString, headword);
        QFETCH(QString, entry);
        QFETCH(QString, volume);
        typeText(Form1->EFam, typed);
        // Checked first, so that a failed open is reported by its own message and not as a wrong
        // headword.
        QCOMPARE(app_->errors.texts, QStringList());
        QCOMPARE(highlighted(Form1->DBGridEh1), headword);
        QVERIFY(currentRowInView());
        QCOMPARE(Form1->DBMemo1->toPlainText(), entry);
        QCOMPARE(Form1->ADOTable1->TableName(), volume);
        QVERIFY(Form1->ADOTable1->Active());
    }

    // A found headword shows in the middle of the list, with the headwords before and after it.
    void foundRowIsCentred() {
        // A scroll that merely brings the row into view may leave it at the upper or lower edge.
        // Asking for two full rows on both sides of it rules that out.
        auto* grid = Form1->DBGridEh1;
        const auto inView = [grid](int row) {
            const QRect cell = grid->visualRect(grid->model()->index(row, 0));
            return cell.isValid() && cell.top() >= 0 && cell.bottom() < grid->viewport()->height();
        };
        // ая30 is row 25 and ая20 is row 15, so the list scrolls down from the top for the first
        // word and back up for the second.
        for (const char* typed : {"ая3", "ая2"}) {
            // Without this the second word would be added to the first, as "ая3ая2", and match
            // nothing.
            Form1->EFam->clear();
            typeText(Form1->EFam, QString::fromUtf8(typed));
            const int row = grid->currentIndex().row();
            QCOMPARE(highlighted(Form1->DBGridEh1), QString::fromUtf8(typed) + "0");
            for (int near : {row - 2, row - 1, row, row + 1, row + 2})
                QVERIFY2(inView(near),
                         qPrintable(QStringLiteral("%1: row %2").arg(QString::fromUtf8(typed)).arg(near)));
        }
    }

    // Ctrl+End and Ctrl+Home in the list go to the last and first headword, in the headword column.
    void controlEndAndHomeKeepTheHeadwordColumn() {
        auto* grid = Form1->DBGridEh1;
        grid->setFocus();
        // A Qt table view by itself takes Ctrl+End to the last cell of the last row, which would
        // be the entry's column. The column is compared as well as the row for that reason.
        QTest::keyClick(grid, Qt::Key_End, Qt::ControlModifier);
        QCOMPARE(grid->currentIndex().column(), 0);
        QCOMPARE(highlighted(Form1->DBGridEh1), QStringLiteral("ая39"));
        QCOMPARE(Form1->ADOTable1ogl->AsString(), QStringLiteral("ая39"));
        QTest::keyClick(grid, Qt::Key_Home, Qt::ControlModifier);
        QCOMPARE(grid->currentIndex().column(), 0);
        QCOMPARE(Form1->ADOTable1ogl->AsString(), QStringLiteral("аба"));
    }

    void selectAllAndNewFirstLetter() {
        typeText(Form1->EFam, "по");
        QCOMPARE(Form1->ADOTable1->TableName(), QStringLiteral("p1"));
        // With the whole text selected, the next letter replaces "по" in one step. The look-up
        // sees "б" directly, without an empty text or a lone п in between, and must go from p1 to
        // b.
        Form1->EFam->selectAll();
        typeText(Form1->EFam, "б");
        QCOMPARE(Form1->EFam->text(), QStringLiteral("б"));
        QCOMPARE(Form1->ADOTable1->TableName(), QStringLiteral("b"));
        QCOMPARE(highlighted(Form1->DBGridEh1), QStringLiteral("баба"));
    }

    void enterEmptiesTheBoxAndKeepsTheEntry() {
        typeText(Form1->EFam, "абажур");
        // Return empties the box, which changes its text, yet the row and the memo must not react
        // to that change.
        QTest::keyClick(Form1->EFam, Qt::Key_Return);
        QCOMPARE(Form1->EFam->text(), QString());
        QCOMPARE(highlighted(Form1->DBGridEh1), QStringLiteral("абажур"));
        QCOMPARE(Form1->DBMemo1->toPlainText(), QStringLiteral("Колпак для лампы."));
        QCOMPARE(app_->errors.texts, QStringList());
        typeText(Form1->EFam, "б"); // ready for the next word
        QCOMPARE(highlighted(Form1->DBGridEh1), QStringLiteral("баба"));
    }

    void clickOnARowShowsItAndEmptiesTheBox() {
        typeText(Form1->EFam, "аб");
        // Waits until the view has a rectangle for the row, since the click position is computed
        // from it. Row 3 is Абрикос in sorted order, not the fourth row as written.
        QTRY_VERIFY(Form1->DBGridEh1->visualRect(Form1->DBGridEh1->model()->index(3, 0)).isValid());
        const QRect cell = Form1->DBGridEh1->visualRect(Form1->DBGridEh1->model()->index(3, 0));
        QTest::mouseClick(Form1->DBGridEh1->viewport(), Qt::LeftButton, {}, QPoint(5, cell.center().y()));
        QCOMPARE(Form1->ADOTable1->RecNo(), 3);
        QCOMPARE(highlighted(Form1->DBGridEh1), QStringLiteral("Абрикос"));
        QCOMPARE(Form1->DBMemo1->toPlainText(), QStringLiteral("Фруктовое дерево."));
        // The click empties the box of "аб", and that must not send the list back to аба, the
        // first match of that prefix.
        QCOMPARE(Form1->EFam->text(), QString());
        QCOMPARE(app_->errors.texts, QStringList());
    }

    void arrowKeysInTheGridMoveTheRow() {
        Form1->DBGridEh1->setFocus();
        QTest::keyClick(Form1->DBGridEh1, Qt::Key_Down);
        QTest::keyClick(Form1->DBGridEh1, Qt::Key_Down);
        // Two steps from row 0 end at row 2, абак.
        QCOMPARE(Form1->ADOTable1->RecNo(), 2);
        QCOMPARE(Form1->DBMemo1->toPlainText(), QStringLiteral("Счётная доска."));
    }

    // The memo and the button accept the focus by click only, so the box and the list are the two
    // stops and Tab goes round between them.
    void tabMovesBetweenTheBoxAndTheGridOnly() {
        QCOMPARE(QApplication::focusWidget(), Form1->EFam);
        QTest::keyClick(Form1->EFam, Qt::Key_Tab);
        QCOMPARE(QApplication::focusWidget(), Form1->DBGridEh1);
        QTest::keyClick(Form1->DBGridEh1, Qt::Key_Tab);
        QCOMPARE(QApplication::focusWidget(), Form1->EFam);
        // Shift+Tab reaches a widget as Key_Backtab with Shift set, not as Key_Tab.
        QTest::keyClick(Form1->EFam, Qt::Key_Backtab, Qt::ShiftModifier);
        QCOMPARE(QApplication::focusWidget(), Form1->DBGridEh1);
        QCOMPARE(Form1->EFam->text(), QString());
    }

    // The memo is no tab stop, but once clicked into, Tab goes on in the tab order: to the grid.
    void tabFromTheMemoGoesToTheGrid() {
        QTest::mouseClick(Form1->DBMemo1->viewport(), Qt::LeftButton);
        QCOMPARE(QApplication::focusWidget(), Form1->DBMemo1);
        // A QPlainTextEdit can take Tab as a character to insert. The comparison of the text below
        // makes sure that the key moved the focus and left the entry unchanged.
        QTest::keyClick(Form1->DBMemo1, Qt::Key_Tab);
        QCOMPARE(QApplication::focusWidget(), Form1->DBGridEh1);
        QCOMPARE(Form1->DBMemo1->toPlainText(), QStringLiteral("Грубое сукно."));
    }

    void highlightStaysWhileTheBoxHasTheFocus() {
        QCOMPARE(QApplication::focusWidget(), Form1->EFam);
        const QPalette& p = Form1->DBGridEh1->palette();
        // Qt picks the colour group by the state of the widget and its window. With the same
        // highlight in both groups the current row looks the same in either.
        QCOMPARE(p.color(QPalette::Inactive, QPalette::Highlight), p.color(QPalette::Active, QPalette::Highlight));
        const QImage shot = Form1->DBGridEh1->viewport()->grab().toImage();
        const QRect cell = Form1->DBGridEh1->visualRect(Form1->DBGridEh1->currentIndex());
        // Three pixels from the right edge lies beyond the short headword аба, so the sampled
        // pixel is row background and not part of a letter. The viewport is grabbed, not the grid,
        // so that it shares the coordinates of visualRect().
        QCOMPARE(QColor(shot.pixel(shot.width() - 3, cell.center().y())),
                 p.color(QPalette::Active, QPalette::Highlight));
    }

    void gridModelStaysConsistent() {
        // Watches the model's signals and answers while the test types, and reports a broken model
        // contract as a test failure. It must exist before the typing to see the change of volume.
        QAbstractItemModelTester tester(Form1->DBGridEh1->model(),
                                        QAbstractItemModelTester::FailureReportingMode::QtTest);
        QSignalSpy resets(Form1->DBGridEh1->model(), &QAbstractItemModel::modelReset);
        typeText(Form1->EFam, "абаж");
        QCOMPARE(resets.size(), 0); // the same volume: locates only
        // Empties the box so that "па" is a look-up of its own; it opens volume p, whose two rows
        // are парта and пнуть after sorting.
        Form1->EFam->clear();
        typeText(Form1->EFam, "па");
        QCOMPARE(Form1->DBGridEh1->model()->rowCount(), 2);
        // The headword and the entry.
        QCOMPARE(Form1->DBGridEh1->model()->columnCount(), 2);
        QCOMPARE(Form1->DBGridEh1->model()->index(0, 0).data().toString(), QStringLiteral("парта"));
        QCOMPARE(Form1->DBGridEh1->model()->flags(Form1->DBGridEh1->model()->index(0, 0)) & Qt::ItemIsEditable,
                 Qt::ItemFlags());
    }

    void layoutOfTheWindow() {
        QCOMPARE(Form1->size(), QSize(399, 306));
        // Minimum and maximum equal to the size mean that the window cannot be resized, which goes
        // with the missing maximize button checked below.
        QCOMPARE(Form1->minimumSize(), QSize(399, 306));
        QCOMPARE(Form1->maximumSize(), QSize(399, 306));
        QCOMPARE(Form1->windowTitle(),
                 QStringLiteral("Л. В. Тальмиров и Е. К. Орнескова. Толковый словарь русского языка"));
        const Qt::WindowFlags flags = Form1->windowFlags();
        QVERIFY(flags & Qt::WindowMinimizeButtonHint);
        QVERIFY(flags & Qt::WindowSystemMenuHint);
        QVERIFY(!(flags & Qt::WindowMaximizeButtonHint));
        QCOMPARE(Form1->palette().color(QPalette::Window), QApplication::palette().color(QPalette::Button));
        // The property keeps the family name given by the layout. The font itself may name another
        // installed face, which arialResolvesToAMetricCompatibleFace() checks.
        QCOMPARE(Form1->property("layoutFamily").toString(), QStringLiteral("Arial"));
        QCOMPARE(Form1->font().pixelSize(), 11);
        QVERIFY(Form1->font().bold());
        QCOMPARE(Form1->palette().color(QPalette::WindowText), QColor(0, 128, 128));
        const QRect screen = Form1->screen()->availableGeometry();
        // One pixel of tolerance, because the centre of a rectangle with an even width or height
        // is rounded to a whole pixel.
        QVERIFY(qAbs(Form1->frameGeometry().center().x() - screen.center().x()) <= 1);
        QVERIFY(qAbs(Form1->frameGeometry().center().y() - screen.center().y()) <= 1);
        QVERIFY(!Form1->windowIcon().isNull());
        QCOMPARE(Form1->windowIcon().availableSizes().value(0), QSize(48, 48));
    }

    void layoutOfTheComponents_data() {
        QTest::addColumn<QString>("name");
        QTest::addColumn<QRect>("bounds");
        // Compared for labels, push buttons and plain text edits; for other widgets it is not
        // looked at. For DBMemo1 it is the entry of the row current at start-up.
        QTest::addColumn<QString>("text");
        QTest::addColumn<QString>("family");
        QTest::addColumn<int>("pixels");
        QTest::addColumn<bool>("bold");
        QTest::addColumn<QColor>("colour");
        QTest::addColumn<int>("charset");
        QTest::addColumn<int>("focus");
        const QColor teal(0, 128, 128), black(0, 0, 0);
        // Label1 expects the application's own text colour, unlike the teal of the other labels,
        // so the value is read from the palette instead of being written as a number.
        const QColor windowText = QApplication::palette().color(QPalette::WindowText);
        const int none = Qt::NoFocus, click = Qt::ClickFocus, tab = Qt::StrongFocus;
        QTest::newRow("Label1") << "Label1" << QRect(8, 114, 35, 13) << "Поиск:"
                                << "MS Sans Serif" << 11 << false << windowText << 1 << none;
        QTest::newRow("Image1") << "Image1" << QRect(16, 16, 65, 73) << ""
                                << "Arial" << 11 << true << teal << 204 << none;
        QTest::newRow("Label2") << "Label2" << QRect(101, 23, 63, 14) << "ТОЛКОВЫЙ"
                                << "Arial" << 11 << true << teal << 204 << none;
        QTest::newRow("Label3") << "Label3" << QRect(107, 41, 54, 14) << "СЛОВАРЬ"
                                << "Arial" << 11 << true << teal << 204 << none;
        QTest::newRow("Label4") << "Label4" << QRect(104, 58, 59, 14) << "РУССКОГО"
                                << "Arial" << 11 << true << teal << 204 << none;
        QTest::newRow("Label5") << "Label5" << QRect(114, 73, 40, 14) << "ЯЗЫКА"
                                << "Arial" << 11 << true << teal << 204 << none;
        QTest::newRow("EFam") << "EFam" << QRect(48, 111, 153, 23) << ""
                              << "Arial" << 12 << true << teal << 204 << tab;
        QTest::newRow("DBMemo1") << "DBMemo1" << QRect(8, 148, 385, 129) << "Грубое сукно."
                                 << "Arial" << 12 << true << teal << 204 << click;
        QTest::newRow("Button1") << "Button1" << QRect(377, 286, 16, 15) << "?"
                                 << "Arial" << 11 << false << black << 1 << click;
        QTest::newRow("DBGridEh1") << "DBGridEh1" << QRect(216, 12, 177, 123) << ""
                                   << "Arial" << 11 << true << teal << 204 << tab;
    }
    void layoutOfTheComponents() {
        QFETCH(QString, name);
        QFETCH(QRect, bounds);
        QFETCH(QString, text);
        QFETCH(QString, family);
        QFETCH(int, pixels);
        QFETCH(bool, bold);
        QFETCH(QColor, colour);
        QFETCH(int, charset);
        QFETCH(int, focus);
        auto* widget = qobject_cast<QWidget*>(Form1->FindComponent(name));
        QVERIFY(widget);
        QCOMPARE(widget->parentWidget(), Form1);
        // For a label the stored width is a minimum: with 35 stored and a text 37.2 wide, rounding
        // up gives 38, while a text 30 wide keeps 35. The position and height stay as stored.
        if (auto* label = qobject_cast<QLabel*>(widget)) {
            // Labels size themselves to their text: the stored width, or wider when the font needs it.
            QCOMPARE(label->text(), text);
            const int needed = int(std::ceil(QFontMetricsF(label->font()).horizontalAdvance(text)));
            QCOMPARE(label->geometry(),
                     QRect(bounds.topLeft(), QSize(std::max(bounds.width(), needed), bounds.height())));
        } else {
            QCOMPARE(widget->geometry(), bounds);
        }
        if (auto* button = qobject_cast<QPushButton*>(widget))
            QCOMPARE(button->text(), text);
        if (auto* memo = qobject_cast<QPlainTextEdit*>(widget))
            QCOMPARE(memo->toPlainText(), text);
        // A widget without a property of its own gives an invalid QVariant, and the form's value
        // applies instead. The charset below follows the same rule.
        const QVariant layoutFamily = widget->property("layoutFamily");
        QCOMPARE((layoutFamily.isValid() ? layoutFamily : Form1->property("layoutFamily")).toString(), family);
        QCOMPARE(widget->font().pixelSize(), pixels);
        // font() is the size asked for and QFontInfo the size of the font found; comparing both
        // shows a face that lacks the wanted size.
        QCOMPARE(QFontInfo(widget->font()).pixelSize(), pixels);
        QCOMPARE(widget->font().bold(), bold);
        // Read through the widget's own foreground role, since different kinds of widget draw
        // their text with different palette roles.
        QCOMPARE(widget->palette().color(widget->foregroundRole()), colour);
        const QVariant own = widget->property("charset");
        QCOMPARE((own.isValid() ? own : Form1->property("charset")).toInt(), charset);
        QCOMPARE(int(widget->focusPolicy()), focus);
    }

    // Arial and MS Sans Serif are drawn with Arial or its metric twin, and the font names that
    // installed face itself: a family that is not there costs a fontconfig fallback search per script.
    void arialResolvesToAMetricCompatibleFace() {
        // Direct children only: inner parts such as viewports and scroll bars are not components
        // of the layout. The form itself is added in front because widgets without a font of their
        // own take it from there.
        QList<QWidget*> widgets = Form1->findChildren<QWidget*>(Qt::FindDirectChildrenOnly);
        widgets.prepend(Form1);
        for (QWidget* widget : widgets) {
            // The face really used for drawing. The second check below is about the name asked
            // for, which can be missing from the system even when the drawing falls back to a
            // fitting face.
            const QString face = QFontInfo(widget->font()).family();
            QVERIFY2(face == "Arial" || face.startsWith("Liberation Sans"),
                     qPrintable(widget->objectName() + ": " + face));
            QVERIFY2(QFontDatabase::hasFamily(widget->font().family()),
                     qPrintable(widget->objectName() + ": " + widget->font().family()));
        }
    }

    void theLogoIsDrawnUnscaledAndClipped() {
        const QImage& logo = Form1->Image1->Picture();
        QCOMPARE(logo.size(), QSize(70, 78));
        const QImage shot = Form1->Image1->grab().toImage();
        // The component is five pixels smaller than the logo both ways, so the right and lower
        // edges are cut off. In a scaled drawing the corner (64, 72) would show a pixel from near
        // the logo's own corner (69, 77) instead of the same one.
        QCOMPARE(shot.size(), QSize(65, 73));
        for (QPoint p : {QPoint(0, 0), QPoint(30, 40), QPoint(64, 72)})
            QCOMPARE(QColor(shot.pixel(p)), QColor(logo.pixel(p)));
    }

    void theGridShowsRowsOnly() {
        tk::TDBGridEh* grid = Form1->DBGridEh1;
        QVERIFY(grid->horizontalHeader()->isHidden());
        QVERIFY(grid->verticalHeader()->isHidden());
        QVERIFY(!grid->showGrid());
        QCOMPARE(grid->horizontalScrollBarPolicy(), Qt::ScrollBarAlwaysOff);
        QCOMPARE(grid->editTriggers(), QAbstractItemView::NoEditTriggers);
        QCOMPARE(grid->verticalHeader()->sectionResizeMode(0), QHeaderView::Fixed);
        // With the first column at least as wide as the viewport, the second begins at or beyond
        // its right edge, so the entry is never seen in the list.
        QVERIFY(grid->columnWidth(0) >= grid->viewport()->width());
        QCOMPARE(grid->columnViewportPosition(1), grid->columnWidth(0)); // baza after ogl, out of view
        QCOMPARE(grid->rowHeight(0), grid->rowHeight(20));
    }

    void closingTheWindowEndsTheLoop() {
        // Run() does not return until the loop ends, so the close is queued beforehand and happens
        // once the loop is running.
        QTimer::singleShot(0, Form1, [] { Form1->close(); });
        QCOMPARE(app_->application.Run(), 0);
        // The closed window still exists, merely hidden; cleanup() destroys it later with the
        // application object.
        QVERIFY(!Form1->isVisible());
        QCOMPARE(app_->errors.texts, QStringList());
    }

    void missingFile() {
        // init() has already started a window over the good dictionary. It has to be ended first,
        // since the application object and Form1 are used again for the empty folder.
        cleanup();
        start(emptyDir_.path());
        if (QTest::currentTestFailed())
            return;                             // start() said why
        QCOMPARE(app_->errors.texts.size(), 1); // reported while the window was created
        QCOMPARE(app_->errors.captions, QStringList{kTitle});
        QVERIFY2(app_->errors.texts[0].contains("db1.mdb"), qPrintable(app_->errors.texts[0]));
        QVERIFY(Form1->isVisible());
        QVERIFY(!Form1->ADOTable1->Active());
        // The name of the volume is set even though opening it failed, so it does not show that
        // any data is there; Active() does.
        QCOMPARE(Form1->ADOTable1->TableName(), QStringLiteral("a"));
        QCOMPARE(Form1->DBGridEh1->model()->rowCount(), 0);
        QCOMPARE(Form1->DBMemo1->toPlainText(), QString());

        typeText(Form1->EFam, "а"); // the closed volume is opened again: the file is still missing
        QCOMPARE(app_->errors.texts.size(), 2);
        QVERIFY2(app_->errors.texts[1].contains("не найден"), qPrintable(app_->errors.texts[1]));

        // Return empties the box, and the count stays at 2 because an empty text does not try to
        // open the volume again.
        QTest::keyClick(Form1->EFam, Qt::Key_Return);
        QCOMPARE(app_->errors.texts.size(), 2); // the empty text stops at once
        typeText(Form1->EFam, "б");
        QCOMPARE(app_->errors.texts.size(), 3);
        QVERIFY2(app_->errors.texts[2].contains("db1.mdb"), qPrintable(app_->errors.texts[2]));
        // The switch to b is kept although b could not be opened. Each look-up with text thus
        // reports one message of its own: one at the start, one for "а" and one for "б".
        QCOMPARE(Form1->ADOTable1->TableName(), QStringLiteral("b"));
        QVERIFY(!Form1->ADOTable1->Active());
        QCOMPARE(app_->errors.captions, QStringList(3, kTitle));
        QVERIFY(Form1->isVisible());
    }
};

QTEST_MAIN(MainWindowTest)
#include "test_main_window.moc"
