// The About window for real: opened by clicks on the main window's "?" over a small dictionary,
// closed again, and its links clicked with a fake launcher first on PATH that records what it was
// asked to open (tests/support/FakeLauncher.h).

#include "FakeLauncher.h"
#include "ProductInfo.h"
#include "Unit1.h"
#include "Unit2.h"
#include "WindowFixture.h"

#include <QApplication>
#include <QDir>
#include <QFile>
#include <QPointer>
#include <QScreen>
#include <QTemporaryDir>
#include <QTest>

#include <QUrl>
#include <cmath>

#include <memory>

namespace {

// Closed About windows stay alive until the application object ends, so topLevelWidgets() still
// lists them; the visibility filter is what makes the counts in the tests mean windows a user
// sees.
QList<QWidget*> visibleWindows() {
    QList<QWidget*> shown;
    for (QWidget* w : QApplication::topLevelWidgets())
        if (w->isVisible())
            shown << w;
    return shown;
}

// Compares frame centres, title bar included, with the part of the screen that panels leave free.
// QRect::center() rounds down, so a one-pixel difference is accepted: with 800 free columns the
// middle is 399, and a window 158 wide passes at x = 321 (centre 399) as well as at x = 320
// (centre 398).
bool centredOnScreen(const QWidget* window) {
    const QPoint screen = window->screen()->availableGeometry().center();
    const QPoint centre = window->frameGeometry().center();
    return qAbs(centre.x() - screen.x()) <= 1 && qAbs(centre.y() - screen.y()) <= 1;
}

} // namespace

// Each test starts from the state init() builds: a new application object, the main window shown
// and active, and one About window already open, so two windows are visible before the test's own
// steps. cleanup() then requires that no error text was recorded and tears everything down.
class AboutWindowTest : public QObject {
    Q_OBJECT
    QTemporaryDir dir_; // db1.mdb, bin/ (the only folder on PATH), the launcher's records
    // The environment belongs to the whole process, so the value is held here from initTestCase()
    // until cleanupTestCase() puts it back.
    QByteArray savedPath_;
    std::unique_ptr<tk::Application> application_;
    // Built on *application_, so it must go first. Declaring it after application_ gives that
    // order on destruction too, since members are destroyed in reverse.
    std::unique_ptr<windowtest::ErrorRecorder> errors_;

    // A folder, not a file: init() deletes it with its contents and makes it again, so each test
    // and data row starts with no recorded launches.
    QString log() const { return dir_.filePath(QStringLiteral("launched")); }
    QString launcher() const { return dir_.filePath(QStringLiteral("bin/xdg-open")); }

    // `status` is the exit status the fake launcher ends with: 0 for a launch that works, 1 for
    // one that fails. A failed QVERIFY here marks the test as failed but returns only from this
    // helper, so the caller's next lines still run.
    void installLauncher(int status) { QVERIFY(fakelauncher::install(launcher(), fakelauncher::script(status))); }
    // One inner list for each launch, holding the arguments of that launch.
    QList<QStringList> launched() const { return fakelauncher::arguments(log()); }
    // Clicks "?" and returns the window it made (nullptr when Form2 did not change).
    TForm2* clickAbout() {
        // The button's handler reports its result only through the global Form2, so a new window
        // shows as a changed pointer. The comparison is reliable because the earlier window is
        // still alive, even when closed, and a new one cannot get its address.
        TForm2* before = Form2;
        QTest::mouseClick(Form1->Button1, Qt::LeftButton);
        return Form2 != before ? Form2 : nullptr;
    }
    // Ends the application object as the program's end does.
    void quit() {
        errors_.reset();
        application_.reset(); // destroys every window it owns
        // The windows are gone by now and these globals do not clear themselves. With Form2 null,
        // the first clickAbout() of the next init() sees a change whatever address the new window
        // gets. A second quit() is harmless, as resetting an empty unique_ptr does nothing.
        Form1 = nullptr;
        Form2 = nullptr;
    }
    // Searches the newest About window, and gives nullptr when the component found is not a
    // tk::TLabel.
    tk::TLabel* link(const QString& name) const { return qobject_cast<tk::TLabel*>(Form2->FindComponent(name)); }

private Q_SLOTS:
    void initTestCase() {
        QVERIFY(dir_.isValid());
        QVERIFY(QDir(dir_.path()).mkpath(QStringLiteral("bin")));
        // Two headwords with a common beginning: the first is current after opening, and typing
        // "абаж" moves to the second, so a test can tell whether a search took place and was kept.
        windowtest::writeDictionary(dir_.filePath(QStringLiteral("db1.mdb")),
                                    {{"a", {{"аба", "Грубое сукно."}, {"абажур", "Колпак для лампы."}}}});
        // The data set opens "db1.mdb" relative to the working directory unless told otherwise, so
        // this must come before any form is created.
        QVERIFY(QDir::setCurrent(dir_.path()));
        // Set in the environment because the launcher runs as a separate process and inherits it
        // from this one.
        qputenv("LAUNCHER_LOG", QFile::encodeName(log()));
        savedPath_ = qgetenv("PATH");
        // only the test's folder, so no launcher of the machine can answer
        qputenv("PATH", QFile::encodeName(dir_.filePath(QStringLiteral("bin"))));
    }
    void cleanupTestCase() { qputenv("PATH", savedPath_); }

    void init() {
        QDir(log()).removeRecursively();
        QVERIFY(QDir().mkpath(log()));
        // A launcher left by an earlier row would still be found on PATH, and the rows that need
        // none there would not test that case.
        QFile::remove(launcher());
        application_ = std::make_unique<tk::Application>();
        application_->SetTitle(QString::fromUtf8(product::kTitle));
        // Attached before the main window is created, so that errors raised while it opens the
        // dictionary are recorded too.
        errors_ = std::make_unique<windowtest::ErrorRecorder>(*application_);
        application_->CreateForm(Form1);
        QVERIFY(Form1);
        QVERIFY(windowtest::showAndActivate(Form1));
        QVERIFY(clickAbout());
        QVERIFY(QTest::qWaitForWindowExposed(Form2));
    }
    void cleanup() {
        // Empty when the test has already called quit(); such a test must compare the recorded
        // errors itself before that.
        if (errors_)
            QCOMPARE(errors_->texts, QStringList());
        quit();
    }

    void everyClickOpensAnotherCentredWindow() {
        QList<QPointer<TForm2>> made{Form2};
        // Counting starts at 2 because init() made the first window.
        for (int click = 2; click <= 3; ++click) {
            TForm2* window = clickAbout();
            QVERIFY2(window, "the click made no new window");
            QVERIFY(!made.contains(window));
            made << window;
        }
        QCOMPARE(Form2, made.last().data());
        // The main window and three About windows.
        QCOMPARE(visibleWindows().size(), 4);
        for (const QPointer<TForm2>& window : made) {
            QVERIFY(window->isVisible());
            QVERIFY(!window->isModal());
            QVERIFY(centredOnScreen(window));
            // Windows of equal size centred on one screen must coincide exactly, so the one-pixel
            // tolerance of centredOnScreen() is not needed here.
            QCOMPARE(window->frameGeometry(), Form2->frameGeometry()); // one over the other
        }
        QCOMPARE(Form1->EFam->text(), QString());
        QVERIFY(Form1->isVisible());
    }

    void closingHidesTheWindowAndFocusesTheSearchBox() {
        windowtest::typeText(Form1->EFam, QStringLiteral("абаж"));
        QPointer<TForm2> first = Form2;
        QPointer<TForm2> second = clickAbout();
        QVERIFY(second);
        QApplication::setActiveWindow(second);
        QVERIFY(QTest::qWaitForWindowActive(second));
        // Without this the focus check after closing would prove nothing, since the search box
        // might have had the focus all along.
        QVERIFY(QApplication::focusWidget() != Form1->EFam);

        QVERIFY(second->close());
        QVERIFY(!second->isVisible());
        QVERIFY(first->isVisible());
        // Activation and focus changes arrive through the event loop, so both are polled, not
        // compared once.
        QTRY_COMPARE(QApplication::activeWindow(), Form1);
        QTRY_COMPARE(QApplication::focusWidget(), Form1->EFam);
        QVERIFY(Form1->EFam->hasFocus());
        // Getting the focus back must leave the typed text and the entry it found as they were.
        QCOMPARE(Form1->EFam->text(), QStringLiteral("абаж"));
        QCOMPARE(Form1->DBMemo1->toPlainText(), QStringLiteral("Колпак для лампы."));

        Form1->DBGridEh1->setFocus(); // closing one that is not active ends the same way
        QVERIFY(first->close());
        QTRY_COMPARE(QApplication::focusWidget(), Form1->EFam);
        QCOMPARE(Form1->EFam->text(), QStringLiteral("абаж"));
        QCOMPARE(visibleWindows(), QList<QWidget*>{Form1});

        // hidden, not destroyed: the application owns them until it ends
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        // A deferred deletion requested by closing would have run in the line above and cleared
        // these pointers.
        QVERIFY(first && second);
        QCOMPARE(Form2, second.data());
        QVERIFY(clickAbout()); // "?" still makes new ones
        // Checked here because quit() destroys the recorder, after which cleanup() skips its own
        // check.
        QCOMPARE(errors_->texts, QStringList());
        quit();
        QVERIFY(!first && !second);
    }

    void layoutOfTheWindow() {
        QCOMPARE(Form2->size(), QSize(158, 108));
        // Equal minimum and maximum sizes are what keep the user from resizing the window.
        QCOMPARE(Form2->minimumSize(), QSize(158, 108));
        QCOMPARE(Form2->maximumSize(), QSize(158, 108));
        QCOMPARE(Form2->windowTitle(), QStringLiteral("Varuraz Eraredurer 1.00"));
        QVERIFY(Form2->StoredVisible());
        const Qt::WindowFlags flags = Form2->windowFlags();
        QCOMPARE(Form2->windowType(), Qt::Dialog);
        QVERIFY(flags & Qt::WindowSystemMenuHint);
        QVERIFY(flags & Qt::WindowCloseButtonHint);
        QVERIFY(!(flags & Qt::WindowMinimizeButtonHint));
        QVERIFY(!(flags & Qt::WindowMaximizeButtonHint));
        // With this attribute Qt would delete a window as it closes, while the application object
        // is meant to own it until the end.
        QVERIFY(!Form2->testAttribute(Qt::WA_DeleteOnClose));
        QCOMPARE(Form2->palette().color(QPalette::Window), QApplication::palette().color(QPalette::Button));
        QVERIFY(Form2->autoFillBackground());
        // The property keeps the family the layout names, while font() holds one that can be drawn
        // here, so the two are checked apart.
        QCOMPARE(Form2->property("layoutFamily").toString(), QStringLiteral("MS Sans Serif"));
        const QString face = QFontInfo(Form2->font()).family(); // the old face is not here: Arial's metric twin
        QVERIFY2(face == "Arial" || face.startsWith("Liberation Sans"), qPrintable(face));
        QCOMPARE(Form2->font().pixelSize(), 11);
        QVERIFY(!Form2->font().bold());
        QVERIFY(!Form2->font().underline());
        QCOMPARE(Form2->palette().color(QPalette::WindowText), QApplication::palette().color(QPalette::WindowText));
        QCOMPARE(Form2->property("charset").toInt(), 1);
        QVERIFY(centredOnScreen(Form2));
        // For a person to look at: the window as drawn offscreen.
        Form2->grab().save(QStringLiteral(QT_TESTCASE_BUILDDIR "/about_window_offscreen.png"));
    }

    void layoutOfTheComponents_data() {
        QTest::addColumn<QString>("name");
        QTest::addColumn<QString>("kind");
        QTest::addColumn<QRect>("bounds");
        QTest::addColumn<QString>("text");
        QTest::addColumn<QColor>("colour");
        QTest::addColumn<bool>("underline");
        QTest::addColumn<int>("cursor");
        // Teal, underline and the hand cursor go together and mark the two links; the other
        // components have the plain text colour and the arrow.
        const QColor teal(0, 128, 128), text = QApplication::palette().color(QPalette::WindowText);
        const int arrow = Qt::ArrowCursor, hand = Qt::PointingHandCursor;
        QTest::newRow("Label4: E-mail caption")
            << "Label4"
            << "tk::TLabel" << QRect(24, 84, 31, 13) << "E-mail:" << text << false << arrow;
        QTest::newRow("Label3: WWW caption")
            << "Label3"
            << "tk::TLabel" << QRect(14, 66, 36, 13) << "WWW:" << text << false << arrow;
        QTest::newRow("Label2: copyright line") << "Label2"
                                                << "tk::TLabel" << QRect(70, 22, 75, 13)
                                                << QString::fromUtf8(product::kCopyright) << text << false << arrow;
        QTest::newRow("Label1: web link") << "Label1"
                                          << "tk::TLabel" << QRect(54, 66, 90, 13)
                                          << QString::fromUtf8(product::kWebPageText) << teal << true << hand;
        QTest::newRow("Label5: e-mail link")
            << "Label5"
            << "tk::TLabel" << QRect(59, 84, 74, 13) << QString::fromUtf8(product::kEmail) << teal << true << hand;
        QTest::newRow("Image1: icon") << "Image1"
                                      << "tk::TImage" << QRect(8, 8, 49, 49) << "" << text << false << arrow;
        QTest::newRow("StaticText1: Freeware")
            << "StaticText1"
            << "tk::TStaticText" << QRect(85, 38, 48, 17) << "Freeware" << text << false << arrow;
    }
    void layoutOfTheComponents() {
        QFETCH(QString, name);
        QFETCH(QString, kind);
        QFETCH(QRect, bounds);
        QFETCH(QString, text);
        QFETCH(QColor, colour);
        QFETCH(bool, underline);
        QFETCH(int, cursor);
        auto* widget = qobject_cast<QWidget*>(Form2->FindComponent(name));
        QVERIFY(widget);
        QCOMPARE(QString::fromLatin1(widget->metaObject()->className()), kind);
        QCOMPARE(widget->parentWidget(), Form2);
        QVERIFY(widget->isVisible());
        // stored bounds, a label widened where the font here is wider than its text's room
        const int textWidth = int(std::ceil(QFontMetricsF(widget->font()).horizontalAdvance(text)));
        // Only the width may grow; position and height stay as stored. Label5 has room for 74
        // pixels: a text 74.3 wide is rounded up to 75 and the label becomes 75 wide, while a text
        // 60 wide leaves it at 74.
        QCOMPARE(widget->geometry(), QRect(bounds.topLeft(), QSize(qMax(bounds.width(), textWidth), bounds.height())));
        // The height is never widened, so a font taller than the stored box would be cut off.
        QVERIFY(QFontMetrics(widget->font()).height() <= bounds.height());
        // A component without a family of its own is judged by the window's.
        const QVariant layoutFamily = widget->property("layoutFamily");
        QCOMPARE((layoutFamily.isValid() ? layoutFamily : Form2->property("layoutFamily")).toString(),
                 QStringLiteral("MS Sans Serif"));
        QCOMPARE(QFontInfo(widget->font()).family(), QFontInfo(Form2->font()).family());
        QCOMPARE(QFontInfo(widget->font()).pixelSize(), 11);
        QVERIFY(!widget->font().bold());
        QCOMPARE(widget->font().underline(), underline);
        QCOMPARE(widget->palette().color(widget->foregroundRole()), colour);
        QCOMPARE(int(widget->cursor().shape()), cursor);
        QCOMPARE(widget->focusPolicy(), Qt::NoFocus); // nothing in the window takes the focus
        if (auto* label = qobject_cast<QLabel*>(widget))
            QCOMPARE(label->text(), text);
    }

    void componentsInCreationOrderInsideTheWindowApart() {
        QStringList names;
        // Direct children come in the order they were added to the window, which is what the list
        // of names below checks.
        const QList<QWidget*> children = Form2->findChildren<QWidget*>(Qt::FindDirectChildrenOnly);
        for (QWidget* child : children)
            names << child->objectName();
        QCOMPARE(names, QStringList({"Label4", "Label3", "Label2", "Label1", "Label5", "Image1", "StaticText1"}));
        // a widened label or a longer setting must neither leave the window nor cover its neighbour
        for (QWidget* a : children) {
            // The room for widening is small: "WWW:" covers columns 14 to 49 and its link starts
            // at 54, so the caption can grow by four pixels before they touch.
            QVERIFY2(Form2->rect().contains(a->geometry()), qPrintable(a->objectName()));
            for (QWidget* b : children)
                QVERIFY2(a == b || !a->geometry().intersects(b->geometry()),
                         qPrintable(a->objectName() + " covers " + b->objectName()));
        }
        // The window's members and the lookup by name must give the same objects, as other tests
        // click what link() returns.
        QCOMPARE(Form2->Label1, link("Label1"));
        QCOMPARE(Form2->Label5, link("Label5"));
        QVERIFY(Form2->Image1 && Form2->StaticText1 && Form2->Label2 && Form2->Label3 && Form2->Label4);
    }

    void theIconIsDrawnUnscaledFromTheCorner() {
        const QImage icon(QStringLiteral(ABOUT_TEST_ICON));
        QCOMPARE(icon.size(), QSize(48, 48));
        QCOMPARE(Form2->Image1->Picture(), icon);
        // The picture is in window coordinates and the image box starts at (8, 8), so icon pixel
        // (x, y) is expected at (8 + x, 8 + y) when nothing is scaled or shifted.
        const QImage shot = Form2->grab().toImage();
        const QColor face = QApplication::palette().color(QPalette::Button);
        int opaque = 0;
        for (int y = 0; y < 48; ++y)
            for (int x = 0; x < 48; ++x)
                if (qAlpha(icon.pixel(x, y)) == 255) {
                    ++opaque;
                    QCOMPARE(QColor(shot.pixel(8 + x, 8 + y)), QColor(icon.pixel(x, y)));
                }
        // Pixels that are not fully opaque mix with the background and are skipped above.
        // Requiring more than 576 of the 2304 to be opaque keeps an almost transparent icon from
        // passing with hardly any comparison.
        QVERIFY(opaque > 48 * 48 / 4);
        for (int i = 0; i < 49; ++i) { // the box's last column and row stay background
            QCOMPARE(QColor(shot.pixel(8 + 48, 8 + i)), face);
            QCOMPARE(QColor(shot.pixel(8 + i, 8 + 48)), face);
        }
    }

    void settingsPointAtReservedDomains() {
        const QUrl page(QString::fromUtf8(product::kWebPage));
        QVERIFY(page.isValid());
        QCOMPARE(page.scheme(), QStringLiteral("https"));
        // The leading dot admits subdomains but not a different domain whose name merely ends in
        // the same letters.
        QVERIFY2(page.host() == "example.org" || page.host().endsWith(".example.org"), qPrintable(page.host()));
        // Ties the text shown on the link to the address opened: the scheme and a closing slash
        // around the first must give the second exactly.
        QCOMPARE(QStringLiteral("https://%1/").arg(QString::fromUtf8(product::kWebPageText)), page.toString());
        QVERIFY(QString::fromUtf8(product::kEmail).endsWith(QStringLiteral("@example.org")));
    }

    void linkOpensItsAddress_data() {
        QTest::addColumn<QString>("name");
        QTest::addColumn<QString>("address");
        QTest::newRow("web link: the full page address") << "Label1" << QString::fromUtf8(product::kWebPage);
        QTest::newRow("e-mail link: mailto with the title as subject, space encoded")
            << "Label5"
            << "mailto:" + QString::fromUtf8(product::kEmail) + "?subject=Dazediv%20Izovoruviz";
    }
    void linkOpensItsAddress() {
        QFETCH(QString, name);
        QFETCH(QString, address);
        installLauncher(0);
        // Three pixels from the left edge and about halfway down a label 13 pixels high, so the
        // click lands at the start of the text.
        QTest::mouseClick(link(name), Qt::LeftButton, {}, QPoint(3, 6));
        // The launcher is another process, hence the wait of up to five seconds. Comparing the
        // whole list demands a single launch with the address as its single argument, not split or
        // joined with anything.
        QTRY_COMPARE_WITH_TIMEOUT(launched(), QList<QStringList>{{address}}, 5000);
        QVERIFY(Form2->isVisible());
        QCOMPARE(visibleWindows().size(), 2);
        QVERIFY(!QApplication::activeModalWidget());
    }

    void mailAddressIsAValidUri() {
        // Strict mode reports characters that a URL may not contain, where the default tolerant
        // mode would correct them and hide the mistake.
        const QUrl mail(ContactMailAddress(), QUrl::StrictMode);
        QVERIFY2(mail.isValid(), qPrintable(mail.errorString()));
        QCOMPARE(mail.scheme(), QStringLiteral("mailto"));
        QCOMPARE(mail.path(), QString::fromUtf8(product::kEmail));
        // Full decoding turns %20 back into a space, so this compares the subject as a mail
        // program would show it.
        QCOMPARE(mail.query(QUrl::FullyDecoded), QStringLiteral("subject=Dazediv Izovoruviz"));
        QVERIFY(!ContactMailAddress().contains(QLatin1Char(' ')));
    }

    void failingLauncherShowsNothing_data() {
        QTest::addColumn<QString>("name");
        QTest::addColumn<bool>("launcherOnPath");
        QTest::newRow("web link, launcher exits 1") << "Label1" << true;
        QTest::newRow("e-mail link, launcher exits 1") << "Label5" << true;
        QTest::newRow("web link, no launcher on PATH") << "Label1" << false;
        QTest::newRow("e-mail link, no launcher on PATH") << "Label5" << false;
    }
    void failingLauncherShowsNothing() {
        QFETCH(QString, name);
        QFETCH(bool, launcherOnPath);
        // Otherwise the only folder on PATH holds no launcher, as init() removed it.
        if (launcherOnPath)
            installLauncher(1);
        // Taken before the click, so that any window the failure brings up makes the later
        // comparison fail.
        const QList<QWidget*> before = visibleWindows();
        QTest::mouseClick(link(name), Qt::LeftButton, {}, QPoint(3, 6));
        if (launcherOnPath) // it ran: the failure happened
            QTRY_COMPARE_WITH_TIMEOUT(launched().size(), 1, 5000);
        // whatever the failure might bring up has come once the launcher has ended and the events are handled
        QVERIFY(fakelauncher::waitUntilSettled(launcher()));
        QCOMPARE(errors_->texts, QStringList());
        QCOMPARE(visibleWindows(), before);
        QVERIFY(!QApplication::activeModalWidget());
        QVERIFY(Form2->isVisible());
    }
};

// Supplies main() with a QApplication that lasts for the whole run; the tk::Application objects
// are made and destroyed inside it, one for each test.
QTEST_MAIN(AboutWindowTest)
#include "test_about_window.moc"
