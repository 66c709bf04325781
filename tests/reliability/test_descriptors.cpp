// No descriptor of the dictionary reaches a program the window starts: with a volume open and an
// entry read, the About window's way of opening an address (tk::ShellExecute, the desktop's
// launcher found on PATH) starts a fake launcher that lists the descriptors it inherited.

#include "Desktop.h"
#include "Fixture.h"
#include "Table.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>
#include <QTest>

class DescriptorsTest : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void launchedProgramHoldsNoDictionaryDescriptor() {
        QTemporaryDir dir;
        QVERIFY(dir.isValid());
        const QString dictionary = dir.filePath(QStringLiteral("db1.mdb"));
        fixture::write(dictionary, {fixture::volume(QStringLiteral("a"),
                                                    {{QStringLiteral("абак"), QStringLiteral("Счётная доска.")}})});
        QVERIFY(QDir(dir.path()).mkpath(QStringLiteral("bin")));
        QFile launcher(dir.filePath(QStringLiteral("bin/xdg-open")));
        QVERIFY(launcher.open(QIODevice::WriteOnly));
        launcher.write("#!/bin/sh\n"
                       "for fd in /proc/$$/fd/*; do readlink \"$fd\"; done > \"$1.part\"\n"
                       "mv \"$1.part\" \"$1\"\n");
        launcher.close();
        QVERIFY(launcher.setPermissions(QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner));
        qputenv("PATH", QFile::encodeName(dir.filePath(QStringLiteral("bin"))) + ':' + qgetenv("PATH"));

        lookup::TADOTable table;
        table.SetDatabaseFile(dictionary);
        table.SetTableName(QStringLiteral("a"));
        table.Open();
        QCOMPARE(table.FieldText(0, 1), QStringLiteral("Счётная доска."));

        const QString log = dir.filePath(QStringLiteral("descriptors.txt"));
        tk::ShellExecute(nullptr, QStringLiteral("open"), log, QString(), QString(), tk::SW_SHOW);
        QTRY_VERIFY_WITH_TIMEOUT(QFileInfo::exists(log), 20000);
        QFile listed(log);
        QVERIFY(listed.open(QIODevice::ReadOnly));
        const QStringList targets = QString::fromLocal8Bit(listed.readAll()).split(u'\n', Qt::SkipEmptyParts);
        QVERIFY2(targets.size() >= 3, qPrintable(targets.join(u' '))); // at least its standard streams
        const QString canonical = QFileInfo(dictionary).canonicalFilePath();
        for (const QString& target : targets)
            QVERIFY2(!target.contains(QStringLiteral("db1.mdb")) && target != canonical, qPrintable(target));
    }
};

QTEST_GUILESS_MAIN(DescriptorsTest)
#include "test_descriptors.moc"
