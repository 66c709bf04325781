// A terminating signal that comes while the program's keyboard group is locked acts once, when it
// came: the group goes back to the desktop and the process ends as it would have without the lock,
// whether the event loop reads the signal or the last lock is let go first; nothing is left over
// for a later lock. Each case runs in a child process (this executable with --child), on the test
// X server (tests/support/xorg/with-xorg.sh, keymap us,ru), the first group (us) locked before it
// starts; the group is read back through a connection of the test's own once the child has ended.

#include "KeyboardLayout.h"
#include "XProbe.h"

#include <QDeadlineTimer>
#include <QGuiApplication>
#include <QProcess>
#include <QTest>

#include <atomic>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <functional>

namespace {

constexpr int desktopGroup = 0; // keymap us,ru: the Russian group is 1

std::atomic<int> interrupts = 0, terminations = 0; // lock-free: safe in a handler

void countSignal(int number) {
    if (number == SIGINT)
        ++interrupts;
    else
        ++terminations;
}

// The layout of a program whose window never shows: it holds the lock until it is destroyed.
tk::ProgramKeyboardLayout* lockRussian() {
    auto* layout = new tk::ProgramKeyboardLayout(QStringLiteral("00000419"), nullptr,
                                                 [] { return static_cast<const QWindow*>(nullptr); });
    if (layout->GetState() != tk::ProgramKeyboardLayout::State::Pending) {
        std::fputs("the Russian group was not locked\n", stderr);
        std::exit(3);
    }
    return layout;
}

bool runLoopUntil(const std::function<bool()>& condition) {
    QDeadlineTimer deadline(5000);
    while (!condition() && !deadline.hasExpired())
        QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
    return condition();
}

// The cases, in the child: "loop" (the event loop reads the signal), "release" (the lock is let go
// before the loop runs), "handler" (the process had a handler of its own for SIGINT and SIGTERM, which
// lets it go on). What the child prints is compared by the test.
int child(int argc, char** argv, const char* scenario, int number) {
    QGuiApplication application(argc, argv);
    if (std::strcmp(scenario, "loop") == 0) {
        lockRussian();
        raise(number);
        runLoopUntil([] { return false; });
    } else if (std::strcmp(scenario, "release") == 0) {
        tk::ProgramKeyboardLayout* layout = lockRussian();
        raise(number);
        delete layout;
    } else if (std::strcmp(scenario, "handler") == 0) {
        struct sigaction counting {};
        counting.sa_handler = &countSignal;
        sigemptyset(&counting.sa_mask);
        sigaction(SIGINT, &counting, nullptr);
        sigaction(SIGTERM, &counting, nullptr);

        const auto counts = [] {
            return QStringLiteral("SIGINT %1, SIGTERM %2").arg(int(interrupts)).arg(int(terminations));
        };
        tk::ProgramKeyboardLayout* first = lockRussian();
        raise(SIGINT);
        raise(SIGTERM);
        delete first;
        std::printf("after the first lock: %s\n", qPrintable(counts()));

        tk::ProgramKeyboardLayout* second = lockRussian();
        raise(SIGTERM); // read by the loop: once it is counted, whatever the pipe held has been read
        runLoopUntil([] { return terminations == 2; });
        std::printf("under the second lock: %s\n", qPrintable(counts()));
        raise(SIGINT);
        raise(SIGTERM);
        runLoopUntil([] { return interrupts == 2 && terminations == 3; });
        std::printf("both again: %s\n", qPrintable(counts()));
        delete second;

        struct sigaction now {};
        sigaction(SIGINT, nullptr, &now);
        std::printf("own handler back: %s\n", now.sa_handler == &countSignal ? "yes" : "no");
    }
    std::puts("went on");
    return 0;
}

} // namespace

class TestLayoutSignalsX11 : public QObject {
    Q_OBJECT
    xprobe::Connection probe_;

private Q_SLOTS:
    void initTestCase() { QVERIFY2(probe_.display(), "no X display: run under tests/support/xorg/with-xorg.sh"); }

    void signalActsOnce_data() {
        QTest::addColumn<QString>("scenario");
        QTest::addColumn<int>("signal");
        QTest::addColumn<QString>("output"); // empty: the child must have been ended by `signal`
        QTest::newRow("SIGINT read by the event loop") << "loop" << SIGINT << "";
        QTest::newRow("SIGTERM read by the event loop") << "loop" << SIGTERM << "";
        QTest::newRow("SIGINT before the last lock is let go") << "release" << SIGINT << "";
        QTest::newRow("SIGTERM before the last lock is let go") << "release" << SIGTERM << "";
        QTest::newRow("own handlers: each signal counted once, when the lock is let go or by the loop")
            << "handler" << SIGINT
            << "after the first lock: SIGINT 1, SIGTERM 1\n"
               "under the second lock: SIGINT 1, SIGTERM 2\n"
               "both again: SIGINT 2, SIGTERM 3\n"
               "own handler back: yes\n"
               "went on\n";
    }
    void signalActsOnce() {
        QFETCH(QString, scenario);
        QFETCH(int, signal);
        QFETCH(QString, output);
        xprobe::lockGroup(probe_.display(), desktopGroup);
        QProcess process;
        process.setProcessChannelMode(QProcess::ForwardedErrorChannel);
        process.start(QCoreApplication::applicationFilePath(),
                      {QStringLiteral("--child"), scenario, QString::number(signal)});
        QVERIFY2(process.waitForFinished(20000), "the child did not end");
        const QString printed = QString::fromUtf8(process.readAllStandardOutput());
        if (output.isEmpty()) {
            QVERIFY2(process.exitStatus() == QProcess::CrashExit, qPrintable(QStringLiteral("went on: ") + printed));
            QCOMPARE(process.exitCode(), signal);
        } else {
            QCOMPARE(process.exitStatus(), QProcess::NormalExit);
            QCOMPARE(process.exitCode(), 0);
            QCOMPARE(printed, output);
        }
        QCOMPARE(xprobe::lockedGroup(probe_.display()), desktopGroup);
    }
};

int main(int argc, char** argv) {
    if (argc == 4 && std::strcmp(argv[1], "--child") == 0)
        return child(argc, argv, argv[2], std::atoi(argv[3]));
    QCoreApplication application(argc, argv);
    TestLayoutSignalsX11 test;
    return QTest::qExec(&test, argc, argv);
}

#include "test_layout_signals_x11.moc"
