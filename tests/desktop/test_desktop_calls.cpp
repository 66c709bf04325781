// The desktop calls without a desktop: opening addresses through a fake launcher first on PATH, and the
// keyboard layout on a platform without X11.

#include "toolkit/desktop/Desktop.h"

#include <algorithm>

#include <QApplication>
#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QTest>
#include <QWidget>

namespace {

// A launcher that records its arguments, one per line, in the file named by LAUNCHER_LOG.
const char* const recordingLauncher = "#!/bin/sh\n"
                                      "for a in \"$@\"; do printf '%s\\n' \"$a\"; done > \"$LAUNCHER_LOG.part\"\n"
                                      "printf '%s\\n' \"$PWD\" > \"$LAUNCHER_LOG.pwd\"\n"
                                      "/bin/mv \"$LAUNCHER_LOG.part\" \"$LAUNCHER_LOG\"\n";

bool anyWindowShown() {
    const auto widgets = QApplication::topLevelWidgets();
    return std::any_of(widgets.begin(), widgets.end(), [](const QWidget* w) { return w->isVisible(); });
}

} // namespace

class TestDesktopCalls : public QObject {
    Q_OBJECT

private:
    QTemporaryDir dir_;
    QByteArray savedPath_;
    QString log_;

    void installLauncher(const QByteArray& script) {
        QFile launcher(dir_.filePath(QStringLiteral("bin/xdg-open")));
        QVERIFY(launcher.open(QIODevice::WriteOnly | QIODevice::Truncate));
        launcher.write(script);
        launcher.close();
        QVERIFY(launcher.setPermissions(QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner));
    }

    QStringList recordedArguments() {
        QFile file(log_);
        if (!file.open(QIODevice::ReadOnly))
            return {};
        QStringList lines = QString::fromUtf8(file.readAll()).split(QLatin1Char('\n'));
        lines.removeLast();
        return lines;
    }

private Q_SLOTS:
    void initTestCase() {
        QVERIFY(dir_.isValid());
        QVERIFY(QDir(dir_.path()).mkpath(QStringLiteral("bin")));
        QVERIFY(QDir(dir_.path()).mkpath(QStringLiteral("work")));
        savedPath_ = qgetenv("PATH");
        log_ = dir_.filePath(QStringLiteral("launched"));
        qputenv("LAUNCHER_LOG", log_.toUtf8());
        // the fake launcher's directory only, so no real launcher on the machine can answer
        qputenv("PATH", QFile::encodeName(dir_.filePath(QStringLiteral("bin"))));
    }
    void init() {
        QFile::remove(log_);
        QFile::remove(log_ + QStringLiteral(".pwd"));
        installLauncher(recordingLauncher);
    }
    void cleanupTestCase() { qputenv("PATH", savedPath_); }

    void opensAddressAsOneArgument_data() {
        QTest::addColumn<QString>("verb");
        QTest::addColumn<QString>("address");
        QTest::newRow("web page") << "open" << "https://www.example.org/dazediv/";
        QTest::newRow("mail with encoded subject") << "open"
                                                   << "mailto:info@example.org?subject=Dazediv%20Izovoruviz";
        QTest::newRow("mail with raw space stays one argument")
            << "open" << "mailto:info@example.org?subject=Dazediv Izovoruviz";
        QTest::newRow("shell characters reach the launcher literally")
            << "open" << "https://example.org/?a=1&b=$(touch pwned);c=`id`|x 'q' \"d\"";
        QTest::newRow("cyrillic address") << "open" << "https://example.org/словарь?слово=ягода";
        QTest::newRow("verb case ignored") << "Open" << "https://example.org/";
    }
    void opensAddressAsOneArgument() {
        QFETCH(QString, verb);
        QFETCH(QString, address);
        QWidget owner;
        tk::ShellExecute(&owner, verb, address, QString(), QString(), tk::SW_SHOW);
        QTRY_VERIFY_WITH_TIMEOUT(QFile::exists(log_), 5000);
        QCOMPARE(recordedArguments(), QStringList{address});
        QVERIFY(!QFile::exists(dir_.filePath(QStringLiteral("work/pwned"))));
        QVERIFY(!anyWindowShown());
    }

    void directoryBecomesLaunchersWorkingDirectory() {
        const QString work = dir_.filePath(QStringLiteral("work"));
        tk::ShellExecute(nullptr, QStringLiteral("open"), QStringLiteral("https://example.org/"), QString(), work,
                         tk::SW_SHOW);
        QTRY_VERIFY_WITH_TIMEOUT(QFile::exists(log_), 5000);
        QFile pwd(log_ + QStringLiteral(".pwd"));
        QVERIFY(pwd.open(QIODevice::ReadOnly));
        QCOMPARE(QString::fromUtf8(pwd.readAll()).trimmed(), QDir(work).canonicalPath());
    }

    // Calls that must not start the launcher; a good call afterwards proves the launcher still works and
    // is the only one recorded.
    void startsNothing_data() {
        QTest::addColumn<QString>("verb");
        QTest::addColumn<QString>("address");
        QTest::newRow("unknown verb") << "print" << "https://example.org/wrong";
        QTest::newRow("empty verb") << "" << "https://example.org/wrong";
        QTest::newRow("empty address") << "open" << "";
        QTest::newRow("address read as an option") << "open" << "--version";
    }
    void startsNothing() {
        QFETCH(QString, verb);
        QFETCH(QString, address);
        tk::ShellExecute(nullptr, verb, address, QString(), QString(), tk::SW_SHOW);
        QTest::qWait(300);
        QVERIFY(!QFile::exists(log_));
        const QString good = QStringLiteral("https://example.org/right");
        tk::ShellExecute(nullptr, QStringLiteral("open"), good, QString(), QString(), tk::SW_SHOW);
        QTRY_VERIFY_WITH_TIMEOUT(QFile::exists(log_), 5000);
        QCOMPARE(recordedArguments(), QStringList{good});
    }

    void brokenLauncherIsIgnored_data() {
        QTest::addColumn<QByteArray>("launcher");
        QTest::addColumn<QString>("directory");
        QTest::newRow("launcher fails loudly") << QByteArray("#!/bin/sh\necho 'no browser' >&2\nexit 3\n") << "";
        QTest::newRow("launcher cannot execute") << QByteArray("#!/nonexistent/interpreter\n") << "";
        QTest::newRow("no launcher on PATH") << QByteArray() << "";
        QTest::newRow("working directory missing") << QByteArray(recordingLauncher) << "/nonexistent/dir";
    }
    void brokenLauncherIsIgnored() {
        QFETCH(QByteArray, launcher);
        QFETCH(QString, directory);
        if (launcher.isEmpty())
            QVERIFY(QFile::remove(dir_.filePath(QStringLiteral("bin/xdg-open"))));
        else
            installLauncher(launcher);
        QWidget owner;
        owner.show();
        tk::ShellExecute(&owner, QStringLiteral("open"), QStringLiteral("https://example.org/"), QString(), directory,
                         tk::SW_SHOW);
        QTest::qWait(300);
        QCOMPARE(QApplication::topLevelWidgets(), QWidgetList{&owner});
        QVERIFY(!QFile::exists(log_));
    }

    void keyboardLayoutWithoutX11_data() {
        QTest::addColumn<QString>("name");
        QTest::addColumn<unsigned>("flags");
        QTest::newRow("russian, activate") << "00000419" << tk::KLF_ACTIVATE;
        QTest::newRow("us, activate") << "00000409" << tk::KLF_ACTIVATE;
        QTest::newRow("russian, load only") << "00000419" << 0u;
        QTest::newRow("unknown layout") << "0000040c" << tk::KLF_ACTIVATE;
        QTest::newRow("not a layout name") << "ru" << tk::KLF_ACTIVATE;
    }
    void keyboardLayoutWithoutX11() {
        QFETCH(QString, name);
        QFETCH(unsigned, flags);
        QCOMPARE(QGuiApplication::platformName(), QStringLiteral("offscreen"));
        QVERIFY(!tk::LoadKeyboardLayout(name, flags));
        QVERIFY(!anyWindowShown());
    }
};

QTEST_MAIN(TestDesktopCalls)
#include "test_desktop_calls.moc"
