// The file's readers without files: the table reader over a callback that reads a file image (so
// that an image can claim more than it holds, or be made of pages put where a test wants them), the
// memo reader over pages built byte by byte. And what only a real file shows: a sparse file that
// claims gigabytes, and memory running out, in a child process with a limit on its address space.

#include "Child.h"
#include "Fixture.h"
#include "JetFormat.h"
#include "JetPages.h"
#include "MemoReader.h"
#include "StoreError.h"
#include "Table.h"
#include "TableReader.h"

#include <QTemporaryDir>
#include <QTest>

#include <sys/resource.h>
#include <unistd.h>

#include <algorithm>
#include <cstring>
#include <fstream>
#include <functional>
#include <map>
#include <memory>
#include <utility>

namespace {

namespace fmt = jet::format;
using lookup::StoreError;
using lookup::StoreErrorKind;
using lookup::detail::MemoReader;
using lookup::detail::TableReader;

const fmt::Layout& layoutOf(jet::Format format) {
    return format == jet::Format::Jet3 ? fmt::kJet3 : fmt::kJet4;
}

// A file image as the reader's callback reads it: its bytes, pages put beyond them, and zeros up to
// the size it claims (as the holes of a sparse file read). `reads` counts the callback's calls.
struct Image {
    explicit Image(QByteArray file, int filePageSize = 4096) : bytes(std::move(file)), pageSize(filePageSize) {}
    QByteArray bytes;
    int pageSize = 4096;
    std::uint64_t claimed = 0; // 0: the size of `bytes`
    std::map<std::uint32_t, QByteArray> extra;
    mutable int reads = 0;

    std::uint64_t size() const { return claimed ? claimed : std::uint64_t(bytes.size()); }
    std::size_t read(std::uint64_t at, std::uint8_t* into, std::size_t n) const {
        ++reads;
        const std::size_t got = std::size_t(std::min<std::uint64_t>(n, at < size() ? size() - at : 0));
        for (std::size_t done = 0; done < got;) {
            const std::uint64_t pos = at + done;
            const auto page = std::uint32_t(pos / std::uint64_t(pageSize));
            const std::size_t in = std::size_t(pos % std::uint64_t(pageSize));
            const std::size_t piece = std::min(got - done, std::size_t(pageSize) - in);
            if (const auto it = extra.find(page); it != extra.end())
                std::memcpy(into + done, it->second.constData() + in, piece);
            else if (pos + piece <= std::uint64_t(bytes.size()))
                std::memcpy(into + done, bytes.constData() + pos, piece);
            else
                std::memset(into + done, 0, piece);
            done += piece;
        }
        return got;
    }
};

// TableReader holds the callback: the image must outlive it.
TableReader readerOf(const Image& image, TableReader::WillRead willRead = {},
                     std::shared_ptr<lookup::detail::FileOutline> outline = {}) {
    return TableReader(
        QStringLiteral("db1.mdb"), image.size(),
        [&image](std::uint64_t at, std::uint8_t* into, std::size_t n) { return image.read(at, into, n); },
        std::move(willRead), std::move(outline));
}

// Where the usage-map row `mapRow` (its page shifted left by 8, its slot in the low byte) begins in
// `file`.
qsizetype mapRowAt(const QByteArray& file, const fmt::Layout& layout, quint32 mapRow) {
    const qsizetype mapPage = qsizetype(mapRow >> 8) * layout.pageSize;
    return mapPage + (fixture::u16(file, mapPage + layout.dataFirstOffsetAt() + 2 * qsizetype(mapRow & 0xFF)) &
                      fmt::kRowOffsetMask);
}

// Marks page `p` of its range as used in the usage bitmap page `bitmap`.
void setPageBit(QByteArray& bitmap, quint32 p) {
    bitmap[fmt::kBitmapPageHeader + p / 8] = char(bitmap[fmt::kBitmapPageHeader + p / 8] | (1 << (p % 8)));
}

// Changes the unmasked header of `file` with `edit` (given the header page's bytes) and masks it again.
void editHeader(QByteArray& file, const fmt::Layout& layout, const std::function<void(QByteArray&)>& edit) {
    auto* masked = reinterpret_cast<std::uint8_t*>(file.data() + fmt::kHeaderMaskAt);
    fmt::maskHeader(masked, layout.headerMaskBytes);
    edit(file);
    fmt::maskHeader(masked, layout.headerMaskBytes);
}

// The file as Access's "Encode Database" leaves it: `key` in the header, every other page masked.
void encode(QByteArray& file, const fmt::Layout& layout, std::uint32_t key) {
    editHeader(file, layout, [&](QByteArray& f) { fixture::put32(f, fmt::kDatabaseKeyAt, key); });
    for (qsizetype page = 1; page * layout.pageSize < file.size(); ++page)
        fmt::maskPage(key, std::uint32_t(page), reinterpret_cast<std::uint8_t*>(file.data() + page * layout.pageSize),
                      std::size_t(layout.pageSize));
}

// The entries of a volume in its rows' file order, every memo storage form among them.
std::vector<fixture::Entry> sampleEntries(int longEntryUnits) {
    return {{QStringLiteral("арбуз"), QStringLiteral("ягода")},
            {QStringLiteral("ёж"), QString(300, QChar(u'ж'))},
            {QStringLiteral("яблоко"), QString(longEntryUnits, QChar(u'я'))},
            {QStringLiteral("пусто"), std::nullopt}};
}

// Reads volume "a" of the image and every entry, and compares them with `entries`.
void verifyVolume(const Image& image, const std::vector<fixture::Entry>& entries) {
    TableReader reader = readerOf(image);
    const lookup::detail::VolumeRows rows = reader.readVolume(QStringLiteral("a"));
    QCOMPARE(rows.headwords.size(), entries.size());
    for (std::size_t r = 0; r < entries.size(); ++r) {
        QCOMPARE(rows.headwords.at(r).toString(), entries[r].first);
        QCOMPARE(reader.entry(rows.locations[r], rows.headwords.at(r)), std::optional(entries[r].second.value_or("")));
    }
    // The headwords handed over one at a time are the same, in the same order.
    QStringList visited;
    readerOf(image).visitHeadwords(QStringLiteral("a"), [&](QStringView h) { visited << h.toString(); });
    QCOMPARE(visited.size(), qsizetype(entries.size()));
    for (std::size_t r = 0; r < entries.size(); ++r)
        QCOMPARE(visited[qsizetype(r)], entries[r].first);
}

// An LVAL page of Jet 4 whose rows are `rows` in slot order.
QByteArray lvalPage(const std::vector<QByteArray>& rows) {
    const fmt::Layout& l = fmt::kJet4;
    QByteArray page(l.pageSize, '\0');
    page[0] = char(fmt::kDataPage);
    std::memcpy(page.data() + l.dataOwnerAt, fmt::kLvalTag, 4);
    fixture::put16(page, l.dataRowCountAt, quint16(rows.size()));
    int end = l.pageSize;
    for (std::size_t i = 0; i < rows.size(); ++i) {
        end -= int(rows[i].size());
        std::memcpy(page.data() + end, rows[i].constData(), std::size_t(rows[i].size()));
        fixture::put16(page, l.dataFirstOffsetAt() + 2 * qsizetype(i), quint16(end));
    }
    return page;
}

// A chain row: the pg_row of the next, then `bytes`.
QByteArray chainRow(quint32 next, const QByteArray& bytes) {
    QByteArray row(4, '\0');
    fixture::put32(row, 0, next);
    return row + bytes;
}

constexpr quint32 pgRow(quint32 page, quint32 row) {
    return page << 8 | row;
}

} // namespace

using MemoPages = std::map<std::uint32_t, QByteArray>;
Q_DECLARE_METATYPE(MemoPages)
Q_DECLARE_METATYPE(jet::Format)

class TableReaderTest : public QObject {
    Q_OBJECT

private Q_SLOTS:
    // Memo values through the memo reader alone, over pages of a file that claims up to 2^24 pages:
    // a chain that loops is damage found at the first row it repeats, whatever the file's size.
    void memoChains_data() {
        QTest::addColumn<MemoPages>("pages");
        QTest::addColumn<int>("kind"); // MemoRef::Kind
        QTest::addColumn<quint32>("first");
        QTest::addColumn<quint32>("length");
        QTest::addColumn<QByteArray>("value"); // empty: damage
        QTest::addColumn<QString>("says");
        QTest::addColumn<int>("readsAtMost");
        const int chain = int(jet::pages::MemoRef::Kind::Chain), single = int(jet::pages::MemoRef::Kind::SingleRow);
        const quint32 huge = 0x3FFFFFFF;
        QTest::newRow("chain of three rows over two pages")
            << MemoPages{{5, lvalPage({chainRow(pgRow(7, 0), "ab"), chainRow(0, "ef")})},
                         {7, lvalPage({chainRow(pgRow(5, 1), "cd")})}}
            << chain << pgRow(5, 0) << 6u << QByteArray("abcdef") << "" << 3;
        QTest::newRow("one row") << MemoPages{{5, lvalPage({"x", "value"})}} << single << pgRow(5, 1) << 5u
                                 << QByteArray("value") << "" << 1;
        QTest::newRow("chain that loops on its one row, the length of the whole file")
            << MemoPages{{5, lvalPage({chainRow(pgRow(5, 0), "a")})}} << chain << pgRow(5, 0) << huge << QByteArray()
            << "кольцо" << 1;
        QTest::newRow("chain that loops back over two pages")
            << MemoPages{{5, lvalPage({chainRow(pgRow(6, 0), "a")})}, {6, lvalPage({chainRow(pgRow(5, 0), "b")})}}
            << chain << pgRow(5, 0) << huge << QByteArray() << "кольцо" << 3;
        QTest::newRow("chain longer than its length")
            << MemoPages{{5, lvalPage({chainRow(pgRow(5, 1), "abc"), chainRow(0, "def")})}} << chain << pgRow(5, 0)
            << 4u << QByteArray() << "длиннее своей" << 1;
        QTest::newRow("chain shorter than its length") << MemoPages{{5, lvalPage({chainRow(0, "abc")})}} << chain
                                                       << pgRow(5, 0) << 4u << QByteArray() << "короче" << 1;
        QTest::newRow("row past the page's rows") << MemoPages{{5, lvalPage({chainRow(pgRow(5, 9), "abc")})}} << chain
                                                  << pgRow(5, 0) << 6u << QByteArray() << "нет строки 9" << 1;
        QTest::newRow("page that is no LVAL page") << MemoPages{{5, QByteArray(4096, '\1')}} << single << pgRow(5, 0)
                                                   << 5u << QByteArray() << "не является страницей текста" << 1;
        QTest::newRow("row past the end of the file")
            << MemoPages{} << single << pgRow(0x123456, 0) << 5u << QByteArray() << "за концом" << 0;
    }
    void memoChains() {
        QFETCH(MemoPages, pages);
        QFETCH(int, kind);
        QFETCH(quint32, first);
        QFETCH(quint32, length);
        QFETCH(QByteArray, value);
        QFETCH(QString, says);
        QFETCH(int, readsAtMost);
        // The file has as many pages as a pg_row can name when the value claims the most bytes.
        const std::uint32_t pageCount = length == 0x3FFFFFFF ? 0xFFFFFF : 64;
        int reads = 0;
        const MemoReader reader(
            fmt::kJet4, pageCount,
            [&](std::uint32_t page, std::uint8_t* into) {
                ++reads;
                const auto it = pages.find(page);
                if (it == pages.end())
                    std::memset(into, 0, 4096);
                else
                    std::memcpy(into, it->second.constData(), 4096);
            },
            QStringLiteral("db1.mdb"));
        jet::pages::MemoRef memo;
        memo.kind = jet::pages::MemoRef::Kind(kind);
        memo.length = length;
        memo.firstRow = first;
        try {
            const std::vector<std::uint8_t> bytes = reader.read(memo);
            QVERIFY2(!value.isEmpty(), "damage read as a value");
            QCOMPARE(QByteArray(reinterpret_cast<const char*>(bytes.data()), qsizetype(bytes.size())), value);
        } catch (const StoreError& e) {
            QVERIFY2(value.isEmpty(), qPrintable(e.message()));
            QCOMPARE(e.kind(), StoreErrorKind::FileDamaged);
            QVERIFY2(e.message().contains(says), qPrintable(e.message()));
        }
        QVERIFY2(reads <= readsAtMost, qPrintable(QString::number(reads)));
    }

    // Access's "Encode Database" (no password): Jet 3 and Jet 4 files whose every page is masked under
    // the database key and the page number read as the plain file does, through the callback and
    // through the data set on a file. An Access 2007 file with a key is encrypted under a password.
    void encodedFiles_data() {
        QTest::addColumn<jet::Format>("format");
        QTest::addColumn<quint32>("key");
        QTest::newRow("Jet 4") << jet::Format::Jet4 << 0x6B39DAC7u;
        QTest::newRow("Jet 4, a key of one byte") << jet::Format::Jet4 << 0x00000001u;
        QTest::newRow("Jet 3 (Access 97) in Windows-1251") << jet::Format::Jet3 << 0xA5A5F00Du;
    }
    void encodedFiles() {
        QFETCH(jet::Format, format);
        QFETCH(quint32, key);
        const fmt::Layout& layout = layoutOf(format);
        const std::vector<fixture::Entry> entries = sampleEntries(layout.pageSize * 2);
        const QString path = dir_.filePath(QStringLiteral("encoded.mdb"));
        fixture::write(path, {fixture::volume("a", entries)}, {.format = format});
        Image image{fixture::readAll(path), layout.pageSize};
        encode(image.bytes, layout, key);
        verifyVolume(image, entries);
        fixture::writeAll(path, image.bytes);
        lookup::TADOTable table;
        table.SetDatabaseFile(path);
        table.SetTableName(QStringLiteral("a"));
        table.Open();
        QVERIFY(table.Locate(QStringLiteral("ogl"), QStringLiteral("ябл"), lookup::LocateOption::PartialKey));
        QCOMPARE(table.FieldText(table.RecNo(), 1), entries[2].second.value());
    }

    void passwordProtectedAccess2007File() {
        const QString path = dir_.filePath(QStringLiteral("password.accdb"));
        fixture::write(path, {fixture::volume("a", sampleEntries(10))}, {.format = jet::Format::Ace12});
        Image image{fixture::readAll(path)};
        editHeader(image.bytes, fmt::kJet4, [](QByteArray& f) { fixture::put32(f, fmt::kDatabaseKeyAt, 0x12345678); });
        try {
            readerOf(image);
            QFAIL("a file with a password was read");
        } catch (const StoreError& e) {
            QCOMPARE(e.kind(), StoreErrorKind::NotAccessFile);
            QVERIFY2(e.message().contains(QStringLiteral("защищён паролем")), qPrintable(e.message()));
        }
    }

    // Access 97 files whose header says code page 0 (the writer's ANSI code page) read in the code
    // page their sort order names, Windows-1251 when it names none.
    void codePageZero_data() {
        QTest::addColumn<quint16>("writtenIn");
        QTest::addColumn<quint16>("sortOrder");
        QTest::addColumn<QString>("headword");
        QTest::addColumn<QString>("refused"); // what the message says; empty: read
        QTest::newRow("Russian sort order") << quint16(1251) << quint16(0x0419) << "щука"
                                            << "";
        QTest::newRow("no sort order: Windows-1251") << quint16(1251) << quint16(0) << "щука"
                                                     << "";
        QTest::newRow("a sort order of no known language: Windows-1251") << quint16(1251) << quint16(0x0477) << "щука"
                                                                         << "";
        QTest::newRow("General (English) sort order: Windows-1252") << quint16(1252) << quint16(0x0409) << "café"
                                                                    << "";
        QTest::newRow("Czech sort order: Windows-1250, not read")
            << quint16(1251) << quint16(0x0405) << "щука"
            << "кодовой странице 0 с порядком сортировки 1029, то есть "
               "в кодовой странице 1250";
    }
    void codePageZero() {
        QFETCH(quint16, writtenIn);
        QFETCH(quint16, sortOrder);
        QFETCH(QString, headword);
        QFETCH(QString, refused);
        const QString path = dir_.filePath(QStringLiteral("cp0.mdb"));
        const std::vector<fixture::Entry> entries = {{headword, headword + QStringLiteral(": ") + headword}};
        fixture::write(path, {fixture::volume("a", entries)}, {.format = jet::Format::Jet3, .codePage = writtenIn});
        Image image{fixture::readAll(path), fmt::kJet3.pageSize};
        editHeader(image.bytes, fmt::kJet3, [&](QByteArray& f) {
            fixture::put16(f, fmt::kCodePageAt, 0);
            fixture::put16(f, fmt::kJet3SortOrderAt, sortOrder);
        });
        try {
            verifyVolume(image, entries);
            QVERIFY2(refused.isEmpty(), "read a code page it does not know");
        } catch (const StoreError& e) {
            QVERIFY2(!refused.isEmpty(), qPrintable(e.message()));
            QCOMPARE(e.kind(), StoreErrorKind::NotAccessFile);
            QVERIFY2(e.message().contains(refused), qPrintable(e.message()));
        }
    }

    // A usage map of bitmap pages: entry k lists pages from k times the pages one bitmap covers
    // (Jet 3: files over 32 MB, Jet 4: over 128 MB). The image puts the volume's data pages there.
    void laterBitmapPagesOfAUsageMap_data() {
        QTest::addColumn<jet::Format>("format");
        QTest::newRow("Jet 4, the second bitmap page (past 128 MB)") << jet::Format::Jet4;
        QTest::newRow("Jet 3, the second bitmap page (past 32 MB)") << jet::Format::Jet3;
    }
    void laterBitmapPagesOfAUsageMap() {
        QFETCH(jet::Format, format);
        const fmt::Layout& l = layoutOf(format);
        const std::vector<fixture::Entry> entries = sampleEntries(10);
        const QString path = dir_.filePath(QStringLiteral("big.mdb"));
        fixture::write(path, {fixture::volume("a", entries)}, {.format = format});
        Image image{fixture::readAll(path), l.pageSize};
        const qsizetype page = l.pageSize;
        quint32 definition = 3; // the volume's: the first definition after the catalog's
        while (image.bytes[definition * page] != char(fmt::kTableDefinitionPage))
            ++definition;
        // The volume's data pages, copied to the same place in the second bitmap page's range.
        const quint32 mapRow = fixture::u32(image.bytes, definition * page + l.defUsageMapAt);
        const quint32 bits = quint32(l.bitmapPageBits());
        QByteArray bitmap(l.pageSize, '\0');
        bitmap[0] = char(fmt::kUsageBitmapPage);
        for (quint32 p = 0; p * page < image.bytes.size(); ++p) {
            if (image.bytes[p * page] != char(fmt::kDataPage) ||
                fixture::u32(image.bytes, p * page + l.dataOwnerAt) != definition || p == mapRow >> 8)
                continue; // not a data page of the volume, or its usage map's
            image.extra[bits + p] = image.bytes.mid(p * page, page);
            setPageBit(bitmap, p);
        }
        QVERIFY(!image.extra.empty());
        const quint32 bitmapAt = 2 * bits - 1; // a page of its own past the copies
        image.extra[bitmapAt] = bitmap;
        image.claimed = std::uint64_t(2 * bits) * std::uint64_t(l.pageSize);
        // The map row becomes a list of bitmap pages: none for the first range, then bitmapAt.
        const qsizetype at = mapRowAt(image.bytes, l, mapRow);
        image.bytes[at] = char(fmt::kMapPages);
        for (qsizetype k = 1; k < 5 + l.usageMapBitmapBytes; k += 4)
            fixture::put32(image.bytes, at + k, 0);
        fixture::put32(image.bytes, at + 5, bitmapAt);
        verifyVolume(image, entries);
    }

    // A moved row's old slot that points to a row that carries no flag: that row is read once, where
    // it lies, and the slot gives nothing.
    void movedRowToAnUnflaggedRow() {
        const std::vector<fixture::Entry> entries = sampleEntries(10);
        const QString path = dir_.filePath(QStringLiteral("moved.mdb"));
        fixture::write(path, {fixture::volume("a", entries)});
        Image image{fixture::readAll(path)};
        const quint32 definition = fixture::tableDefinitionPages(image.bytes)[1];
        const quint32 page = fixture::firstDataPage(image.bytes, definition);
        fixture::makeOverflowSlot(image.bytes, page, 0, pgRow(page, 1));
        verifyVolume(image, std::vector<fixture::Entry>(entries.begin() + 1, entries.end()));
    }

    // A headword in a fixed-length Text column is padded with NULs to its length: they are not part
    // of it, nor of the column's text.
    void fixedLengthHeadwords_data() {
        QTest::addColumn<jet::Format>("format");
        QTest::newRow("Jet 4") << jet::Format::Jet4;
        QTest::newRow("Jet 3") << jet::Format::Jet3;
    }
    void fixedLengthHeadwords() {
        QFETCH(jet::Format, format);
        jet::Table t = fixture::volume("a", {{"арбуз", "ягода"}, {"ёж", "зверёк"}, {"абрикосовый", "цвет"}});
        t.columns[0].maxChars = 12;
        t.columns[0].fixedLength = true;
        const QString path = dir_.filePath(QStringLiteral("fixed.mdb"));
        fixture::write(path, {t}, {.format = format});
        const Image image(fixture::readAll(path), layoutOf(format).pageSize);
        verifyVolume(image, {{"арбуз", "ягода"}, {"ёж", "зверёк"}, {"абрикосовый", "цвет"}});
        const lookup::detail::TextTable text = readerOf(image).readTextColumns(QStringLiteral("a"));
        QCOMPARE(text.rows.size(), std::size_t(3));
        QCOMPARE(text.rows[1][0], std::optional<QString>(QStringLiteral("ёж")));
    }

    // A reader handed the outline of another reader of the same file reads no header, catalog,
    // definition or usage map: only the data pages of the volumes the outline knows, the pages of
    // one it does not know yet as a fresh reader would, with the same rows and entries. A scan of
    // many pages announces them first, every page it reads inside a run announced. Entries read
    // one after the other from one page read it once.
    void sharedOutline() {
        QStringList many;
        for (int n = 0; n < 3000; ++n)
            many << QStringLiteral("слово%1").arg(n);
        const QString path = dir_.filePath(QStringLiteral("outline.mdb"));
        fixture::write(path, {fixture::wordVolume("a", many), fixture::wordVolume("b", {"бок", "бук"})});
        const Image image{fixture::readAll(path)};
        std::vector<std::pair<std::uint64_t, std::uint64_t>> announced;
        TableReader first = readerOf(image, [&](std::uint64_t at, std::uint64_t n) { announced.emplace_back(at, n); });
        image.reads = 0;
        const lookup::detail::VolumeRows rows = first.readVolume(QStringLiteral("a"));
        const int firstScan = image.reads;
        QCOMPARE(rows.headwords.size(), std::size_t(many.size()));
        QVERIFY(announced.size() >= 1);
        for (const lookup::detail::RowLocation& where : rows.locations) {
            const std::uint64_t at = std::uint64_t(where.page) * 4096;
            QVERIFY(std::any_of(announced.begin(), announced.end(), [&](const auto& run) {
                return at >= run.first && at + 4096 <= run.first + run.second;
            }));
        }

        image.reads = 0;
        TableReader second = readerOf(image, {}, first.outline());
        QCOMPARE(image.reads, 0);
        QCOMPARE(second.tableNames(), first.tableNames());
        const lookup::detail::VolumeRows again = second.readVolume(QStringLiteral("a"));
        QCOMPARE(image.reads, firstScan - 2); // not the definition and the usage map
        QCOMPARE(again.headwords.size(), rows.headwords.size());
        for (std::size_t r = 0; r < rows.headwords.size(); r += 997) {
            QCOMPARE(again.headwords.at(r), rows.headwords.at(r));
            QCOMPARE(second.entry(again.locations[r], again.headwords.at(r)),
                     std::optional(QStringLiteral("статья о слове ") + many[qsizetype(r)]));
        }
        // An entry on the page of the entry read before it reads no page.
        QCOMPARE(again.locations[1].page, again.locations[0].page);
        QVERIFY(second.entry(again.locations[0], again.headwords.at(0)));
        image.reads = 0;
        QCOMPARE(second.entry(again.locations[1], again.headwords.at(1)),
                 std::optional(QStringLiteral("статья о слове ") + many[1]));
        QCOMPARE(image.reads, 0);
        QCOMPARE(second.readVolume(QStringLiteral("b")).headwords.size(), std::size_t(2));
        image.reads = 0;
        TableReader third = readerOf(image, {}, second.outline());
        QCOMPARE(third.readVolume(QStringLiteral("b")).headwords.at(1), QStringLiteral("бук"));
        QCOMPARE(image.reads, 1); // its one data page
    }

    // A sparse file of a few pages that claims 2 GB, its usage map listing every page and its
    // definition 2^31 rows: the volume is read with no more memory than its pages hold (in a child
    // whose address space is limited to half a gigabyte more than it has), and when even that is
    // too much, the failure is a StoreError with a Russian message, never std::bad_alloc.
    void sparseFileClaimingGigabytes_data() {
        QTest::addColumn<long long>("headroom"); // bytes of address space the child may add
        QTest::addColumn<bool>("reads");
        QTest::newRow("half a gigabyte: read") << (512ll << 20) << true;
        QTest::newRow("none: an out-of-memory StoreError") << 0ll << false;
    }
    void sparseFileClaimingGigabytes() {
#if defined(__SANITIZE_ADDRESS__) || defined(__has_feature) && __has_feature(address_sanitizer)
        QSKIP("AddressSanitizer's shadow memory needs an unlimited address space");
#endif
        QFETCH(long long, headroom);
        QFETCH(bool, reads);
        const std::vector<fixture::Entry> entries = sampleEntries(10);
        const QString path = dir_.filePath(QStringLiteral("sparse.mdb"));
        fixture::write(path, {fixture::volume("a", entries)});
        QByteArray file = fixture::readAll(path);
        const qsizetype page = 4096;
        const quint32 definition = fixture::tableDefinitionPages(file)[1];
        fixture::addToRowCount(file, definition, 0x7FFFFFFF);
        // Bitmap pages after the file's pages, every bit set, and the map row listing them.
        const std::uint64_t claimed = std::uint64_t(2) << 30;
        const quint32 bits = quint32(fmt::kJet4.bitmapPageBits());
        const int bitmaps = int((claimed / std::uint64_t(page) + bits - 1) / bits);
        const quint32 first = quint32(file.size() / page);
        const quint32 pages = quint32(claimed / std::uint64_t(page));
        const quint32 mapRow = fixture::u32(file, definition * page + fmt::kJet4.defUsageMapAt);
        for (int k = 0; k < bitmaps; ++k) {
            QByteArray bitmap(page, '\0');
            bitmap[0] = char(fmt::kUsageBitmapPage);
            for (quint32 p = 0; p < bits && quint32(k) * bits + p < pages; ++p)
                if (quint32(k) * bits + p != mapRow >> 8) // the map's own page is the volume's too
                    setPageBit(bitmap, p);
            file += bitmap;
        }
        const qsizetype at = mapRowAt(file, fmt::kJet4, mapRow);
        file[at] = char(fmt::kMapPages);
        for (int k = 0; k < bitmaps; ++k)
            fixture::put32(file, at + 1 + 4 * k, first + quint32(k));
        fixture::writeAll(path, file);
        QVERIFY(::truncate(QFile::encodeName(path).constData(), off_t(claimed)) == 0);
        const child::Result r = child::run(
            [&]() -> child::Report {
                std::ifstream statm("/proc/self/statm");
                long long pages = 0;
                statm >> pages;
                const rlim_t limit = rlim_t(pages * ::sysconf(_SC_PAGESIZE) + headroom);
                lookup::TADOTable table;
                table.SetDatabaseFile(path);
                table.SetTableName(QStringLiteral("a"));
                std::vector<void*> held;
                held.reserve(std::size_t(1) << 16);
                const rlimit l{limit, limit};
                if (::setrlimit(RLIMIT_AS, &l) != 0)
                    return {-3, 0, 0, 0};
                if (headroom == 0) {
                    // Whatever the heap still has is taken too, but for a little for the error's message.
                    for (void* p; held.size() < held.capacity() && (p = std::malloc(std::size_t(1) << 16));)
                        held.push_back(p);
                    for (int k = 0; k < 4 && !held.empty(); ++k, held.pop_back())
                        std::free(held.back());
                }
                try {
                    table.Open();
                    return {table.RecordCount(), 0, 0, 0};
                } catch (const StoreError& e) {
                    const bool russian = e.message().contains(QStringLiteral("Не хватает памяти"));
                    return {-1, int(e.kind()), russian, 0};
                } catch (const std::bad_alloc&) {
                    return {-2, 0, 0, 0};
                }
            },
            60);
        QVERIFY2(r.end == child::Result::End::Finished, qPrintable(r.describe()));
        QVERIFY2(r.report[0] != -2, "std::bad_alloc escaped the store");
        if (reads) {
            QCOMPARE(r.report[0], qint64(entries.size()));
        } else {
            QCOMPARE(r.report[0], -1ll);
            QCOMPARE(r.report[1], qint64(StoreErrorKind::OutOfMemory));
            QCOMPARE(r.report[2], 1ll);
        }
    }

private:
    QTemporaryDir dir_;
};

QTEST_GUILESS_MAIN(TableReaderTest)
#include "test_table_reader.moc"
