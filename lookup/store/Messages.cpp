#include "lookup/store/Messages.h"

#include "lookup/VolumeName.h"

#include <QStringList>

namespace lookup::detail {

QString quoted(const QString& s) {
    return QStringLiteral("«") + s + QStringLiteral("»");
}

QString volumeLetters(const QString& volume) {
    const QByteArray name = volume.toLatin1();
    const std::string_view wanted(name.constData(), std::size_t(name.size()));
    if (volume.isEmpty() || VolumeIndex(wanted) < 0 || QString::fromLatin1(name) != volume)
        return quoted(volume);
    // The rule decides: the letters whose texts go to this volume.
    static const QString letters = QStringLiteral("абвгдеёжзийклмнопрстуфхцчшщъыьэюя");
    for (const QChar first : letters) {
        if (VolumeNameFor(QString(first)) == wanted)
            return QStringLiteral("на букву %1").arg(quoted(QString(first).toUpper()));
        QStringList pairs;
        for (const QChar second : letters)
            if (VolumeNameFor(QString(first) + second) == wanted)
                pairs << (QString(first) + second).toUpper();
        if (!pairs.isEmpty())
            return quoted(pairs.size() == 1 ? pairs.front() : pairs.front() + QChar(u'–') + pairs.back());
    }
    return quoted(volume);
}

} // namespace lookup::detail
