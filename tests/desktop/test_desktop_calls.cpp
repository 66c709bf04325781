// The desktop calls without a desktop: opening addresses through a fake launcher first on PATH, and the
// keyboard layout on a platform without X11.

#include "Desktop.h"
#include "FakeLauncher.h"

#include <algorithm>

#include <QApplication>
#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QTest>
#include <QWidget>

namespace {

bool anyWindowShown() {
    const auto widgets = QApplication::topLevelWidgets();
    return std::any_of(widgets.begin(), widgets.end(), [](const QWidget* w) { return w->isVisible(); });
}

} // namespace

class TestDesktopCalls : public QObject {
    Q_OBJECT

private:
    QTemporaryDir dir_;
    // PATH as it was before the tests, put back after the last one because qputenv changes the
    // whole process.
    QByteArray savedPath_;
    QString log_; // the launcher's records

    // Named xdg-open, the command looked up on PATH; bin is the folder that PATH is set to.
    QString launcher() const { return dir_.filePath(QStringLiteral("bin/xdg-open")); }
    void installLauncher(const QByteArray& script) { QVERIFY(fakelauncher::install(launcher(), script)); }
    QList<QStringList> launched() const { return fakelauncher::arguments(log_); }

private Q_SLOTS:
    void initTestCase() {
        QVERIFY(dir_.isValid());
        QVERIFY(QDir(dir_.path()).mkpath(QStringLiteral("bin")));
        QVERIFY(QDir(dir_.path()).mkpath(QStringLiteral("work")));
        savedPath_ = qgetenv("PATH");
        log_ = dir_.filePath(QStringLiteral("launched"));
        qputenv("LAUNCHER_LOG", QFile::encodeName(log_));
        // the fake launcher's directory only, so no real launcher on the machine can answer
        qputenv("PATH", QFile::encodeName(dir_.filePath(QStringLiteral("bin"))));
    }
    void init() {
        // The records are a folder, recreated empty for each data row, so a call recorded by an
        // earlier row cannot satisfy or spoil the counts of the next.
        QDir(log_).removeRecursively();
        QVERIFY(QDir().mkpath(log_));
        // Written again for each row because the broken-launcher rows replace or delete the file.
        installLauncher(fakelauncher::script(0));
    }
    void cleanupTestCase() { qputenv("PATH", savedPath_); }

    void opensAddressAsOneArgument_data() {
        QTest::addColumn<QString>("verb");
        QTest::addColumn<QString>("address");
        QTest::newRow("web page") << "open"
                                  << "https://www.example.org/dazediv/";
        QTest::newRow("mail with encoded subject") << "open"
                                                   << "mailto:info@example.org?subject=Dazediv%20Izovoruviz";
        // A command line split at spaces would turn this into two arguments; the expected record
        // holds one.
        QTest::newRow("mail with raw space stays one argument") << "open"
                                                                << "mailto:info@example.org?subject=Dazediv Izovoruviz";
        // Each of these characters means something to a shell, so the address arrives unchanged
        // only if no shell interprets it.
        QTest::newRow("shell characters reach the launcher literally")
            << "open"
            << "https://example.org/?a=1&b=$(touch pwned);c=`id`|x 'q' \"d\"";
        QTest::newRow("cyrillic address") << "open"
                                          << "https://example.org/словарь?слово=ягода";
        // Expects the same single call as "open" in lower case.
        QTest::newRow("verb case ignored") << "Open"
                                           << "https://example.org/";
    }
    void opensAddressAsOneArgument() {
        QFETCH(QString, verb);
        QFETCH(QString, address);
        QWidget owner;
        tk::ShellExecute(&owner, verb, address, QString(), QString(), tk::SW_SHOW);
        // The nested braces mean exactly one call with exactly one argument, the address. Polled
        // because the launcher writes its record after ShellExecute may have returned.
        QTRY_COMPARE_WITH_TIMEOUT(launched(), QList<QStringList>{{address}}, 5000);
        QVERIFY(!QFile::exists(dir_.filePath(QStringLiteral("work/pwned"))));
        // The owner is never shown, so any visible window here would be one the call had opened.
        QVERIFY(!anyWindowShown());
    }

    void directoryBecomesLaunchersWorkingDirectory() {
        const QString work = dir_.filePath(QStringLiteral("work"));
        tk::ShellExecute(nullptr, QStringLiteral("open"), QStringLiteral("https://example.org/"), QString(), work,
                         tk::SW_SHOW);
        // Also guards the next line: front() needs at least one recorded call.
        QTRY_COMPARE_WITH_TIMEOUT(fakelauncher::calls(log_).size(), 1, 5000);
        // Compared with symbolic links resolved, since the temporary folder may itself be reached
        // through a link.
        QCOMPARE(fakelauncher::calls(log_).front().directory, QDir(work).canonicalPath());
    }

    // Calls that must not start the launcher: once no launcher runs, none has recorded a call; a good call
    // afterwards proves the launcher works and is the only one recorded.
    void startsNothing_data() {
        QTest::addColumn<QString>("verb");
        QTest::addColumn<QString>("address");
        QTest::newRow("unknown verb") << "print"
                                      << "https://example.org/wrong";
        QTest::newRow("empty verb") << ""
                                    << "https://example.org/wrong";
        QTest::newRow("empty address") << "open"
                                       << "";
        // A launcher would take a leading dash as an option of its own, not as an address.
        QTest::newRow("address read as an option") << "open"
                                                   << "--version";
    }
    void startsNothing() {
        QFETCH(QString, verb);
        QFETCH(QString, address);
        tk::ShellExecute(nullptr, verb, address, QString(), QString(), tk::SW_SHOW);
        // An empty record proves nothing while a launcher may still be running and about to write,
        // so the wait comes before the comparison.
        QVERIFY(fakelauncher::waitUntilSettled(launcher()));
        QCOMPARE(launched(), QList<QStringList>());
        const QString good = QStringLiteral("https://example.org/right");
        tk::ShellExecute(nullptr, QStringLiteral("open"), good, QString(), QString(), tk::SW_SHOW);
        // The whole list is compared, so a late record from the refused call would fail here as
        // well.
        QTRY_COMPARE_WITH_TIMEOUT(launched(), QList<QStringList>{{good}}, 5000);
    }

    // A launcher that fails, or none, shows nothing: checked once no launcher runs and the events the
    // failure may have posted are handled.
    void brokenLauncherIsIgnored_data() {
        // An empty script stands for no launcher at all: the test then deletes the file instead of
        // installing one.
        QTest::addColumn<QByteArray>("launcher");
        QTest::addColumn<QString>("directory");
        QTest::addColumn<int>("calls"); // recorded by the launcher
        // This script never writes to the records, hence 0 calls even though it runs.
        QTest::newRow("launcher fails loudly") << QByteArray("#!/bin/sh\necho 'no browser' >&2\nexit 3\n") << "" << 0;
        QTest::newRow("launcher records the call, then fails") << fakelauncher::script(4) << "" << 1;
        // The file is there, but its interpreter is not, so starting it fails before any line of
        // it runs.
        QTest::newRow("launcher cannot execute") << QByteArray("#!/nonexistent/interpreter\n") << "" << 0;
        QTest::newRow("no launcher on PATH") << QByteArray() << "" << 0;
        // The launcher itself works here; the missing folder alone has to keep it from recording a
        // call.
        QTest::newRow("working directory missing") << fakelauncher::script(0) << "/nonexistent/dir" << 0;
    }
    void brokenLauncherIsIgnored() {
        QFETCH(QByteArray, launcher);
        QFETCH(QString, directory);
        QFETCH(int, calls);
        if (launcher.isEmpty())
            QVERIFY(QFile::remove(this->launcher()));
        else
            installLauncher(launcher);
        QWidget owner;
        owner.show();
        tk::ShellExecute(&owner, QStringLiteral("open"), QStringLiteral("https://example.org/"), QString(), directory,
                         tk::SW_SHOW);
        QVERIFY(fakelauncher::waitUntilSettled(this->launcher()));
        // Hidden top-level widgets are listed too, so this also catches a message box that was
        // created but not yet visible. The owner is shown and must be the only entry.
        QCOMPARE(QApplication::topLevelWidgets(), QWidgetList{&owner});
        QCOMPARE(launched().size(), calls);
    }

    void keyboardLayoutWithoutX11_data() {
        QTest::addColumn<QString>("name");
        QTest::addColumn<unsigned>("flags");
        QTest::newRow("russian, activate") << "00000419" << tk::KLF_ACTIVATE;
        QTest::newRow("us, activate") << "00000409" << tk::KLF_ACTIVATE;
        QTest::newRow("russian, load only") << "00000419" << 0u;
        // Well formed like the rows above, whereas the next row is not even a number of that form;
        // both must be refused the same way.
        QTest::newRow("unknown layout") << "0000040c" << tk::KLF_ACTIVATE;
        QTest::newRow("not a layout name") << "ru" << tk::KLF_ACTIVATE;
    }
    void keyboardLayoutWithoutX11() {
        QFETCH(QString, name);
        QFETCH(unsigned, flags);
        // A precondition: on another platform plugin the call could reach a real keyboard and the
        // result below would mean something else.
        QCOMPARE(QGuiApplication::platformName(), QStringLiteral("offscreen"));
        // Every row expects false, including the layouts that succeed on an X server.
        QVERIFY(!tk::LoadKeyboardLayout(name, flags));
        QVERIFY(!anyWindowShown());
    }
};

// The tests create widgets, which need the QApplication that QTEST_MAIN sets up in a build with Qt
// Widgets.
QTEST_MAIN(TestDesktopCalls)
#include "test_desktop_calls.moc"
