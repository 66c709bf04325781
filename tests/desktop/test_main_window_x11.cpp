// The program on a real X server (started by tests/support/xorg/with-xorg.sh, keymap us,ru): started
// from a folder holding the sample dictionary, its window shows at its size in the middle of the screen
// with the Russian group locked and the logo drawn; Cyrillic text typed into it; a screenshot of the
// screen saved for a person to look at; closed as a window manager would close it.
//
// The paths come from the build: DAZEDIV_PROGRAM (the executable), DAZEDIV_SAMPLE (the sample db1.mdb),
// DAZEDIV_LOGO (resources/logo.jpg), DAZEDIV_SHOTS (the folder for the screenshots).

#include "ProductInfo.h"
#include "XProbe.h"

#include <QDeadlineTimer>
#include <QDir>
#include <QFile>
#include <QImage>
#include <QProcess>
#include <QProcessEnvironment>
#include <QTemporaryDir>
#include <QTest>

#include <cstdlib>

namespace {

const QString mainCaption = QStringLiteral("Л. В. Тальмиров и Е. К. Орнескова. Толковый словарь русского языка");
const QString errorCaption = QStringLiteral("Dazediv Izovoruviz"); // the application title
const QString aboutCaption = QStringLiteral("Varuraz Eraredurer 1.00");
constexpr int screenWidth = 1024, screenHeight = 768;
constexpr int clientWidth = 399, clientHeight = 306;
constexpr int russianGroup = 1; // keymap us,ru

} // namespace

class TestMainWindowX11 : public QObject {
    Q_OBJECT

private:
    xprobe::Connection probe_;
    QTemporaryDir folder_;      // holds the sample db1.mdb
    QTemporaryDir emptyFolder_; // holds nothing
    QProcess program_;

    // Runs a desktop tool (xdotool, ImageMagick's import); says on failure which one and how.
    static bool run(const QString& tool, const QStringList& arguments) {
        QProcess process;
        process.setProcessChannelMode(QProcess::ForwardedErrorChannel);
        process.start(tool, arguments);
        if (!process.waitForStarted(10000)) {
            qWarning("%s cannot start (%s); scripts/deps.sh test installs it", qPrintable(tool),
                     qPrintable(process.errorString()));
            return false;
        }
        if (!process.waitForFinished(20000) || process.exitStatus() != QProcess::NormalExit ||
            process.exitCode() != 0) {
            qWarning("%s %s failed (status %d)", qPrintable(tool), qPrintable(arguments.join(QLatin1Char(' '))),
                     process.exitCode());
            return false;
        }
        return true;
    }

    // The screen as a person sees it, saved as `name` in the screenshot folder.
    QImage screenshot(const QString& name) {
        const QString path = QDir(QStringLiteral(DAZEDIV_SHOTS)).filePath(name);
        QFile::remove(path);
        if (!run(QStringLiteral("import"), {QStringLiteral("-window"), QStringLiteral("root"), path}))
            return {};
        qInfo("screenshot: %s", qPrintable(path));
        return QImage(path).convertToFormat(QImage::Format_RGB32);
    }

    // Starts the program in `folder` with the keyboard on its first group (us), so that the Russian group
    // can only come from the program.
    void start(const QString& folder,
               const QProcessEnvironment& environment = QProcessEnvironment::systemEnvironment()) {
        xprobe::lockGroup(probe_.display(), 0);
        program_.setProcessEnvironment(environment);
        program_.setWorkingDirectory(folder);
        program_.setProcessChannelMode(QProcess::ForwardedChannels);
        program_.start(QStringLiteral(DAZEDIV_PROGRAM), {});
        QVERIFY2(program_.waitForStarted(10000), qPrintable(program_.errorString()));
    }

    // Waits for the program's window titled `title`; 0 when it does not show within the time, or at once
    // when the program has ended (a crash, a sanitizer's report).
    xprobe::Window waitForWindow(const QString& title, int milliseconds = 15000) {
        QDeadlineTimer deadline(milliseconds);
        while (!deadline.hasExpired() && program_.state() == QProcess::Running) {
            if (const xprobe::Window window = xprobe::findWindow(probe_.display(), title))
                return window;
            QTest::qWait(20);
        }
        if (program_.state() != QProcess::Running)
            qWarning("the program ended (status %d) before its window \"%s\" showed", program_.exitCode(),
                     qPrintable(title));
        return 0;
    }

    // The program ends by itself, with status 0, once its main window is closed.
    void closeAndExpectEnd(xprobe::Window window) {
        xprobe::requestClose(probe_.display(), window);
        QVERIFY2(program_.waitForFinished(10000), "the program did not end after its window was closed");
        QCOMPARE(program_.exitStatus(), QProcess::NormalExit);
        QCOMPARE(program_.exitCode(), 0);
    }

    // A screenshot once the screen differs from `before` and has stopped changing (the last keystroke
    // painted), or the last one taken after 10 seconds.
    QImage settledScreenshot(const QString& name, const QImage& before) {
        QImage last = screenshot(name);
        QDeadlineTimer deadline(10000);
        while (!deadline.hasExpired()) {
            QTest::qWait(250);
            QImage next = screenshot(name);
            const bool settled = next == last && next != before;
            last = next;
            if (settled)
                break;
        }
        return last;
    }

    // Mean difference per colour channel between `screen` at `origin` and `picture`, over `size`.
    static double difference(const QImage& screen, QPoint origin, const QImage& picture, QSize size) {
        double sum = 0;
        for (int y = 0; y < size.height(); ++y) {
            for (int x = 0; x < size.width(); ++x) {
                const QRgb a = screen.pixel(origin.x() + x, origin.y() + y);
                const QRgb b = picture.pixel(x, y);
                sum += std::abs(qRed(a) - qRed(b)) + std::abs(qGreen(a) - qGreen(b)) + std::abs(qBlue(a) - qBlue(b));
            }
        }
        return sum / (3.0 * size.width() * size.height());
    }

private Q_SLOTS:
    void initTestCase() {
        QVERIFY2(probe_.display(), "no X display: run under tests/support/xorg/with-xorg.sh");
        QVERIFY(folder_.isValid() && emptyFolder_.isValid());
        QVERIFY(QFile::copy(QStringLiteral(DAZEDIV_SAMPLE), folder_.filePath(QStringLiteral("db1.mdb"))));
        QVERIFY(QDir().mkpath(QStringLiteral(DAZEDIV_SHOTS)));
    }

    void cleanup() {
        if (program_.state() != QProcess::NotRunning) {
            program_.kill();
            program_.waitForFinished(5000);
        }
    }

    void startsTypesAndCloses() {
        start(folder_.path());

        xprobe::Window window = 0;
        QVERIFY((window = waitForWindow(mainCaption)) != 0);
        const xprobe::Geometry at = xprobe::geometry(probe_.display(), window);
        QCOMPARE(QSize(at.width, at.height), QSize(clientWidth, clientHeight));
        QVERIFY2(std::abs(at.x - (screenWidth - clientWidth) / 2) <= 2 &&
                     std::abs(at.y - (screenHeight - clientHeight) / 2) <= 2,
                 qPrintable(QStringLiteral("window at %1, %2").arg(at.x).arg(at.y)));

        QTRY_COMPARE_WITH_TIMEOUT(xprobe::lockedGroup(probe_.display()), russianGroup, 5000);

        xprobe::focus(probe_.display(), window);
        QTRY_COMPARE_WITH_TIMEOUT(xprobe::focusedTopLevel(probe_.display()), window, 5000);
        const QImage logo(QStringLiteral(DAZEDIV_LOGO));
        QImage before; // once the window has drawn itself: the logo is on the screen
        QTRY_VERIFY_WITH_TIMEOUT((before = screenshot(QStringLiteral("main-window-start.png"))).size() ==
                                         QSize(screenWidth, screenHeight) &&
                                     difference(before, QPoint(at.x + 16, at.y + 16),
                                                logo.convertToFormat(QImage::Format_RGB32), QSize(65, 73)) < 6.0,
                                 10000);
        QCOMPARE(before.size(), QSize(screenWidth, screenHeight));
        QVERIFY(run(QStringLiteral("xdotool"),
                    {QStringLiteral("type"), QStringLiteral("--delay"), QStringLiteral("60"), QStringLiteral("прив")}));
        QCOMPARE(xprobe::lockedGroup(probe_.display()), russianGroup);

        const QImage screen = settledScreenshot(QStringLiteral("main-window.png"), before);
        QCOMPARE(screen.size(), QSize(screenWidth, screenHeight));
        // The typed text shows in the search box, and the memo has moved on from the first entry of "a".
        const QPoint origin(at.x, at.y);
        const auto changed = [&](const QRect& box) {
            return difference(screen, origin + box.topLeft(), before.copy(QRect(origin + box.topLeft(), box.size())),
                              box.size()) > 1.0;
        };
        QVERIFY2(changed(QRect(48, 111, 153, 23)), "the search box looks the same after typing");
        QVERIFY2(changed(QRect(8, 148, 385, 129)), "the entry memo looks the same after typing");
        QVERIFY2(!changed(QRect(16, 16, 65, 73)), "the logo changed while typing");
        QCOMPARE(logo.size(), QSize(70, 78));
        const double logoDifference =
            difference(screen, QPoint(at.x + 16, at.y + 16), logo.convertToFormat(QImage::Format_RGB32), QSize(65, 73));
        QVERIFY2(logoDifference < 6.0,
                 qPrintable(QStringLiteral("logo differs by %1 per channel").arg(logoDifference)));

        closeAndExpectEnd(window);
    }

    // Without db1.mdb: the error box first, alone; after Enter the main window, and the key that carries
    // "а" in the Russian layout (the one marked F) types it, which meets the closed data set: another box.
    void missingDictionaryReportsThenShowsWindow() {
        start(emptyFolder_.path());
        xprobe::Window box = 0;
        QVERIFY((box = waitForWindow(errorCaption)) != 0);
        QCOMPARE(xprobe::findWindow(probe_.display(), mainCaption), xprobe::Window(0));
        QTest::qWait(300);
        QVERIFY(!screenshot(QStringLiteral("missing-dictionary.png")).isNull());

        xprobe::focus(probe_.display(), box);
        xprobe::pressKeys(probe_.display(), {QStringLiteral("Return")});
        xprobe::Window window = 0;
        QVERIFY((window = waitForWindow(mainCaption, 10000)) != 0);
        QTRY_COMPARE(xprobe::findWindow(probe_.display(), errorCaption), xprobe::Window(0));
        QTRY_COMPARE_WITH_TIMEOUT(xprobe::lockedGroup(probe_.display()), russianGroup, 5000);

        xprobe::focus(probe_.display(), window);
        QTRY_COMPARE_WITH_TIMEOUT(xprobe::focusedTopLevel(probe_.display()), window, 5000);
        xprobe::pressKeys(probe_.display(), {QStringLiteral("f")});
        QVERIFY((box = waitForWindow(errorCaption, 10000)) != 0);
        xprobe::focus(probe_.display(), box);
        xprobe::pressKeys(probe_.display(), {QStringLiteral("Return")});
        QTRY_COMPARE(xprobe::findWindow(probe_.display(), errorCaption), xprobe::Window(0));

        closeAndExpectEnd(window);
    }

    // The About window from the "?" button, its two links clicked with the mouse: each reaches the
    // desktop's launcher (a fake one first on PATH) with exactly its address, and the window stays;
    // closing it hands the keyboard back to the main window.
    void aboutWindowOpensLinksThroughLauncher() {
        QTemporaryDir bin;
        QVERIFY(bin.isValid());
        const QString log = bin.filePath(QStringLiteral("launched"));
        QFile launcher(bin.filePath(QStringLiteral("xdg-open")));
        QVERIFY(launcher.open(QIODevice::WriteOnly));
        // each call: the number of its arguments, then each argument on a line of its own
        launcher.write("#!/bin/sh\nprintf '%s\\n' \"$#\" \"$@\" >> \"$LAUNCHER_LOG\"\n");
        launcher.close();
        QVERIFY(launcher.setPermissions(QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner));
        QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
        environment.insert(QStringLiteral("PATH"),
                           bin.path() + QLatin1Char(':') + environment.value(QStringLiteral("PATH")));
        environment.insert(QStringLiteral("LAUNCHER_LOG"), log);
        const auto launched = [&log] {
            QFile file(log);
            if (!file.open(QIODevice::ReadOnly))
                return QStringList();
            QStringList lines = QString::fromUtf8(file.readAll()).split(QLatin1Char('\n'));
            lines.removeLast();
            return lines;
        };

        start(folder_.path(), environment);
        xprobe::Window window = 0;
        QVERIFY((window = waitForWindow(mainCaption)) != 0);
        const xprobe::Geometry main = xprobe::geometry(probe_.display(), window);
        xprobe::focus(probe_.display(), window);
        xprobe::click(probe_.display(), main.x + 377 + 8, main.y + 286 + 7); // the "?" button

        xprobe::Window about = 0;
        QVERIFY((about = waitForWindow(aboutCaption, 10000)) != 0);
        const xprobe::Geometry at = xprobe::geometry(probe_.display(), about);
        QCOMPARE(QSize(at.width, at.height), QSize(158, 108));
        QVERIFY2(std::abs(at.x - (screenWidth - 158) / 2) <= 2 && std::abs(at.y - (screenHeight - 108) / 2) <= 2,
                 qPrintable(QStringLiteral("About window at %1, %2").arg(at.x).arg(at.y)));
        QTest::qWait(300);
        QVERIFY(!screenshot(QStringLiteral("about-window.png")).isNull());

        xprobe::click(probe_.display(), at.x + 54 + 20, at.y + 66 + 6); // the web page link
        QTRY_COMPARE_WITH_TIMEOUT(launched(), (QStringList{"1", QString::fromUtf8(product::kWebPage)}), 5000);
        xprobe::click(probe_.display(), at.x + 59 + 20, at.y + 84 + 6); // the e-mail link
        const QString mail = QStringLiteral("mailto:") + QString::fromUtf8(product::kEmail) +
                             QStringLiteral("?subject=Dazediv%20Izovoruviz");
        QTRY_COMPARE_WITH_TIMEOUT(launched(), (QStringList{"1", QString::fromUtf8(product::kWebPage), "1", mail}),
                                  5000);
        QCOMPARE(xprobe::findWindow(probe_.display(), aboutCaption), about);

        xprobe::requestClose(probe_.display(), about);
        QTRY_COMPARE(xprobe::findWindow(probe_.display(), aboutCaption), xprobe::Window(0));
        QTRY_COMPARE(xprobe::focusedTopLevel(probe_.display()), window);
        closeAndExpectEnd(window);
    }
};

QTEST_GUILESS_MAIN(TestMainWindowX11)
#include "test_main_window_x11.moc"
