#include "Session.h"

#include "Search.h"
#include "Table.h"
#include "VolumeName.h"

namespace session {
namespace {

using lookup::LocateOption;

// Texts a user might type, odd ones included: empty, Latin, control characters, characters outside
// Windows-1251, a lone surrogate, a text longer than any headword.
const QString& oddTexts(int i) {
    static const QString texts[] = {
        QString(),
        QStringLiteral("а"),
        QStringLiteral("ПРИ"),
        QStringLiteral("*"),
        QStringLiteral("%_'\""),
        QStringLiteral("\t\n\x01"),
        QStringLiteral("€漢😀"),
        QString(QChar(0xD800)),
        QString(300, QChar(u'я')),
    };
    return texts[i % std::size(texts)];
}

void readVolume(lookup::TADOTable& table, Outcome& out) {
    const int n = table.RecordCount();
    for (int row = 0; row < n; ++row) {
        const QString headword = table.FieldText(row, 0);
        table.FieldText(row, 1);
        table.DisplayText(row, 0);
        ++out.rows;
        if (row < 3 && !headword.isEmpty()) {
            table.Locate(QStringLiteral("ogl"), headword.left(2),
                         LocateOption::PartialKey | LocateOption::CaseInsensitive);
            table.Locate(QStringLiteral("ogl"), headword, LocateOption::CaseInsensitive);
        }
    }
    for (int i = 0; i < 9; ++i)
        table.Locate(QStringLiteral("ogl"), oddTexts(i), LocateOption::PartialKey | LocateOption::CaseInsensitive);
    if (n > 0) {
        table.SetRecNo(n - 1);
        table.FieldText(table.RecNo(), 1);
    }
}

void record(const lookup::StoreError& e, Outcome& out) {
    ++out.errors;
    if (e.kind() == lookup::StoreErrorKind::VolumeMissing || e.kind() == lookup::StoreErrorKind::Closed)
        ++out.missingVolumes;
    else if (!out.firstError)
        out.firstError = e.message();
}

} // namespace

Outcome readWholeFile(const QString& path) {
    Outcome out;
    lookup::TADOTable table;
    table.SetDatabaseFile(path);
    for (const std::string_view name : lookup::kVolumeNames) {
        try {
            table.Close();
            table.SetTableName(lookup::VolumeTableName(name));
            table.Open();
            ++out.volumesOpened;
            readVolume(table, out);
        } catch (const lookup::StoreError& e) {
            record(e, out);
        }
    }
    // The search behaviour over the same file, as keystrokes reach it.
    for (const QString& typed :
         {QStringLiteral("п"), QStringLiteral("пр"), QStringLiteral("сл"), QStringLiteral("я")}) {
        try {
            lookup::SearchTextChanged(typed, table);
        } catch (const lookup::StoreError& e) {
            record(e, out);
        }
    }
    return out;
}

} // namespace session
