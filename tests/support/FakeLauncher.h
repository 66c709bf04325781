#pragma once
// A fake desktop launcher for the tests that open addresses, and the waits that make their negative
// checks sound.
//
// The launcher is a shell script named xdg-open that a test puts first on PATH. Each call writes a record
// of its own into the folder named by $LAUNCHER_LOG: its working directory, then every argument on a line
// of its own (so one argument and two never look alike). A record is written aside and then renamed, so
// one that is there is complete. Then the script exits with the status it was made with.
//
// "Nothing was launched" is checked only after a positive signal: a launcher, once started, is a running
// process whose command line names the script (the call that starts it returns after the exec), so once
// no such process runs, every launcher that was started has written its record and ended; then the events
// posted so far are handled, so whatever the program would show after a failure has shown.

#include <QByteArray>
#include <QDir>
#include <QFile>
#include <QList>
#include <QObject>
#include <QString>
#include <QStringList>
#include <QTest>
#include <QTimer>

#include <algorithm>

namespace fakelauncher {

// The script of a launcher that records its call and exits with `status`.
inline QByteArray script(int status) {
    return "#!/bin/sh\n"
           "record=\"$LAUNCHER_LOG/$$\"\n"
           "{ printf '%s\\n' \"$PWD\"; for a in \"$@\"; do printf '%s\\n' \"$a\"; done; } > \"$record.part\"\n"
           "/bin/mv \"$record.part\" \"$record\"\n"
           "exit " +
           QByteArray::number(status) + "\n";
}

// Writes `contents` as the executable file `path`; false when it cannot.
inline bool install(const QString& path, const QByteArray& contents) {
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate) || file.write(contents) != contents.size())
        return false;
    file.close();
    return file.setPermissions(QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
}

struct Call {
    QString directory;
    QStringList arguments;
};

// The calls recorded in `folder`, in the order of their process ids.
inline QList<Call> calls(const QString& folder) {
    QDir dir(folder);
    QStringList names = dir.entryList({QStringLiteral("[0-9]*")}, QDir::Files);
    names.removeIf([](const QString& name) { return name.endsWith(QLatin1String(".part")); });
    std::sort(names.begin(), names.end(),
              [](const QString& a, const QString& b) { return a.toLongLong() < b.toLongLong(); });
    QList<Call> recorded;
    for (const QString& name : names) {
        QFile file(dir.filePath(name));
        if (!file.open(QIODevice::ReadOnly))
            continue;
        QStringList lines = QString::fromUtf8(file.readAll()).split(QLatin1Char('\n'));
        lines.removeLast(); // after the last newline
        Call call;
        call.directory = lines.value(0);
        call.arguments = lines.mid(1);
        recorded << call;
    }
    return recorded;
}

// The arguments of each recorded call.
inline QList<QStringList> arguments(const QString& folder) {
    QList<QStringList> all;
    for (const Call& call : calls(folder))
        all << call.arguments;
    return all;
}

// How many processes run the script at `path` now (zombies, which have ended, not counted).
inline int running(const QString& path) {
    const QByteArray wanted = QFile::encodeName(path);
    int count = 0;
    for (const QString& pid : QDir(QStringLiteral("/proc")).entryList({QStringLiteral("[0-9]*")}, QDir::Dirs)) {
        QFile cmdline(QStringLiteral("/proc/%1/cmdline").arg(pid));
        QFile stat(QStringLiteral("/proc/%1/stat").arg(pid));
        if (!cmdline.open(QIODevice::ReadOnly) || !stat.open(QIODevice::ReadOnly))
            continue;
        const QList<QByteArray> words = cmdline.readAll().split('\0');
        const QByteArray state = stat.readAll();
        const qsizetype close = state.lastIndexOf(')');
        const bool zombie = close >= 0 && state.mid(close + 2, 1) == "Z";
        if (!zombie && words.contains(wanted))
            ++count;
    }
    return count;
}

// Waits until no launcher at `path` runs and then until the events posted so far are handled; false
// when that takes longer than `milliseconds`.
inline bool waitUntilSettled(const QString& path, int milliseconds = 10000) {
    if (!QTest::qWaitFor([&] { return running(path) == 0; }, milliseconds))
        return false;
    QObject context; // ends the timer if the wait gives up
    bool handled = false;
    QTimer::singleShot(0, &context, [&handled] { handled = true; });
    return QTest::qWaitFor([&handled] { return handled; }, milliseconds);
}

} // namespace fakelauncher
