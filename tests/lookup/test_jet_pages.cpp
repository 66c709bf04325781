// The reader of Jet pages (lookup/jet/JetPages.h) on pages, rows, fields and definitions built byte
// by byte here: what each function reads from good bytes, and that bytes which cannot be what they
// are read as give nothing (or Broken), never a read outside the span.

#include "JetPages.h"

#include <QTest>

#include <cstring>

namespace fmt = jet::format;
namespace pg = jet::pages;
using Bytes = std::vector<std::uint8_t>;

Q_DECLARE_METATYPE(Bytes)

namespace {

void put16(Bytes& b, std::size_t at, unsigned v) {
    b.at(at) = std::uint8_t(v & 0xFF);
    b.at(at + 1) = std::uint8_t(v >> 8);
}
void put32(Bytes& b, std::size_t at, std::uint32_t v) {
    for (int i = 0; i < 4; ++i)
        b.at(at + std::size_t(i)) = std::uint8_t(v >> (8 * i));
}
Bytes ucs2(const QString& s) {
    Bytes b;
    for (const QChar c : s) {
        b.push_back(std::uint8_t(c.unicode() & 0xFF));
        b.push_back(std::uint8_t(c.unicode() >> 8));
    }
    return b;
}
QString asText(const std::vector<char16_t>& t) {
    return QString(reinterpret_cast<const QChar*>(t.data()), qsizetype(t.size()));
}

// RC4 as the header mask uses it, written out here on its own.
void mask(Bytes& page, int n) {
    std::uint8_t s[256];
    for (int i = 0; i < 256; ++i)
        s[i] = std::uint8_t(i);
    const std::uint8_t key[4] = {0xC7, 0xDA, 0x39, 0x6B};
    for (int i = 0, j = 0; i < 256; ++i) {
        j = (j + s[i] + key[i % 4]) & 0xFF;
        std::swap(s[i], s[j]);
    }
    for (int k = 0, i = 0, j = 0; k < n; ++k) {
        i = (i + 1) & 0xFF;
        j = (j + s[i]) & 0xFF;
        std::swap(s[i], s[j]);
        page.at(std::size_t(0x18 + k)) ^= s[(s[i] + s[j]) & 0xFF];
    }
}

// A header page: signature, version, then the plain settings masked.
Bytes headerPage(const char* signature, int version, unsigned codePage, std::uint32_t key, std::size_t size = 4096) {
    Bytes p(4096, 0);
    p[1] = 0x01;
    std::memcpy(p.data() + 4, signature, std::strlen(signature));
    p[0x14] = std::uint8_t(version);
    put16(p, 0x3C, codePage);
    put32(p, 0x3E, key);
    put16(p, version == 0 ? 0x3A : 0x6E, 0x0419);
    mask(p, version == 0 ? 126 : 128);
    p.resize(size);
    return p;
}

// A Jet 4 data page holding `rows` (first row at the page's end), with `flags` on their offsets.
Bytes dataPage(const std::vector<Bytes>& rows, const std::vector<unsigned>& flags = {}, unsigned owner = 9) {
    Bytes p(4096, 0);
    p[0] = 0x01;
    p[1] = 0x01;
    put32(p, 4, owner);
    put16(p, 12, unsigned(rows.size()));
    std::size_t end = 4096;
    for (std::size_t i = 0; i < rows.size(); ++i) {
        end -= rows[i].size();
        std::copy(rows[i].begin(), rows[i].end(), p.begin() + std::ptrdiff_t(end));
        put16(p, 14 + 2 * i, unsigned(end) | (i < flags.size() ? flags[i] : 0));
    }
    return p;
}

// A Jet 4 row: column count, fixed bytes, variable values, then the end of data, the offsets last
// first, their count, the null mask.
Bytes jet4Row(unsigned columns, const Bytes& fixed, const std::vector<Bytes>& variables, const Bytes& nullMask) {
    Bytes r(2, 0);
    put16(r, 0, columns);
    r.insert(r.end(), fixed.begin(), fixed.end());
    std::vector<unsigned> offsets;
    for (const Bytes& v : variables) {
        offsets.push_back(unsigned(r.size()));
        r.insert(r.end(), v.begin(), v.end());
    }
    offsets.push_back(unsigned(r.size()));
    Bytes tail(2 * offsets.size() + 2, 0);
    for (std::size_t k = 0; k < offsets.size(); ++k)
        put16(tail, tail.size() - 2 - 2 * (k + 1), offsets[k]);
    put16(tail, tail.size() - 2, unsigned(variables.size()));
    r.insert(r.end(), tail.begin(), tail.end());
    r.insert(r.end(), nullMask.begin(), nullMask.end());
    return r;
}

pg::Bytes span(const Bytes& b) {
    return pg::Bytes(b.data(), b.size());
}

} // namespace

class JetPagesTest : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void header_data() {
        QTest::addColumn<Bytes>("first");
        QTest::addColumn<int>("engine");
        QTest::addColumn<bool>("complete");
        QTest::addColumn<int>("codePage");
        QTest::addColumn<quint32>("key");
        using E = pg::Engine;
        QTest::newRow("Jet 4") << headerPage("Standard Jet DB", 1, 1252, 0) << int(E::Jet4) << true << 1252 << 0u;
        QTest::newRow("Jet 3, Cyrillic code page")
            << headerPage("Standard Jet DB", 0, 1251, 0) << int(E::Jet3) << true << 1251 << 0u;
        QTest::newRow("Access 2007") << headerPage("Standard ACE DB", 2, 1252, 0) << int(E::Ace) << true << 1252 << 0u;
        QTest::newRow("Access 2019") << headerPage("Standard ACE DB", 6, 1252, 0) << int(E::Ace) << true << 1252 << 0u;
        QTest::newRow("an encrypted database")
            << headerPage("Standard Jet DB", 1, 1252, 0x12345678) << int(E::Jet4) << true << 1252 << 0x12345678u;
        QTest::newRow("ACE signature, Jet 4 version")
            << headerPage("Standard ACE DB", 1, 0, 0) << int(E::UnknownVersion) << false << 0 << 0u;
        QTest::newRow("Jet signature, version 9")
            << headerPage("Standard Jet DB", 9, 0, 0) << int(E::UnknownVersion) << false << 0 << 0u;
        QTest::newRow("Money file") << headerPage("MSISAM Database", 1, 0, 0) << int(E::Msisam) << false << 0 << 0u;
        QTest::newRow("header cut inside the mask")
            << headerPage("Standard Jet DB", 1, 1252, 0, 0x80) << int(E::Jet4) << false << 0 << 0u;
        Bytes magic = headerPage("Standard Jet DB", 1, 1252, 0);
        magic[0] = 0x01;
        QTest::newRow("wrong magic") << magic << int(E::NotJet) << false << 0 << 0u;
        QTest::newRow("shorter than the version byte") << Bytes(0x14, 0) << int(E::NotJet) << false << 0 << 0u;
        QTest::newRow("empty") << Bytes() << int(E::NotJet) << false << 0 << 0u;
    }
    void header() {
        QFETCH(Bytes, first);
        QFETCH(int, engine);
        QFETCH(bool, complete);
        QFETCH(int, codePage);
        QFETCH(quint32, key);
        const pg::Header h = pg::readHeader(span(first));
        QCOMPARE(int(h.engine), engine);
        QCOMPARE(h.complete, complete);
        if (complete) {
            QCOMPARE(int(h.codePage), codePage);
            QCOMPARE(h.databaseKey, key);
            QCOMPARE(h.sortOrder, 0x0419);
            QCOMPARE(h.layout->pageSize, h.engine == pg::Engine::Jet3 ? 2048 : 4096);
        }
    }

    void rowOffsets_data() {
        QTest::addColumn<Bytes>("page");
        QTest::addColumn<int>("index");
        QTest::addColumn<int>("start"); // -1: no row
        QTest::addColumn<int>("length");
        QTest::addColumn<int>("flags");
        const Bytes three = dataPage({Bytes(10, 1), Bytes(20, 2), Bytes(4, 3)}, {0, 0x4000, 0xC000});
        QTest::newRow("first row ends at the page end") << three << 0 << 4086 << 10 << 0;
        QTest::newRow("a moved row's pointer") << three << 1 << 4066 << 20 << 0x4000;
        QTest::newRow("a deleted row") << three << 2 << 4062 << 4 << 0xC000;
        QTest::newRow("past the row count") << three << 3 << -1 << 0 << 0;
        Bytes overlap = three;
        put16(overlap, 16, 4090); // row 1 starts after row 0 starts
        QTest::newRow("a row starting past its end") << overlap << 1 << -1 << 0 << 0;
        Bytes intoTable = three;
        put16(intoTable, 18, 18); // row 2 starts inside the offset table
        QTest::newRow("a row inside the offset table") << intoTable << 2 << -1 << 0 << 0;
        Bytes past = three;
        put16(past, 14, 0x1FFF); // row 0 would start past the page end
        QTest::newRow("offset past the page") << past << 0 << -1 << 0 << 0;
        Bytes empty = dataPage({Bytes(0), Bytes(5, 1)});
        QTest::newRow("an empty row") << empty << 0 << 4096 << 0 << 0;
        Bytes many = three;
        put16(many, 12, 2100); // the offsets of 2100 rows do not fit
        QTest::newRow("row count past the page") << many << 0 << -1 << 0 << 0;
    }
    void rowOffsets() {
        QFETCH(Bytes, page);
        QFETCH(int, index);
        QFETCH(int, start);
        QFETCH(int, length);
        QFETCH(int, flags);
        const std::optional<pg::Slot> s = pg::slot(span(page), fmt::kJet4, unsigned(index));
        QCOMPARE(s.has_value(), start >= 0);
        if (!s)
            return;
        QCOMPARE(int(s->start), start);
        QCOMPARE(int(s->length), length);
        QCOMPARE(int(s->flags), flags);
        QCOMPARE(int(pg::rowTable(span(page), fmt::kJet4)->flags(unsigned(index))), flags);
    }

    void movedRowPointer() {
        const Bytes pointer = {0x07, 0x34, 0x12, 0x00};
        QCOMPARE(pg::movedRowTarget(span(pointer)), std::optional<std::uint32_t>((0x1234u << 8) | 7));
        QCOMPARE(pg::movedRowTarget(pg::Bytes(pointer.data(), 3)), std::optional<std::uint32_t>());
        const Bytes page = dataPage({Bytes(8, 0)}, {}, 77);
        QVERIFY(pg::ownedBy(span(page), fmt::kJet4, 77));
        QVERIFY(!pg::ownedBy(span(page), fmt::kJet4, 78));
        QVERIFY(!pg::isLvalPage(span(page), fmt::kJet4));
        Bytes lval = page;
        std::memcpy(lval.data() + fmt::kJet4.dataOwnerAt, "LVAL", 4);
        QVERIFY(pg::isLvalPage(span(lval), fmt::kJet4));
    }

    // Columns of the rows below: 0 a fixed Long at offset 0, 1 and 2 variable (slots 0 and 1), 3 a
    // fixed Int at offset 4.
    void jet4Fields_data() {
        QTest::addColumn<Bytes>("row");
        QTest::addColumn<int>("column");
        QTest::addColumn<int>("state"); // pg::Field::State
        QTest::addColumn<Bytes>("value");
        const Bytes fixed = {1, 2, 3, 4, 5, 6};
        const Bytes good = jet4Row(4, fixed, {{'a', 'b'}, {'c'}}, {0x0F});
        using S = pg::Field::State;
        QTest::newRow("fixed column") << good << 0 << int(S::Value) << Bytes{1, 2, 3, 4};
        QTest::newRow("second fixed column") << good << 3 << int(S::Value) << Bytes{5, 6};
        QTest::newRow("first variable column") << good << 1 << int(S::Value) << Bytes{'a', 'b'};
        QTest::newRow("second variable column") << good << 2 << int(S::Value) << Bytes{'c'};
        QTest::newRow("null bit clear") << jet4Row(4, fixed, {{'a', 'b'}, {'c'}}, {0x0B}) << 2 << int(S::Null)
                                        << Bytes();
        QTest::newRow("column added after the row was written")
            << jet4Row(3, fixed, {{'a', 'b'}, {'c'}}, {0x07}) << 3 << int(S::Null) << Bytes();
        QTest::newRow("no offset entry for the column")
            << jet4Row(4, fixed, {{'a', 'b'}}, {0x0F}) << 2 << int(S::Null) << Bytes();
        Bytes backwards = good;
        put16(backwards, backwards.size() - 1 - 2 - 4, 12); // slot 1 starts after its end
        QTest::newRow("offsets backwards") << backwards << 2 << int(S::Broken) << Bytes();
        Bytes intoTable = good;
        put16(intoTable, intoTable.size() - 1 - 2 - 6, 14); // the end of data inside the offset table
        QTest::newRow("end of data inside the offset table") << intoTable << 2 << int(S::Broken) << Bytes();
    }
    void jet4Fields() {
        QFETCH(Bytes, row);
        QFETCH(int, column);
        QFETCH(int, state);
        QFETCH(Bytes, value);
        const pg::ColumnPlace places[] = {
            {0, 0, true, 0, 4}, {1, 0, false, 0, 0}, {2, 1, false, 0, 0}, {3, 0, true, 4, 2}};
        const std::optional<pg::RowFrame> frame = pg::rowFrame(span(row), fmt::kJet4, true);
        QVERIFY(frame);
        const pg::Field f = pg::field(*frame, places[column]);
        QCOMPARE(int(f.state), state);
        QCOMPARE(Bytes(f.bytes.begin(), f.bytes.end()), value);
        // The one-column reader of the page scan agrees.
        const std::optional<pg::Field> one = pg::fieldOfRow(span(row), fmt::kJet4, true, places[column]);
        QVERIFY(one);
        QCOMPARE(int(one->state), state);
        QCOMPARE(Bytes(one->bytes.begin(), one->bytes.end()), value);
    }

    void jet4Frames_data() {
        QTest::addColumn<Bytes>("row");
        QTest::addColumn<bool>("variableColumns");
        QTest::addColumn<bool>("reads");
        QTest::newRow("one byte") << Bytes{1} << true << false;
        QTest::newRow("column count larger than the row") << Bytes{0xFF, 0xFF, 0, 0} << true << false;
        QTest::newRow("no room for the variable count") << Bytes{1, 0, 1} << true << false;
        Bytes count = jet4Row(1, {}, {{'x'}}, {1});
        put16(count, count.size() - 3, 900);
        QTest::newRow("variable count past the row") << count << true << false;
        Bytes fixedEnd = jet4Row(1, {}, {{'x'}}, {1});
        put16(fixedEnd, fixedEnd.size() - 5, 60);
        QTest::newRow("first variable offset past the data") << fixedEnd << true << false;
        QTest::newRow("a table without variable columns") << Bytes{1, 0, 9, 9, 9, 9, 1} << false << true;
    }
    void jet4Frames() {
        QFETCH(Bytes, row);
        QFETCH(bool, variableColumns);
        QFETCH(bool, reads);
        QCOMPARE(pg::rowFrame(span(row), fmt::kJet4, variableColumns).has_value(), reads);
        QCOMPARE(pg::fieldOfRow(span(row), fmt::kJet4, variableColumns, {0, 0, false, 0, 0}).has_value(), reads);
    }

    // A Jet 3 row with one-byte offsets: past 256 bytes a jump table tells which offsets are 256 (or
    // 512) more than their byte, and its last entry may be a filler (FF).
    void jet3JumpTable_data() {
        QTest::addColumn<std::vector<int>>("sizes"); // of the variable values, in slot order
        QTest::addColumn<int>("filler");             // the jump entry of a boundary past the data
        QTest::newRow("short row, no jump table") << std::vector<int>{3, 4} << 0xFF;
        QTest::newRow("second value past 256") << std::vector<int>{300, 5} << 0xFF;
        QTest::newRow("one value across two boundaries") << std::vector<int>{10, 600, 7} << 0xFF;
        QTest::newRow("end of data below the filler's boundary") << std::vector<int>{250, 1} << 0xFF;
        QTest::newRow("a filler that names a slot is ignored too") << std::vector<int>{250, 1} << 0x00;
    }
    void jet3JumpTable() {
        QFETCH(std::vector<int>, sizes);
        QFETCH(int, filler);
        const int vars = int(sizes.size());
        std::vector<int> offsets = {1};
        for (int n : sizes)
            offsets.push_back(offsets.back() + n);
        const int dataEnd = offsets.back();
        const int base = dataEnd + 1 + vars + 1 + 1; // eod, offsets, count, a one-byte null mask
        int jumps = 0;
        while ((base + jumps - 1) / 256 != jumps)
            jumps = (base + jumps - 1) / 256;
        Bytes row(std::size_t(base + jumps), 0);
        row[0] = std::uint8_t(vars);
        for (int v = 0; v < vars; ++v)
            std::fill(row.begin() + offsets[std::size_t(v)], row.begin() + offsets[std::size_t(v) + 1],
                      std::uint8_t('a' + v));
        const int countAt = int(row.size()) - 2;
        row[std::size_t(countAt)] = std::uint8_t(vars);
        row.back() = std::uint8_t((1 << vars) - 1);
        for (int j = 0; j < jumps; ++j) {
            int first = -1;
            for (int k = 0; k <= vars && first < 0; ++k)
                if (offsets[std::size_t(k)] >= 256 * (j + 1))
                    first = k;
            row[std::size_t(countAt - 1 - j)] = std::uint8_t(first < 0 ? filler : first);
        }
        for (int k = 0; k <= vars; ++k)
            row[std::size_t(countAt - 1 - jumps - k)] = std::uint8_t(offsets[std::size_t(k)] & 0xFF);
        if (sizes[0] == 250)
            QCOMPARE(int(row[std::size_t(countAt - 1)]), filler); // the filler is there
        const std::optional<pg::RowFrame> frame = pg::rowFrame(span(row), fmt::kJet3, true);
        QVERIFY(frame);
        QCOMPARE(int(frame->variables), vars);
        for (int v = 0; v < vars; ++v) {
            const pg::Field f = pg::field(*frame, {unsigned(v), unsigned(v), false, 0, 0});
            QCOMPARE(int(f.state), int(pg::Field::State::Value));
            QCOMPARE(int(f.bytes.size()), sizes[std::size_t(v)]);
            QCOMPARE(int(f.bytes.front()), 'a' + v);
            QCOMPARE(f.bytes.data(), row.data() + offsets[std::size_t(v)]);
        }
    }

    void text_data() {
        QTest::addColumn<Bytes>("bytes");
        QTest::addColumn<int>("codePage"); // 0: UCS-2
        QTest::addColumn<bool>("reads");
        QTest::addColumn<QString>("decoded");
        QTest::newRow("UCS-2") << ucs2("ёж") << 0 << true << "ёж";
        QTest::newRow("UCS-2 with NUL inside")
            << ucs2(QString("A") + QChar(0) + "B") << 0 << true << QString("A") + QChar(0) + "B";
        QTest::newRow("odd length") << Bytes{0x35, 0x04, 0x36} << 0 << false << "";
        QTest::newRow("empty") << Bytes() << 0 << true << "";
        QTest::newRow("compressed Latin") << Bytes{0xFF, 0xFE, 'c', 'a', 'f', 0xE9} << 0 << true << "café";
        QTest::newRow("compressed, runs switched by 00")
            << Bytes{0xFF, 0xFE, 0x00, 0x1A, 0x04, 0x30, 0x04, 0x00, ' ', 'o', 'k'} << 0 << true << "Ка ok";
        QTest::newRow("compressed, cut inside a two-byte character")
            << Bytes{0xFF, 0xFE, 0x00, 0x1A} << 0 << false << "";
        QTest::newRow("FF FE alone is U+FEFF") << Bytes{0xFF, 0xFE} << 0 << true << QString(QChar(0xFEFF));
        QTest::newRow("Windows-1251") << Bytes{0xB8, 0xE6, ' ', 0x81} << 1251 << true << "ёж Ѓ";
        QTest::newRow("Windows-1252") << Bytes{0xE9, 0x80, 0x9F} << 1252 << true << "é€Ÿ";
    }
    void text() {
        QFETCH(Bytes, bytes);
        QFETCH(int, codePage);
        QFETCH(bool, reads);
        QFETCH(QString, decoded);
        const pg::TextEncoding encoding =
            codePage ? *pg::codePageEncoding(std::uint16_t(codePage)) : pg::TextEncoding{};
        std::vector<char16_t> out = {u'>'};
        QCOMPARE(pg::decodeText(span(bytes), encoding, out), reads);
        QCOMPARE(asText(out), reads ? QStringLiteral(">") + decoded : QStringLiteral(">"));
        // Into a buffer of the room promised and a guard unit after it, which stays as it was.
        const std::size_t room = pg::decodedUnitsAtMost(span(bytes), encoding);
        std::vector<char16_t> buffer(room + 1, u'#');
        const std::size_t units = pg::decodeTextTo(span(bytes), encoding, buffer.data());
        QCOMPARE(units != pg::kNotText, reads);
        if (reads)
            QCOMPARE(QStringView(buffer.data(), qsizetype(units)).toString(), decoded);
        QCOMPARE(buffer[room], u'#');
    }

    void codePagesKnown() {
        QVERIFY(pg::codePageEncoding(1251));
        QVERIFY(pg::codePageEncoding(1252));
        QVERIFY(!pg::codePageEncoding(866));
        QVERIFY(!pg::codePageEncoding(0));
    }

    void memoHeader_data() {
        QTest::addColumn<Bytes>("field");
        QTest::addColumn<int>("kind"); // -1: no memo
        QTest::addColumn<int>("length");
        QTest::addColumn<quint32>("firstRow");
        Bytes inlined(12, 0);
        put32(inlined, 0, 0x80000003);
        inlined.insert(inlined.end(), {'a', 'b', 'c'});
        using K = pg::MemoRef::Kind;
        QTest::newRow("inline") << inlined << int(K::Inline) << 3 << 0u;
        Bytes shorter = inlined;
        shorter.pop_back();
        QTest::newRow("inline, fewer bytes than its length") << shorter << -1 << 0 << 0u;
        Bytes single(12, 0);
        put32(single, 0, 0x40000FA0);
        put32(single, 4, 0x00000501);
        QTest::newRow("one LVAL row") << single << int(K::SingleRow) << 4000 << 0x501u;
        Bytes chain(12, 0);
        put32(chain, 0, 0x00123456);
        put32(chain, 4, 0x00000902);
        QTest::newRow("a chain") << chain << int(K::Chain) << 0x123456 << 0x902u;
        Bytes big(12, 0);
        put32(big, 0, 0x3FFFFFFF);
        QTest::newRow("a 30-bit length") << big << int(K::Chain) << 0x3FFFFFFF << 0u;
        Bytes both(12, 0);
        put32(both, 0, 0xC0000001);
        QTest::newRow("no such kind") << both << -1 << 0 << 0u;
        QTest::newRow("shorter than the header") << Bytes(11, 0) << -1 << 0 << 0u;
    }
    void memoHeader() {
        QFETCH(Bytes, field);
        QFETCH(int, kind);
        QFETCH(int, length);
        QFETCH(quint32, firstRow);
        const std::optional<pg::MemoRef> m = pg::memoRef(span(field));
        QCOMPARE(m.has_value(), kind >= 0);
        if (!m)
            return;
        QCOMPARE(int(m->kind), kind);
        QCOMPARE(int(m->length), length);
        QCOMPARE(m->firstRow, firstRow);
        if (m->kind == pg::MemoRef::Kind::Inline)
            QCOMPARE(int(m->inlineBytes.size()), length);
    }

    void chainPieces() {
        const Bytes piece = {0x03, 0x10, 0x00, 0x00, 'x', 'y'};
        const std::optional<pg::ChainPiece> p = pg::chainPiece(span(piece));
        QVERIFY(p);
        QCOMPARE(p->next, 0x1003u);
        QCOMPARE(int(p->bytes.size()), 2);
        QVERIFY(!pg::chainPiece(pg::Bytes(piece.data(), 4)));
    }

    // A definition with real-index entries before its columns; Jet 4 names in UCS-2, Jet 3's in
    // code-page bytes behind a one-byte length.
    void tableDefinition_data() {
        QTest::addColumn<bool>("jet3");
        QTest::addColumn<int>("realIndexes");
        QTest::addColumn<int>("cut"); // bytes cut off the end; the definition no longer reads when > 0
        QTest::newRow("Jet 4, no index") << false << 0 << 0;
        QTest::newRow("Jet 4, two index entries before the columns") << false << 2 << 0;
        QTest::newRow("Jet 3, one index entry") << true << 1 << 0;
        QTest::newRow("Jet 4, a name cut off") << false << 0 << 3;
        QTest::newRow("Jet 3, a name cut off") << true << 1 << 1;
    }
    void tableDefinition() {
        QFETCH(bool, jet3);
        QFETCH(int, realIndexes);
        QFETCH(int, cut);
        const fmt::Layout& L = jet3 ? fmt::kJet3 : fmt::kJet4;
        Bytes d(std::size_t(L.defRealIndexStart + realIndexes * L.realIndexEntryBytes), 0xEE); // index residue
        d[0] = 0x02;
        put32(d, std::size_t(L.defRowCountAt), 82);
        d[std::size_t(L.defTableTypeAt)] = 0x4E;
        put16(d, std::size_t(L.defMaxColumnsAt), 3);
        put16(d, std::size_t(L.defVariableColumnsAt), 2);
        put16(d, std::size_t(L.defColumnsAt), 2);
        put32(d, std::size_t(L.defRealIndexesAt), std::uint32_t(realIndexes));
        put32(d, std::size_t(L.defUsageMapAt), 0x0501);
        put32(d, std::size_t(L.defFreeMapAt), 0x0502);
        struct C {
            int type, number, slot, flags, length;
            const char* name;
        };
        for (const C& c : {C{0x0A, 1, 1, 0x02, 100, "ogl"}, C{0x0C, 2, 2, 0x02, 0, "baza"}}) {
            Bytes e(std::size_t(L.columnEntryBytes), 0);
            e[std::size_t(L.columnTypeAt)] = std::uint8_t(c.type);
            put16(e, std::size_t(L.columnNumberAt), unsigned(c.number));
            put16(e, std::size_t(L.columnVariableAt), unsigned(c.slot));
            e[std::size_t(L.columnFlagsAt)] = std::uint8_t(c.flags);
            put16(e, std::size_t(L.columnLengthAt), unsigned(c.length));
            d.insert(d.end(), e.begin(), e.end());
        }
        for (const char* name : {"ogl", "baza"}) {
            const Bytes n = jet3 ? Bytes(name, name + std::strlen(name)) : ucs2(QString::fromLatin1(name));
            if (jet3) {
                d.push_back(std::uint8_t(n.size()));
            } else {
                d.push_back(std::uint8_t(n.size()));
                d.push_back(0);
            }
            d.insert(d.end(), n.begin(), n.end());
        }
        d.resize(d.size() - std::size_t(cut));
        const std::optional<pg::TableDef> t =
            pg::tableDefinition(span(d), L, jet3 ? *pg::codePageEncoding(1251) : pg::TextEncoding{});
        QCOMPARE(t.has_value(), cut == 0);
        if (!t)
            return;
        QCOMPARE(t->rowCount, 82u);
        QCOMPARE(int(t->realIndexes), realIndexes);
        QCOMPARE(t->usageMap, 0x0501u);
        QCOMPARE(int(t->maxColumns), 3);
        QCOMPARE(t->columns.size(), std::size_t(2));
        QCOMPARE(QString::fromStdU16String(t->columns[0].name), QString("ogl"));
        QCOMPARE(QString::fromStdU16String(t->columns[1].name), QString("baza"));
        QCOMPARE(int(t->columns[1].number), 2);
        QCOMPARE(int(t->columns[1].variableIndex), 2);
        QCOMPARE(int(t->columns[0].length), 100);
        QCOMPARE(int(t->columns[1].type), 0x0C);
    }

    void tableDefinitionCounts() {
        Bytes d(63, 0);
        put16(d, 45, 1); // one column, but no entry for it
        QVERIFY(!pg::tableDefinition(span(d), fmt::kJet4, {}));
        put16(d, 45, 0);
        put32(d, 51, 0xFFFFFFFF); // index entries far past the bytes
        QVERIFY(!pg::tableDefinition(span(d), fmt::kJet4, {}));
        QVERIFY(!pg::tableDefinition(pg::Bytes(d.data(), 62), fmt::kJet4, {}));
    }

    void usageMaps() {
        Bytes inlineMap = {0x00, 0x10, 0x00, 0x00, 0x00, 0x05, 0x80};
        const std::optional<pg::UsageMap> m = pg::usageMap(span(inlineMap));
        QVERIFY(m);
        QCOMPARE(int(m->type), 0);
        std::vector<std::uint32_t> pages;
        QVERIFY(pg::pagesOfBitmap(m->bitmap, m->firstPage, 100, pages));
        QCOMPARE(pages, (std::vector<std::uint32_t>{16, 18, 31}));
        pages.clear();
        QVERIFY(!pg::pagesOfBitmap(m->bitmap, m->firstPage, 31, pages)); // page 31 is past the file
        const Bytes listMap = {0x01, 0x07, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x09, 0x00, 0x00, 0x00};
        const std::optional<pg::UsageMap> list = pg::usageMap(span(listMap));
        QVERIFY(list);
        QCOMPARE(list->bitmapPages, (std::vector<std::uint32_t>{7, 0, 9}));
        QVERIFY(!pg::usageMap(pg::Bytes(listMap.data(), 4)));
        const Bytes unknown = {0x02, 0, 0, 0, 0};
        QVERIFY(!pg::usageMap(span(unknown)));
    }
};

QTEST_GUILESS_MAIN(JetPagesTest)
#include "test_jet_pages.moc"
