// The program never writes to the dictionary: a whole session (open volume "a", switch through all
// 33 volumes as typing does, locate, read every entry) on db1.mdb made read-only in a read-only
// folder leaves the file's bytes, size, times and inode as they were, and the folder without a side
// file (no lock file, no journal). Permissions alone prove nothing when the tests run as root, so
// the test compares what it sees and watches the folder with inotify for any write, attribute
// change or new name.

#include "Search.h"
#include "Seeds.h"
#include "Table.h"
#include "VolumeName.h"

#include <QCryptographicHash>
#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QTest>

#include <sys/inotify.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>

namespace {

struct Stamp {
    struct stat file {};
    struct stat folder {};
    QByteArray digest;
    QStringList names;
};

Stamp stampOf(const QString& folder, const QString& file) {
    Stamp s;
    if (::stat(QFile::encodeName(file).constData(), &s.file) != 0 ||
        ::stat(QFile::encodeName(folder).constData(), &s.folder) != 0)
        qFatal("stat failed");
    QFile f(file);
    if (!f.open(QIODevice::ReadOnly))
        qFatal("file not readable");
    s.digest = QCryptographicHash::hash(f.readAll(), QCryptographicHash::Sha256);
    s.names = QDir(folder).entryList(QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot);
    return s;
}

bool sameTime(const timespec& a, const timespec& b) {
    return a.tv_sec == b.tv_sec && a.tv_nsec == b.tv_nsec;
}

QString lowerAscii(std::string_view name) {
    return lookup::VolumeTableName(name);
}

} // namespace

class NeverWritesTest : public QObject {
    Q_OBJECT

    QTemporaryDir base_;
    QString folder_, file_, previousDir_;

private Q_SLOTS:
    void initTestCase() {
        QVERIFY(base_.isValid());
        folder_ = base_.filePath(QStringLiteral("readonly"));
        QVERIFY(QDir().mkpath(folder_));
        file_ = folder_ + QStringLiteral("/db1.mdb");
        const QByteArray bytes = seeds::allVolumes(base_.filePath(QStringLiteral("work.mdb")));
        QFile f(file_);
        QVERIFY(f.open(QIODevice::WriteOnly) && f.write(bytes) == bytes.size());
        f.close();
        QCOMPARE(::chmod(QFile::encodeName(file_).constData(), 0444), 0);
        QCOMPARE(::chmod(QFile::encodeName(folder_).constData(), 0555), 0);
        previousDir_ = QDir::currentPath();
    }

    void cleanupTestCase() {
        QDir::setCurrent(previousDir_);
        ::chmod(QFile::encodeName(folder_).constData(), 0755);
        ::chmod(QFile::encodeName(file_).constData(), 0644);
    }

    void sessionLeavesFileAndFolderUntouched() {
        const Stamp before = stampOf(folder_, file_);
        const int watch = ::inotify_init1(IN_NONBLOCK | IN_CLOEXEC);
        QVERIFY(watch >= 0);
        QVERIFY(::inotify_add_watch(watch, QFile::encodeName(folder_).constData(),
                                    IN_MODIFY | IN_ATTRIB | IN_CLOSE_WRITE | IN_CREATE | IN_DELETE | IN_MOVED_FROM |
                                        IN_MOVED_TO | IN_DELETE_SELF | IN_MOVE_SELF) >= 0);
        QVERIFY(QDir::setCurrent(folder_));

        // The data set as the main window holds it: the default file name, volume "a".
        lookup::TADOTable table;
        QCOMPARE(table.DatabaseFile(), QStringLiteral("db1.mdb"));
        table.SetTableName(QStringLiteral("a"));
        table.Open();
        QStringList firstWords;
        for (const std::string_view name : lookup::kVolumeNames) {
            table.Close();
            table.SetTableName(lowerAscii(name));
            table.Open();
            QCOMPARE(table.RecordCount(), 2);
            for (int row = 0; row < table.RecordCount(); ++row)
                QVERIFY(!table.FieldText(row, 1).isEmpty());
            firstWords << table.FieldText(0, 0);
        }
        // The same switches as typing makes them: each headword picks its own volume and is found.
        for (qsizetype i = 0; i < firstWords.size(); ++i) {
            const QString typed = firstWords[i].left(2).toUpper();
            lookup::SearchTextChanged(typed, table);
            QCOMPARE(table.TableName(), lowerAscii(lookup::kVolumeNames[std::size_t(i)]));
            QCOMPARE(table.FieldText(table.RecNo(), 0), firstWords[i]);
        }
        table.Close();
        QDir::setCurrent(previousDir_);

        char events[4096];
        const ssize_t got = ::read(watch, events, sizeof events);
        const int readError = errno;
        ::close(watch);
        QVERIFY2(got < 0 && readError == EAGAIN, "the folder saw a write, an attribute change or a new name");

        const Stamp after = stampOf(folder_, file_);
        QCOMPARE(after.digest, before.digest);
        QCOMPARE(qint64(after.file.st_size), qint64(before.file.st_size));
        QCOMPARE(quint64(after.file.st_ino), quint64(before.file.st_ino));
        QVERIFY2(sameTime(after.file.st_mtim, before.file.st_mtim), "the file's modification time changed");
        QVERIFY2(sameTime(after.file.st_ctim, before.file.st_ctim), "the file's change time changed");
        QCOMPARE(after.file.st_mode, before.file.st_mode);
        QVERIFY2(sameTime(after.folder.st_mtim, before.folder.st_mtim), "the folder's modification time changed");
        QCOMPARE(after.names, QStringList{QStringLiteral("db1.mdb")});
    }
};

QTEST_GUILESS_MAIN(NeverWritesTest)
#include "test_never_writes.moc"
