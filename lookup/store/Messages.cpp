#include "Messages.h"

#include "VolumeName.h"

#include <QStringList>

#include <map>

namespace lookup::detail {

QString quoted(const QString& s) {
    return QStringLiteral("«") + s + QStringLiteral("»");
}

namespace {

// The letters the rule sends to `volume` (one of the dictionary's volume names).
QString lettersOf(std::string_view volume) {
    static const QString letters = QStringLiteral("абвгдеёжзийклмнопрстуфхцчшщъыьэюя");
    for (const QChar first : letters) {
        if (VolumeNameFor(QString(first)) == volume)
            return QStringLiteral("на букву %1").arg(quoted(QString(first).toUpper()));
        QStringList pairs;
        for (const QChar second : letters)
            if (VolumeNameFor(QString(first) + second) == volume)
                pairs << (QString(first) + second).toUpper();
        if (!pairs.isEmpty())
            return quoted(pairs.size() == 1 ? pairs.front() : pairs.front() + QChar(u'–') + pairs.back());
    }
    return quoted(lookup::VolumeTableName(volume));
}

} // namespace

QString volumeLetters(const QString& volume) {
    static const std::map<QString, QString> named = [] {
        std::map<QString, QString> m;
        for (const std::string_view v : kVolumeNames)
            m[lookup::VolumeTableName(v)] = lettersOf(v);
        return m;
    }();
    const auto it = named.find(volume);
    return it != named.end() ? it->second : quoted(volume);
}

StoreError damaged(const QString& file, const QString& what) {
    return StoreError(StoreErrorKind::FileDamaged,
                      QStringLiteral("Файл базы данных %1 повреждён: %2.").arg(quoted(file), what));
}

StoreError outOfMemory(const QString& file, const QString& what) {
    return StoreError(StoreErrorKind::OutOfMemory,
                      QStringLiteral("Не хватает памяти для %1 файла базы данных %2.").arg(what, quoted(file)));
}

} // namespace lookup::detail
