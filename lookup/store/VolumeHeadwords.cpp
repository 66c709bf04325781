/*
 * Streams one volume's headwords to a callback from inside readStill, and tells the caller to
 * start over at the top of each reading, before the first headword.
 */
#include "VolumeHeadwords.h"

#include "StillFile.h"

#include <chrono>

namespace lookup {

void ReadVolumeHeadwords(const QString& databaseFile, const QString& volume, const std::function<void()>& restart,
                         const std::function<void(QStringView headword)>& each) {
    detail::FileIdentity trusted;
    detail::readStill(databaseFile, std::chrono::milliseconds(0), trusted, [&](detail::DictionaryFile& file) {
        restart();
        file.visitHeadwords(volume, each);
        return true;
    });
}

} // namespace lookup
