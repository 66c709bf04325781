// The toolkit's pieces on their own: the handler dispatcher and the error box, the edit's events
// and key codes, the picture decoder, the layout fonts, and the data-aware memo and grid over a
// small fake data set.

#include "Application.h"
#include "Controls.h"
#include "DataSet.h"
#include "DataSetModel.h"
#include "Form.h"
#include "Jpeg.h"
#include "VirtualKey.h"
#include "WindowFixture.h"

#include <QAbstractItemModelTester>
#include <QBuffer>
#include <QFile>
#include <QFontDatabase>
#include <QKeyEvent>
#include <QMessageBox>
#include <QScrollBar>
#include <QSignalSpy>
#include <QStyle>
#include <QTest>
#include <QTimer>

#include <algorithm>
#include <stdexcept>

namespace {

// Rows of (headword, entry); reading the entry of a row listed in `broken` throws.
class FakeDataSet : public tk::TDataSet {
public:
    // The two lists run in parallel, one index per row. The row count comes from headwords alone,
    // so entries must be at least as long or reading a field goes out of range.
    QStringList headwords, entries;
    // The default matches no row number, so each entry is readable until a test picks a row to
    // break.
    int brokenRow = -1;
    int openCount = 0;

    bool Active() const override { return active_; }
    // A repeated call returns before the signal, so one real opening gives one reset. The state is
    // set first because slots connected directly run inside the emit and already ask for the row
    // count and current row.
    void Open() override {
        if (active_)
            return;
        active_ = true;
        ++openCount;
        // An empty set has no first row to stand on, so the current row stays -1 even though the
        // set is open.
        current_ = headwords.isEmpty() ? -1 : 0;
        Q_EMIT rowsReset();
    }
    // The flag and the row are cleared before the signal, so a listener that reloads during the
    // reset finds zero rows and no current one.
    void Close() override {
        if (!active_)
            return;
        active_ = false;
        current_ = -1;
        Q_EMIT rowsReset();
    }
    // A closed set reports no rows although the lists keep theirs. Tests rely on this to fill or
    // extend the lists between Close and Open.
    int RecordCount() const override { return active_ ? int(headwords.size()) : 0; }
    int RecNo() const override { return current_; }
    // Rows count from 0: with 200 rows, 0 to 199 are accepted and 200 throws. A refused row leaves
    // the current one as it was and sends no signal, while setting the same row again does send
    // one.
    void SetRecNo(int row) override {
        if (!active_ || row < 0 || row >= headwords.size())
            throw std::runtime_error("Строки нет.");
        current_ = row;
        Q_EMIT currentChanged(row);
    }
    int FieldCount() const override { return 2; }
    QString FieldName(int field) const override { return field == 0 ? "ogl" : "baza"; }
    // The strict way to read a field: a closed set or the broken entry throws, which is how the
    // tests bring an error up through a control. The headword of the broken row still reads
    // normally.
    QString FieldText(int row, int field) const override {
        if (!active_)
            throw std::runtime_error("Набор данных закрыт.");
        if (field == 1 && row == brokenRow)
            throw std::runtime_error("Запись повреждена.");
        return field == 0 ? headwords.at(row) : entries.at(row);
    }
    // The lenient counterpart of FieldText for drawing cells: a bad row or a closed set gives an
    // empty string. The entry column gives a fixed marker without touching the entry, so a broken
    // row can still be listed.
    QString DisplayText(int row, int field) const override {
        if (!active_ || row < 0 || row >= headwords.size())
            return {};
        return field == 0 ? headwords.at(row) : QStringLiteral("(MEMO)");
    }

private:
    bool active_ = false;
    // Zero-based, with -1 while the set is closed or empty.
    int current_ = -1;
};

// Derives from nothing, so a handler for std::exception does not catch it and there is no message
// to take from it.
struct NonStandardFailure {};

// A grid of the main window's size over a fake data set of `rows` rows, linked through a source.
struct GridRig {
    // The order of these three members matters: they are destroyed in reverse, so the grid goes
    // first, then the source, then the data, and neither link is left pointing at a dead object.
    FakeDataSet data;
    tk::TDataSource source;
    tk::TDBGridEh grid{nullptr};
    // Leaves the data set closed and the grid unlinked. Each test calls SetDataSource on the grid
    // and Open on the data itself, so it can check the state before and after either step.
    explicit GridRig(int rows) {
        for (int i = 0; i < rows; ++i) {
            // Pads the number to three digits with zeros, so row 5 becomes слово005.
            data.headwords << QStringLiteral("слово%1").arg(i, 3, 10, QChar('0'));
            data.entries << QStringLiteral("Статья %1.").arg(i);
        }
        source.SetDataSet(&data);
        grid.resize(177, 123);
    }
};

} // namespace

// Each test function runs between init and cleanup with its own application object, so errors
// recorded by one test cannot show up in the next. A test that expects no error compares the
// recorded texts with an empty list.
class ToolkitTest : public QObject {
    Q_OBJECT
    std::unique_ptr<windowtest::TestApplication> app_;

private Q_SLOTS:
    // The title given here is the caption that the error checks below expect.
    void init() { app_ = std::make_unique<windowtest::TestApplication>("Заголовок"); }
    // Destroys the application before the next init builds another, so two of them do not exist at
    // once. QtTest calls this after a failed test too.
    void cleanup() { app_.reset(); }

    // Each of the first two handlers throws in its own way, and the third shows that neither
    // exception got out of Dispatch. Had one escaped, the test would have ended there.
    void dispatcherReportsAndGoesOn() {
        bool after = false;
        tk::Dispatch([] { throw std::runtime_error("Файл не найден."); });
        tk::Dispatch([] { throw NonStandardFailure{}; });
        tk::Dispatch([&] { after = true; });
        QVERIFY(after);
        // The order of the list shows one report per failure. The object that is no std::exception
        // still gets its report, with an empty text.
        QCOMPARE(app_->errors.texts, (QStringList{"Файл не найден.", ""}));
        QCOMPARE(app_->errors.captions, (QStringList{"Заголовок", "Заголовок"}));
    }

    void handleExceptionReports_data() {
        QTest::addColumn<int>("kind"); // 0: a std::exception, 1: another object, 2: no exception
        QTest::addColumn<QStringList>("shown");
        QTest::newRow("a std::exception shows its message") << 0 << QStringList{"Том «б» не найден."};
        QTest::newRow("another object shows an empty message") << 1 << QStringList{""};
        QTest::newRow("a null pointer holds no exception: nothing shows") << 2 << QStringList{};
    }
    void handleExceptionReports() {
        QFETCH(int, kind);
        QFETCH(QStringList, shown);
        // make_exception_ptr wraps the object without a throw in the test itself. The
        // default-constructed pointer is null and stands for the case with nothing to report.
        const std::exception_ptr error = kind == 0 ? std::make_exception_ptr(std::runtime_error("Том «б» не найден."))
                                         : kind == 1 ? std::make_exception_ptr(NonStandardFailure{})
                                                     : std::exception_ptr();
        app_->application.HandleException(error);
        QCOMPARE(app_->errors.texts, shown);
        // Builds as many copies of the title as texts expected: one for kinds 0 and 1, none for
        // kind 2, where a lone caption would also fail.
        QCOMPARE(app_->errors.captions, QStringList(shown.size(), "Заголовок"));
    }

    void initializeGivesRussianQtTexts() {
        // Initialize ran in init(); the translation ships with the test dependencies.
        QCOMPARE(QCoreApplication::translate("QLineEdit", "&Copy"), QStringLiteral("&Копировать"));
        QCOMPARE(QApplication::style()->name(), QStringLiteral("windows"));
    }

    void errorBoxIsACriticalBoxWithOk() {
        // Takes away the report function that records errors for the other tests, so ShowException
        // brings up a real message box.
        app_->application.SetErrorReport({});
        QString caption, text;
        QMessageBox::Icon icon = QMessageBox::NoIcon;
        QMessageBox::StandardButtons buttons;
        // Must be queued before ShowException, which does not return until the box closes. The
        // timer fires inside the box's own event loop, copies what the checks need while the box
        // exists, then accepts it to end that loop.
        QTimer::singleShot(0, [&] {
            auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
            QVERIFY(box);
            caption = box->windowTitle();
            text = box->text();
            icon = box->icon();
            buttons = box->standardButtons();
            box->accept();
        });
        app_->application.ShowException("Том не найден.");
        QCOMPARE(caption, QStringLiteral("Заголовок"));
        QCOMPARE(text, QStringLiteral("Том не найден."));
        QCOMPARE(icon, QMessageBox::Critical);
        QCOMPARE(buttons, QMessageBox::StandardButtons(QMessageBox::Ok));
    }

    void editChangeEventOnEveryChange() {
        tk::TEdit edit(nullptr);
        QStringList seen;
        edit.OnChange = [&] { seen << edit.text(); };
        // Typing two letters and a backspace makes three changes: а, аб, and а again. Each is
        // recorded from inside the handler, so the edit must already hold the new text when it is
        // called.
        windowtest::typeText(&edit, "аб\b");
        edit.setText("в");
        edit.setText("в"); // the same text: no change
        // The first clear takes в to an empty text and is recorded. The second finds the edit
        // empty already and adds nothing, which leaves five entries in all.
        edit.clear();
        edit.clear();
        QCOMPARE(seen, (QStringList{"а", "аб", "а", "в", ""}));
    }

    void editChangeHandlerErrorGoesToTheBox() {
        tk::TEdit edit(nullptr);
        edit.OnChange = [] { throw std::runtime_error("Ошибка поиска."); };
        // The handler throws on each of the two letters, hence two equal reports. The second
        // letter arriving shows that the first error did not break the edit.
        windowtest::typeText(&edit, "аб");
        QCOMPARE(edit.text(), QStringLiteral("аб")); // the edit goes on
        QCOMPARE(app_->errors.texts, (QStringList{"Ошибка поиска.", "Ошибка поиска."}));
    }

    // For letters, Qt's key is the code of the capital: 0x424 is Ф, sent with the text ф. The
    // expected code is that of the physical key, so ф gives 0x41, the same as Latin A.
    void keyDownCodes_data() {
        QTest::addColumn<int>("key");
        QTest::addColumn<QString>("text");
        QTest::addColumn<int>("code");
        QTest::newRow("Enter") << int(Qt::Key_Return) << "\r" << 13;
        QTest::newRow("keypad Enter") << int(Qt::Key_Enter) << "\r" << 13;
        QTest::newRow("Latin a is A") << int(Qt::Key_A) << "a" << 0x41;
        QTest::newRow("digit 7") << int(Qt::Key_7) << "7" << 0x37;
        QTest::newRow("Russian ф on the A key") << 0x424 << "ф" << 0x41;
        QTest::newRow("Russian й on the Q key") << 0x419 << "й" << 0x51;
        QTest::newRow("Russian ж on the ; key") << 0x416 << "ж" << 0xBA;
        QTest::newRow("Russian ё on the ` key") << 0x401 << "ё" << 0xC0;
        QTest::newRow("Backspace") << int(Qt::Key_Backspace) << "" << 8;
        QTest::newRow("Escape") << int(Qt::Key_Escape) << "" << 27;
        QTest::newRow("Down") << int(Qt::Key_Down) << "" << 40;
        QTest::newRow("F1") << int(Qt::Key_F1) << "" << 0x70;
    }
    void keyDownCodes() {
        QFETCH(int, key);
        QFETCH(QString, text);
        QFETCH(int, code);
        tk::TEdit edit(nullptr);
        // The handler's code is an unsigned 16-bit number, so -1 cannot come from it. If the
        // handler is not called at all, the comparison fails.
        int seen = -1;
        edit.OnKeyDown = [&](quint16& k, Qt::KeyboardModifiers) { seen = k; };
        QTest::sendKeyEvent(QTest::Press, &edit, Qt::Key(key), text, Qt::NoModifier);
        QCOMPARE(seen, code);
    }

    // The handler gets the code by reference, and writing zero there swallows the key. The code is
    // that of the key, so a small a arrives as 'A' and is dropped, while b and c go through.
    void keyDownZeroStopsTheEdit() {
        tk::TEdit edit(nullptr);
        edit.OnKeyDown = [](quint16& k, Qt::KeyboardModifiers) {
            if (k == 'A')
                k = 0;
        };
        QTest::keyClicks(&edit, "abc");
        QCOMPARE(edit.text(), QStringLiteral("bc"));
    }

    void jpegDecoding() {
        QFile logo(QStringLiteral(WINDOW_TEST_LOGO));
        QVERIFY(logo.open(QIODevice::ReadOnly));
        const QByteArray data = logo.readAll();
        const QImage image = tk::DecodeJpeg(data);
        QCOMPARE(image.size(), QSize(70, 78));
        // Broken pictures give no picture, never a crash.
        QVERIFY(tk::DecodeJpeg(data.left(20)).isNull());
        // Starts with the bytes a JPEG starts with, so the refusal has to come from the decoding
        // and not from a look at the signature. The length of 12 includes the literal's closing
        // zero: 3 bytes, a space, 7 letters and the zero.
        QVERIFY(tk::DecodeJpeg(QByteArray("\xFF\xD8\xFF garbage", 12)).isNull());
        QVERIFY(tk::DecodeJpeg(QByteArray()).isNull());
        QVERIFY(!tk::LooksLikeJpeg("\x89PNG"));
        QFile icon(QStringLiteral(WINDOW_TEST_ICON));
        QVERIFY(icon.open(QIODevice::ReadOnly));
        // DecodePicture has to work out the format from the bytes, as no name or type is passed.
        // The same call takes the icon here and the JPEG in the next check.
        QCOMPARE(tk::DecodePicture(icon.readAll()).size(), QSize(48, 48));
        QCOMPARE(tk::DecodePicture(data).size(), QSize(70, 78));
        // A stored picture is decoded once: the second call shares the first one's image.
        const QImage stored = tk::StoredPicture(WINDOW_TEST_LOGO);
        QCOMPARE(stored.size(), QSize(70, 78));
        // Equal cache keys mean that both QImage objects share one block of pixels. Comparing the
        // pixels would also pass if the file had been decoded twice.
        QCOMPARE(tk::StoredPicture(WINDOW_TEST_LOGO).cacheKey(), stored.cacheKey());
        QVERIFY(tk::StoredPicture("/nonexistent/logo.jpg").isNull());
        tk::TImage control(nullptr);
        // A refused picture must be reported by the return value and also leave the control
        // without an image.
        QVERIFY(!control.LoadPicture(QByteArray("not a picture")));
        QVERIFY(control.Picture().isNull());
    }

    // The logo decoded shows the colours resources/art/make.sh draws it with, where it draws them (within
    // what JPEG's compression moves a colour): channels in order, rows top down, nothing shifted.
    void logoDecodesToItsColours_data() {
        QTest::addColumn<QPoint>("at");
        QTest::addColumn<QColor>("colour");
        QTest::newRow("ground right of the card") << QPoint(67, 40) << QColor("#eef5f4");
        QTest::newRow("card between the letters and the book") << QPoint(33, 27) << QColor("#fdfcf7");
        QTest::newRow("left page") << QPoint(20, 41) << QColor("#ffffff");
        QTest::newRow("card's left edge, teal") << QPoint(1, 30) << QColor("#008080");
        QTest::newRow("stroke of the letter A, teal") << QPoint(18, 15) << QColor("#008080");
        QTest::newRow("book cover below the left page, deep teal") << QPoint(8, 52) << QColor("#005f5f");
    }
    void logoDecodesToItsColours() {
        QFETCH(QPoint, at);
        QFETCH(QColor, colour);
        QFile logo(QStringLiteral(WINDOW_TEST_LOGO));
        QVERIFY(logo.open(QIODevice::ReadOnly));
        const QImage image = tk::DecodeJpeg(logo.readAll());
        QCOMPARE(image.size(), QSize(70, 78));
        const QColor decoded = image.pixelColor(at);
        // Takes the worst of the three channels, so one bad channel is not averaged away. For teal
        // #008080, a decoded (9, 120, 131) is off by 9 and passes, while swapped red and blue
        // would give (128, 128, 0), off by 128.
        const int off = std::max({qAbs(decoded.red() - colour.red()), qAbs(decoded.green() - colour.green()),
                                  qAbs(decoded.blue() - colour.blue())});
        QVERIFY2(off <= 12, qPrintable(QStringLiteral("%1, drawn as %2").arg(decoded.name(), colour.name())));
    }

    void layoutFamiliesResolveToInstalledFaces_data() {
        QTest::addColumn<QString>("family");
        QTest::addColumn<QString>("face"); // empty: Arial or its metric twin Liberation Sans
        // The family is looked up on the machine running the test, so this row does not depend on
        // a particular font being installed. The same name is both the request and the expected
        // answer.
        QTest::newRow("an installed family is kept")
            << QFontDatabase::families().value(0) << QFontDatabase::families().value(0);
        QTest::newRow("Arial is Arial or its twin") << "Arial"
                                                    << "";
        QTest::newRow("MS Sans Serif is drawn as Arial") << "MS Sans Serif"
                                                         << "";
        QTest::newRow("an unknown family is left to fontconfig") << "No Such Face 7"
                                                                 << "No Such Face 7";
    }
    void layoutFamiliesResolveToInstalledFaces() {
        QFETCH(QString, family);
        QFETCH(QString, face);
        const QString installed = tk::InstalledFamily(family);
        if (face.isEmpty()) {
            QVERIFY2(installed == "Arial" || installed == "Liberation Sans", qPrintable(installed));
            QVERIFY(QFontDatabase::hasFamily(installed));
        } else {
            QCOMPARE(installed, face);
        }
        // The first answer is kept in `installed`, so a lookup that changed its mind the second
        // time would show here.
        QCOMPARE(tk::InstalledFamily(family), installed); // the same answer from the cache

        const QByteArray name = family.toUtf8();
        // The row takes a plain pointer into the bytes of `name`, so `name` has to be a variable
        // that lives as long as the row is used, not a temporary.
        const tk::Font row{.family = name.constData(), .pixelHeight = 13, .bold = true, .underline = true};
        QWidget widget;
        tk::ApplyFont(&widget, row);
        QCOMPARE(widget.font().family(), installed);
        // The property keeps the family as the layout asked for it, while the font holds the face
        // found for it. For MS Sans Serif the two differ.
        QCOMPARE(widget.property("layoutFamily").toString(), family);
        QCOMPARE(widget.font().pixelSize(), 13);
        QVERIFY(widget.font().bold());
        QVERIFY(widget.font().underline());
    }

    void memoFollowsTheCurrentRow() {
        GridRig rig(3);
        FakeDataSet& data = rig.data;
        data.brokenRow = 2;
        tk::TDataSource& source = rig.source;
        tk::TDBMemo memo(nullptr);
        // Field and source are both set while the data set is closed, so the text that appears
        // later must come from the signal sent by Open.
        memo.SetDataField("baza");
        memo.SetDataSource(&source);
        QCOMPARE(memo.toPlainText(), QString()); // closed
        data.Open();
        QCOMPARE(memo.toPlainText(), QStringLiteral("Статья 0."));
        data.SetRecNo(1);
        QCOMPARE(memo.toPlainText(), QStringLiteral("Статья 1."));
        QCOMPARE(app_->errors.texts, QStringList());
        // Reading this row throws. The memo must go empty instead of keeping the entry of row 1
        // under the wrong headword, and the error must be reported exactly once.
        data.SetRecNo(2);
        QCOMPARE(memo.toPlainText(), QString());
        QCOMPARE(app_->errors.texts, QStringList{"Запись повреждена."});
        data.Close();
        QCOMPARE(memo.toPlainText(), QString());
        QVERIFY(memo.isReadOnly());
        QCOMPARE(memo.verticalScrollBarPolicy(), Qt::ScrollBarAlwaysOn);
        QCOMPARE(memo.lineWrapMode(), QPlainTextEdit::WidgetWidth);
        QVERIFY(memo.textInteractionFlags() & Qt::TextSelectableByMouse);
    }

    // A new entry shows from its start: scrolled to the top, the caret before its first character,
    // nothing selected, whatever the user did in the entry before.
    void memoShowsEachEntryFromItsStart() {
        GridRig rig(3);
        FakeDataSet& data = rig.data;
        QString longEntry;
        for (int line = 0; line < 200; ++line)
            longEntry += QStringLiteral("Строка %1 длинной статьи.\n").arg(line);
        data.entries[0] = longEntry;
        // Begins with the same 200 lines as row 0 and is just as tall, so an old scroll position
        // or caret would still be possible in it and would be noticed.
        data.entries[1] = longEntry + QStringLiteral("Другая.");
        tk::TDBMemo memo(nullptr);
        // A view this low cannot hold 200 lines, which gives the scroll bar a range to move in.
        memo.resize(385, 129);
        memo.SetDataField("baza");
        memo.SetDataSource(&rig.source);
        memo.show();
        data.Open();
        QCOMPARE(memo.toPlainText(), longEntry);
        memo.moveCursor(QTextCursor::End, QTextCursor::KeepAnchor); // the user selects to the end
        // Makes sure the view really left the top. Without this, the checks for zero below could
        // pass with nothing having been reset.
        QVERIFY(memo.verticalScrollBar()->value() > 0);
        // The order covers the three kinds of change: long to long, long to short, and short to
        // long.
        for (int row : {1, 2, 0}) {
            data.SetRecNo(row);
            QCOMPARE(memo.toPlainText(), data.entries.at(row));
            QCOMPARE(memo.verticalScrollBar()->value(), 0);
            QCOMPARE(memo.textCursor().position(), 0);
            QVERIFY(!memo.textCursor().hasSelection());
            // Moves the caret away from the start again, so the next round does not begin in the
            // state it is meant to check.
            memo.moveCursor(QTextCursor::End);
        }
    }

    void gridModelOverADataSet() {
        GridRig rig(200);
        FakeDataSet& data = rig.data;
        tk::TDataSource& source = rig.source;
        tk::TDBGridEh& grid = rig.grid;
        // Attached before the source is linked and the set opened, so the tester watches the
        // model's signals through each later step and reports a broken rule as a test failure.
        QAbstractItemModelTester tester(grid.model(), QAbstractItemModelTester::FailureReportingMode::QtTest);
        grid.SetDataSource(&source);
        QCOMPARE(grid.model()->rowCount(), 0);
        // Created after the source is linked, so a reset caused by the linking itself is not
        // counted.
        QSignalSpy resets(grid.model(), &QAbstractItemModel::modelReset);
        data.Open();
        QCOMPARE(resets.size(), 1); // once per open
        QCOMPARE(grid.model()->rowCount(), 200);
        QCOMPARE(grid.model()->columnCount(), 2);
        QCOMPARE(grid.model()->index(5, 0).data().toString(), QStringLiteral("слово005"));
        QCOMPARE(grid.model()->index(5, 1).data().toString(), QStringLiteral("(MEMO)"));
        // Either no value or an empty one is accepted for editing, so an editor would have no cell
        // text to start from.
        QVERIFY(!grid.model()->index(5, 0).data(Qt::EditRole).isValid() ||
                grid.model()->index(5, 0).data(Qt::EditRole).toString().isEmpty());
        for (int row : {10, 150, 3})
            data.SetRecNo(row);
        QCOMPARE(resets.size(), 1); // moving the row never resets
        data.Close();
        QCOMPARE(grid.model()->rowCount(), 0);
    }

    // Rows and columns keep their sizes over the resets of volume switches, after a resize and a
    // font change between them: rows one line high, every column at least as wide as the view.
    void gridKeepsItsSizesOverResets() {
        GridRig rig(20);
        FakeDataSet& data = rig.data;
        tk::TDBGridEh& grid = rig.grid;
        grid.SetDataSource(&rig.source);
        grid.show();
        QVERIFY(QTest::qWaitForWindowExposed(&grid));
        // Reads the font, view and row count afresh at each call, so the same checks follow the
        // grid through its changes. The label names the stage in the failure message.
        const auto checkSizes = [&](const char* when) {
            // The expected row height is the line height of the grid's present font plus two
            // pixels, so it grows when the font does.
            const int line = QFontMetrics(grid.font()).height() + 2;
            const int rows = grid.model()->rowCount();
            QVERIFY2(rows > 0, when);
            // First, middle and last row: 0, 10 and 19 of the first 20, then 0, 250 and 499 after
            // the list grows. A size given to just the old rows would fail at the end.
            for (int row : {0, rows / 2, rows - 1})
                QVERIFY2(grid.rowHeight(row) == line, when);
            QVERIFY2(grid.columnWidth(0) >= grid.viewport()->width(), when);
            QVERIFY2(grid.columnWidth(1) == grid.columnWidth(0), when);
        };
        data.Open();
        checkSizes("first open");
        data.Close();
        // The lists grow while the set is closed and send no signal, so the grid learns of the 480
        // new rows from the reset that Open sends.
        for (int i = 20; i < 500; ++i) {
            data.headwords << QStringLiteral("слово%1").arg(i);
            data.entries << QString();
        }
        // Columns left at the width of the first opening would now be much narrower than the view.
        grid.resize(grid.width() * 4, grid.height());
        data.Open();
        checkSizes("reopened, wider, more rows");
        data.Close();
        // Changed while the set is closed, so the rows that return with the next opening have to
        // be measured with the new font.
        QFont larger = grid.font();
        larger.setPixelSize(24);
        grid.setFont(larger);
        data.Open();
        checkSizes("reopened, larger font");
    }

    void gridFollowsAndMovesTheDataSet() {
        GridRig rig(200);
        FakeDataSet& data = rig.data; // no structured binding: the lambdas below capture it (clang 14)
        tk::TDataSource& source = rig.source;
        tk::TDBGridEh& grid = rig.grid;
        grid.SetDataSource(&source);
        grid.show();
        QApplication::setActiveWindow(&grid);
        QVERIFY(QTest::qWaitForWindowActive(&grid));
        data.Open();
        QCOMPARE(grid.currentIndex().row(), 0);
        data.SetRecNo(150);
        QCOMPARE(grid.currentIndex().row(), 150);
        QCOMPARE(grid.selectionModel()->selectedRows().value(0).row(), 150);
        // The rectangle is in the viewport's coordinates, so both its edges must lie within the
        // viewport's height for the whole row to be seen. At 123 pixels high, the grid has to
        // scroll to get to row 150.
        const QRect cell = grid.visualRect(grid.currentIndex());
        QVERIFY(cell.top() >= 0 && cell.bottom() < grid.viewport()->height());
        // Moved by the data set, the row shows with two rows before and after it.
        QVERIFY(grid.visualRect(grid.model()->index(148, 0)).top() >= 0);
        QVERIFY(grid.visualRect(grid.model()->index(152, 0)).bottom() < grid.viewport()->height());

        QStringList order;
        // Connected after the opening and the move to row 150, so the list holds just what the
        // mouse click causes.
        connect(&data, &tk::TDataSet::currentChanged, this,
                [&](int row) { order << QStringLiteral("row %1").arg(row); });
        // Notes the data set's row at the moment of the click event. This shows that the set has
        // already moved when the handler runs, so a handler may read the clicked entry.
        grid.OnCellClick = [&](int column) { order << QStringLiteral("click %1 at %2").arg(column).arg(data.RecNo()); };
        const QModelIndex target = grid.indexAt(QPoint(5, 3)); // the top row: the current one is centred
        QVERIFY(target.isValid() && target.row() != 150);
        const QString row = QString::number(target.row());
        // Aims at the middle of the row's height, away from its borders, and 5 pixels from the
        // left, which is inside column 0.
        QTest::mouseClick(grid.viewport(), Qt::LeftButton, {}, QPoint(5, grid.visualRect(target).center().y()));
        // Both places marked %1 take the clicked row: for row 148 the text is "row 148, click 0 at
        // 148". It also proves that one click moves the set once and calls the handler once.
        QCOMPARE(order.join(", "), QStringLiteral("row %1, click 0 at %1").arg(row));
        QCOMPARE(app_->errors.texts, QStringList());
    }
};

// Creates the QApplication before any test runs, which the widgets need. The include after it
// brings in moc's output, required because the Q_OBJECT class is defined in a .cpp file.
QTEST_MAIN(ToolkitTest)
#include "test_toolkit.moc"
