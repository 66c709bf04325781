#include "Seeds.h"

#include "Fixture.h"
#include "JetWriter.h"
#include "VolumeName.h"

#include <QSet>

#include <algorithm>

namespace seeds {
namespace {

// The page helpers below step by this size, so they fit the Jet 4 files only; Jet 3 files have
// smaller pages, and pageSeeds picks the size for each file.
constexpr int kPage = jet::kPageSize;

using Rows = std::vector<fixture::Entry>;
using fixture::put16;
using fixture::put32;
using fixture::u32;

QByteArray written(const QString& workPath, const std::vector<jet::Table>& tables, const jet::Options& options = {}) {
    fixture::write(workPath, tables, options);
    return fixture::readAll(workPath);
}

// Entry texts of a given storage kind: bytes are 2 per character. Variant 1: other texts, as long.
QString inlineText(int variant = 0) {
    // Both texts are 16 characters, so swapping variants keeps the row's size.
    return variant ? QStringLiteral("Другая статейка.") : QStringLiteral("Короткая статья.");
}
QString singleLvalText(int variant = 0) {
    return QString(700, QChar(variant ? u'з' : u'ж'));
}
QString chainedText(int variant = 0) {
    // 4105 characters make 8210 bytes, more than two 4096-byte pages can hold, so the text has to
    // be chained.
    return QString(4100, QChar(variant ? u'ш' : u'щ')) + QStringLiteral("конец");
}

int pages(const QByteArray& f) {
    return int(f.size() / kPage);
}
// The mark sits at offset 4, where a table's data page has the number of its definition page, so
// both tests are needed to tell the two kinds apart.
bool isLval(const QByteArray& f, int pg) {
    return f[pg * kPage] == 0x01 && f.mid(pg * kPage + 4, 4) == "LVAL";
}

// The first data page that holds rows of a table (not a map page, not LVAL).
int firstDataPage(const QByteArray& f) {
    // Only entry 1 of the definition pages is looked for, the same entry that the damaged seeds in
    // all() patch. The result is -1 if the list is too short or no page belongs to it.
    const std::vector<quint32> defs = fixture::tableDefinitionPages(f);
    for (int pg = 3; pg < pages(f); ++pg)
        if (f[pg * kPage] == 0x01 && !isLval(f, pg) && defs.size() > 1 && u32(f, pg * kPage + 4) == defs[1])
            return pg;
    return -1;
}

int firstLval(const QByteArray& f) {
    for (int pg = 3; pg < pages(f); ++pg)
        if (isLval(f, pg))
            return pg;
    return -1;
}

} // namespace

namespace {

// Table 0 has a row for each way a text can be stored: inline, null, one LVAL page, a chain, and
// empty but not null. The callers' edits name rows and tables by index, so a change of order here
// changes what they move or delete.
std::vector<jet::Table> smallTables(int variant) {
    Rows a = {{QStringLiteral("абажур"), inlineText(variant)},
              {QStringLiteral("Аба"), std::nullopt},
              {QStringLiteral("абрикос"), singleLvalText(variant)},
              {QStringLiteral("август"), chainedText(variant)},
              {QStringLiteral("а"), QString()}};
    Rows p2 = {{QStringLiteral("пробка"), inlineText(variant)}, {QStringLiteral("право"), singleLvalText(variant)}};
    if (variant) { // each headword in another row's place
        std::reverse(a.begin(), a.end());
        std::reverse(p2.begin(), p2.end());
    }
    return {fixture::volume(QStringLiteral("a"), a), fixture::volume(QStringLiteral("p2"), p2),
            fixture::volume(QStringLiteral("ya"), {})};
}

} // namespace

// Both variants have the same headwords and text lengths; the texts and the row order differ.
QByteArray smallDictionary(const QString& workPath, int variant) {
    return written(workPath, smallTables(variant));
}

QByteArray accessLayouts(const QString& workPath) {
    std::vector<jet::Table> t = smallTables(0);
    // These follow the five rows of smallTables, so row 40, moved below, is азбука35. The é has no
    // place in code page 1251, and each text mixes Latin with Cyrillic.
    for (int i = 0; i < 60; ++i) // enough rows for several pages
        t[0].rows.push_back({QStringLiteral("азбука%1").arg(i), QStringLiteral("Café, кафе %1").arg(i)});
    using jet::MoveTarget;
    t[0].edits.moved = {
        {1, MoveTarget::LaterPage, false}, {3, MoveTarget::EarlierPage, true}, {40, MoveTarget::SamePage, false}};
    t[0].edits.deleted = {{0, {QStringLiteral("удалено"), inlineText()}, false},
                          {20, {QStringLiteral("удалено"), singleLvalText()}, true}};
    t[0].edits.dropped = {{0, {QStringLiteral("old"), jet::ColumnType::Text, 20}, {QStringLiteral("было")}}};
    t[0].edits.rowCountError = 9;
    t[0].edits.realIndexes = 1;
    t[1].edits.rowCountError = -1;
    return written(workPath, t, {jet::Format::Jet4, 1251, true, true});
}

QByteArray jet3Dictionary(const QString& workPath) {
    std::vector<jet::Table> t = smallTables(0);
    // Row 2 is абрикос, whose text lies on an LVAL page, so the moved row carries a reference and
    // not the text itself.
    t[0].edits.moved = {{2, jet::MoveTarget::LaterPage, false}};
    return written(workPath, t, {jet::Format::Jet3, 1251, false});
}

QByteArray aceDictionary(const QString& workPath) {
    return written(workPath, smallTables(0), {jet::Format::Ace12, 1251, false});
}

std::vector<Seed> regressions(const QString& workPath) {
    std::vector<Seed> out;
    // The tables are built afresh for each case, so that one case's edits do not leak into the
    // next.
    std::vector<jet::Table> t = smallTables(0);
    t[0].edits.moved = {{2, jet::MoveTarget::LaterPage, false}};
    out.push_back({QStringLiteral("moved-row-flagged-target.mdb"), written(workPath, t)});
    t = smallTables(0);
    t[0].edits.rowCountError = 5;
    t[1].edits.rowCountError = -1;
    out.push_back({QStringLiteral("row-counts-off.mdb"), written(workPath, t)});
    t = smallTables(0);
    // The headword becomes seven characters with the NUL third; code that stops at a NUL would see
    // only аб.
    t[0].rows[0][0] = QStringLiteral("аб") + QChar(0) + QStringLiteral("ажур");
    t[0].rows[0][1] = QStringLiteral("Колпак") + QChar(0) + QStringLiteral(" для лампы.");
    out.push_back({QStringLiteral("nul-inside-text.mdb"), written(workPath, t)});
    out.push_back({QStringLiteral("access97-cp1251.mdb"), written(workPath, smallTables(0), {jet::Format::Jet3})});
    out.push_back({QStringLiteral("access2007-header.mdb"), written(workPath, smallTables(0), {jet::Format::Ace12})});
    return out;
}

// Each seed is a nine-byte prefix and one page. The prefix literal is given its length, 8, because
// it contains NULs and would otherwise end at the first.
std::vector<Seed> pageSeeds(const QString& workPath) {
    std::vector<Seed> out;
    const struct {
        const char* name;
        QByteArray file;
        bool jet3;
    } files[] = {{"jet4", smallDictionary(workPath), false},
                 {"access", accessLayouts(workPath), false},
                 {"jet3", jet3Dictionary(workPath), true}};
    QSet<QByteArray> seen;
    for (const auto& f : files) {
        const int size = f.jet3 ? jet::kJet3PageSize : jet::kPageSize;
        // layout and encoding; ogl (number 0, slot 0), baza (1, 1), a fixed column, a third slot
        const QByteArray prefix =
            QByteArray(1, char(f.jet3 ? 3 : 0)) + QByteArray("\x00\x00\x01\x01\x80\x00\x02\x02", 8);
        for (qsizetype at = 0, page = 0; at + size <= f.file.size(); at += size, ++page) {
            const QByteArray bytes = prefix + f.file.mid(at, size);
            // The prefix is part of the comparison. Pages alike in the jet4 and access files are
            // kept once, under the jet4 name, so page numbers in the names can have gaps; jet3
            // pages differ in their first byte.
            if (seen.contains(bytes))
                continue;
            seen.insert(bytes);
            out.push_back(
                {QStringLiteral("%1-page-%2").arg(QString::fromLatin1(f.name)).arg(page, 2, 10, QChar(u'0')), bytes});
        }
    }
    return out;
}

QByteArray allVolumes(const QString& workPath) {
    // A headword for each volume, in the order of kVolumeNames.
    static const char16_t* const kWords[] = {
        u"абажур", u"баня", u"вал", u"гора", u"дом",  u"ель",   u"ёж",  u"жук",  u"заяц", u"игла", u"йод",
        u"кот",    u"лес",  u"мир", u"нос",  u"окно", u"пасть", u"пол", u"пруд", u"река", u"сад",  u"стол",
        u"тон",    u"ум",   u"фон", u"хор",  u"цвет", u"час",   u"шар", u"щит",  u"эхо",  u"юла",  u"яма"};
    static_assert(std::size(kWords) == lookup::kVolumeNames.size());
    std::vector<jet::Table> tables;
    for (std::size_t i = 0; i < lookup::kVolumeNames.size(); ++i) {
        const QString word = QString::fromUtf16(kWords[i]);
        const std::string_view name = lookup::kVolumeNames[i];
        tables.push_back(fixture::volume(lookup::VolumeTableName(name),
                                         {{word, inlineText()}, {word + QStringLiteral("ка"), singleLvalText()}}));
    }
    return written(workPath, tables);
}

// Byte 0 picks the page, byte 1 the place in it in steps of 16, and the rest is written there.
// With five pages, an input starting 07 02 writes at page 2, offset 32, which is byte 8224. The
// file's size never changes.
QByteArray overlay(const QByteArray& base, QByteArrayView input) {
    QByteArray file = base;
    const qsizetype pages = file.size() / kPage;
    // Without a whole page the modulo below would divide by zero.
    if (input.size() < 2 || pages == 0)
        return file;
    const auto* d = reinterpret_cast<const unsigned char*>(input.data());
    const qsizetype at = (d[0] % pages) * kPage + qsizetype(d[1]) * 16;
    // Input that would run past the end of the file is cut off.
    const qsizetype n = std::min<qsizetype>(input.size() - 2, file.size() - at);
    if (n > 0)
        file.replace(at, n, input.data() + 2, n);
    return file;
}

std::vector<Seed> all(const QString& workPath) {
    std::vector<Seed> out;
    const auto one = [&](const Rows& rows) { return written(workPath, {fixture::volume(QStringLiteral("a"), rows)}); };
    out.push_back({QStringLiteral("inline-memos.mdb"), one({{QStringLiteral("абажур"), inlineText()},
                                                            {QStringLiteral("аба"), std::nullopt},
                                                            {QStringLiteral("Ая"), QString()}})});
    out.push_back({QStringLiteral("single-lval-memo.mdb"),
                   one({{QStringLiteral("абрикос"), singleLvalText()}, {QStringLiteral("аист"), inlineText()}})});
    out.push_back({QStringLiteral("chained-memo.mdb"), one({{QStringLiteral("август"), chainedText()}})});
    out.push_back({QStringLiteral("empty-volume.mdb"), one({})});
    out.push_back({QStringLiteral("access-layouts.mdb"), accessLayouts(workPath)});
    out.push_back({QStringLiteral("jet3-dictionary.mdb"), jet3Dictionary(workPath)});
    out.push_back({QStringLiteral("ace-dictionary.mdb"), aceDictionary(workPath)});
    const QByteArray small = smallDictionary(workPath);
    out.push_back({QStringLiteral("three-volumes.mdb"), small});

    // Pages 0 to 2 stay, so the catalog on page 2 still lists tables whose pages are gone.
    QByteArray f = small.left(3 * kPage);
    out.push_back({QStringLiteral("cut-to-three-pages.mdb"), f});

    // Every damaged seed starts again from the intact file, so each has a single fault.
    f = small;
    fixture::emptyUsageMapRow(f, fixture::tableDefinitionPages(f).at(1));
    out.push_back({QStringLiteral("volume-usage-map-empty.mdb"), f});

    f = small;
    fixture::emptyUsageMapRow(f, 2);
    out.push_back({QStringLiteral("catalog-usage-map-empty.mdb"), f});

    f = small;
    // 4294967280 rows, or -16 if read as signed.
    put32(f, qsizetype(fixture::tableDefinitionPages(f).at(1)) * kPage + 16, 0xFFFFFFF0u);
    out.push_back({QStringLiteral("row-count-huge.mdb"), f});

    f = small;
    // When no such page is found, both seeds are left out.
    if (const int pg = firstDataPage(f); pg > 0) {
        // 65535 row offsets of two bytes each would need far more than a page.
        put16(f, qsizetype(pg) * kPage + 12, 0xFFFF);
        out.push_back({QStringLiteral("data-page-row-count-huge.mdb"), f});
        f = small;
        // 0x0FFF is 4095, the last byte of the page.
        put16(f, qsizetype(pg) * kPage + 14, 0x0FFF); // first row runs past the page end
        out.push_back({QStringLiteral("row-offset-past-page.mdb"), f});
    }
    f = small;
    if (const int pg = firstLval(f); pg > 0) {
        // The page keeps its type byte but isLval no longer accepts it, while the memo that points
        // to it is unchanged.
        f[pg * kPage + 4] = 'X';
        out.push_back({QStringLiteral("lval-page-unmarked.mdb"), f});
        f = small;
        put16(f, qsizetype(pg) * kPage + 12, 0);
        out.push_back({QStringLiteral("lval-page-no-rows.mdb"), f});
    }
    f = small;
    // The replacement is exactly one page long, so later pages keep their numbers.
    f.replace(2 * kPage, kPage, QByteArray(kPage, '\0'));
    out.push_back({QStringLiteral("catalog-zeroed.mdb"), f});
    f = small;
    put16(f, qsizetype(fixture::tableDefinitionPages(f).at(1)) * kPage + 45, 0xFFFF); // column count
    out.push_back({QStringLiteral("column-count-huge.mdb"), f});
    return out;
}

} // namespace seeds
