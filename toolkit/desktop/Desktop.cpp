#include "Desktop.h"

#include "Xkb.h"

#include <QProcess>
#include <QStandardPaths>

namespace tk {

bool LoadKeyboardLayout(const QString& layoutName, unsigned flags) noexcept {
    try {
        const xkb::KnownLayout* layout = xkb::findLayout(layoutName);
        if (!layout || !(flags & KLF_ACTIVATE))
            return false;
        const xkb::Connection connection;
        const int group = connection.groupOf(*layout);
        return group >= 0 && connection.lockGroup(group);
    } catch (...) {
        return false;
    }
}

void ShellExecute(QObject*, const QString& verb, const QString& file, const QString&, const QString& directory,
                  int) noexcept {
    try {
        if (verb.compare(QLatin1String("open"), Qt::CaseInsensitive) != 0 || file.isEmpty() ||
            file.startsWith(QLatin1Char('-')))
            return;
        const QString launcher = QStandardPaths::findExecutable(QStringLiteral("xdg-open"));
        if (launcher.isEmpty())
            return;
        QProcess process;
        process.setProgram(launcher);
        process.setArguments({file});
        process.setWorkingDirectory(directory);
        process.setStandardInputFile(QProcess::nullDevice());
        process.setStandardOutputFile(QProcess::nullDevice());
        process.setStandardErrorFile(QProcess::nullDevice());
        process.startDetached();
    } catch (...) {
    }
}

} // namespace tk
