#include "Morphology.h"

#include "Win1251.h"

#include <QFileInfo>

#include <hunspell/hunspell.hxx>

namespace lookup {

QString Morphology::SystemDictionary() {
    return QStringLiteral("/usr/share/hunspell/ru_RU.aff");
}

std::unique_ptr<Morphology> Morphology::Load(const QString& affixFile) {
    QString dictionaryFile = affixFile;
    if (!dictionaryFile.endsWith(QLatin1String(".aff")))
        return nullptr;
    dictionaryFile.replace(dictionaryFile.size() - 3, 3, QStringLiteral("dic"));
    if (!QFileInfo(affixFile).isReadable() || !QFileInfo(dictionaryFile).isReadable())
        return nullptr;
    auto hunspell = std::make_unique<Hunspell>(QFile::encodeName(affixFile).constData(),
                                               QFile::encodeName(dictionaryFile).constData());
    const std::string encoding = hunspell->get_dict_encoding();
    const bool utf8 = encoding == "UTF-8" || encoding == "utf-8";
    if (!utf8 && encoding != "CP1251" && encoding != "cp1251" && encoding != "microsoft-cp1251")
        return nullptr; // a code page the words could not be written in
    return std::unique_ptr<Morphology>(new Morphology(std::move(hunspell), utf8));
}

Morphology::Morphology(std::unique_ptr<Hunspell> hunspell, bool utf8) : hunspell_(std::move(hunspell)), utf8_(utf8) {}

Morphology::~Morphology() = default;

QStringList Morphology::Stems(const QString& word) const {
    const QString lowered = word.toLower();
    const QByteArray bytes = utf8_ ? lowered.toUtf8() : toWin1251(lowered);
    QStringList stems;
    for (const std::string& stem : hunspell_->stem(bytes.toStdString())) {
        const QString text = (utf8_ ? QString::fromStdString(stem) : fromWin1251(QByteArrayView(stem))).toLower();
        if (text != lowered && !stems.contains(text))
            stems.push_back(text);
    }
    return stems;
}

} // namespace lookup
