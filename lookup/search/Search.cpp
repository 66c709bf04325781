#include "Search.h"

#include "VolumeName.h"
#include "Win1251.h"

namespace lookup {

void SearchTextChanged(const QString& typedText, TADOTable& table) {
    const QByteArray lowered = lowerWin1251(toWin1251(typedText));
    if (lowered.isEmpty())
        return;
    table.DisableControls();
    try {
        if (const auto volume = VolumeNameFor(QByteArrayView(lowered))) {
            const QString wanted = QString::fromLatin1(volume->data(), qsizetype(volume->size()));
            if (table.TableName() != wanted || !table.Active()) {
                table.Close();
                table.SetTableName(wanted);
                table.Open();
            } else {
                table.Refresh();
            }
        }
        table.Locate(QStringLiteral("ogl"), typedText, LocateOption::PartialKey | LocateOption::CaseInsensitive);
    } catch (...) {
        table.EnableControls();
        throw;
    }
    table.EnableControls();
}

bool KeyEmptiesSearchBox(std::uint16_t key) {
    return key == kEnterKey;
}

} // namespace lookup
