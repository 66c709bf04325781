#include "Search.h"

#include "VolumeName.h"
#include "Win1251.h"

#include <algorithm>

namespace lookup {

namespace {

bool isLineBreak(QChar c) {
    return c == u'\n' || c == u'\r' || c == QChar(0x2028) || c == QChar(0x2029) || c == QChar(0x85);
}

// Locates the ways of reading the text's е (after its first letter) as ё, and makes the first of them
// in the volume current; false when none is there.
bool locateWithYo(const QString& text, TADOTable& table) {
    std::vector<qsizetype> positions;
    for (qsizetype i = 1; i < text.size() && positions.size() < 4; ++i)
        if (text[i] == u'е' || text[i] == u'Е')
            positions.push_back(i);
    int best = -1;
    for (unsigned mask = 1; mask < (1u << positions.size()); ++mask) {
        QString variant = text;
        for (std::size_t b = 0; b < positions.size(); ++b)
            if (mask & (1u << b))
                variant[positions[b]] = text[positions[b]] == u'е' ? u'ё' : u'Ё';
        if (table.Locate(QStringLiteral("ogl"), variant, LocateOption::PartialKey | LocateOption::CaseInsensitive))
            best = best < 0 ? table.RecNo() : std::min(best, table.RecNo());
    }
    if (best >= 0 && best != table.RecNo())
        table.SetRecNo(best);
    return best >= 0;
}

// Runs `steps` with the data set's listeners told once, after them, of the state they end in, also
// when they throw.
template <class Steps> auto withControlsDisabled(TADOTable& table, Steps&& steps) {
    decltype(steps()) result{};
    table.DisableControls();
    try {
        result = steps();
    } catch (...) {
        table.EnableControls();
        throw;
    }
    table.EnableControls();
    return result;
}

} // namespace

QString SearchText(QStringView boxText) {
    qsizetype begin = 0;
    while (begin < boxText.size() && boxText[begin].isSpace())
        ++begin;
    qsizetype end = begin;
    while (end < boxText.size() && !isLineBreak(boxText[end]))
        ++end;
    while (end > begin && boxText[end - 1].isSpace())
        --end;
    return boxText.mid(begin, end - begin).toString();
}

SearchOutcome SearchTextChanged(const QString& boxText, TADOTable& table) {
    const QString typedText = SearchText(boxText);
    const QByteArray lowered = lowerWin1251(toWin1251(typedText));
    if (lowered.isEmpty())
        return SearchOutcome::Empty;
    return withControlsDisabled(table, [&] {
        const auto volume = VolumeNameFor(QByteArrayView(lowered));
        if (volume) {
            const QString wanted = lookup::VolumeTableName(*volume);
            if (table.TableName() != wanted || !table.Active()) {
                table.Close();
                table.SetTableName(wanted);
                table.Open();
            } else {
                table.Refresh();
            }
        }
        if (table.Locate(QStringLiteral("ogl"), typedText, LocateOption::PartialKey | LocateOption::CaseInsensitive))
            return SearchOutcome::Found;
        if (!volume && VolumeForHeadword(typedText))
            return SearchOutcome::Undecided;
        return locateWithYo(typedText, table) ? SearchOutcome::FoundWithYo : SearchOutcome::Miss;
    });
}

bool StepAcrossVolumes(TADOTable& table, int direction) {
    const QString start = table.TableName();
    const int from = VolumeIndex(start.toStdString());
    if (from < 0 || (direction != 1 && direction != -1))
        return false;
    const int row = table.RecNo();
    return withControlsDisabled(table, [&] {
        for (int i = from + direction; i >= 0 && i < int(kVolumeNames.size()); i += direction) {
            table.Close();
            table.SetTableName(VolumeTableName(kVolumeNames[std::size_t(i)]));
            try {
                table.Open();
            } catch (const StoreError& error) {
                if (error.kind() != StoreErrorKind::VolumeMissing)
                    throw;
                continue;
            }
            if (table.RecordCount() > 0) {
                table.SetRecNo(direction > 0 ? 0 : table.RecordCount() - 1);
                return true;
            }
        }
        table.Close();
        table.SetTableName(start);
        table.Open();
        if (row >= 0 && row < table.RecordCount())
            table.SetRecNo(row);
        return false;
    });
}

bool KeyEmptiesSearchBox(std::uint16_t key) {
    return key == kEnterKey;
}

} // namespace lookup
