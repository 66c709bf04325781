#pragma once
// The Microsoft Access (Jet) file format as the store's reader and the test writer both use it:
// page types, row flags, the header mask, and where each field sits in Jet 3 (Access 97) and Jet 4
// (Access 2000–2003; Access 2007 and later keep its layout for these structures). One place, so the
// reader and the writer cannot drift apart. All integers in the file are little-endian; a row
// pointer ("pg_row") is (page << 8) | row.

#include <array>
#include <cstddef>
#include <cstdint>
#include <utility>

namespace jet::format {

// The first byte of every page.
inline constexpr std::uint8_t kDatabasePage = 0x00; // page 0, the file header
inline constexpr std::uint8_t kDataPage = 0x01;     // table rows, usage maps, memo (LVAL) rows
inline constexpr std::uint8_t kTableDefinitionPage = 0x02;
inline constexpr std::uint8_t kIndexNodePage = 0x03;
inline constexpr std::uint8_t kIndexLeafPage = 0x04;
inline constexpr std::uint8_t kUsageBitmapPage = 0x05;

// The header (page 0).
inline constexpr std::array<std::uint8_t, 4> kMagic = {0x00, 0x01, 0x00, 0x00};
inline constexpr char kJetSignature[] = "Standard Jet DB"; // at kSignatureAt, 15 characters and a NUL
inline constexpr char kAceSignature[] = "Standard ACE DB";
inline constexpr char kMsisamSignature[] = "MSISAM Database";
inline constexpr int kSignatureAt = 0x04;
inline constexpr int kVersionAt = 0x14;
inline constexpr std::uint8_t kVersionJet3 = 0x00;
inline constexpr std::uint8_t kVersionJet4 = 0x01;
inline constexpr std::uint8_t kVersionAce12 = 0x02; // Access 2007
inline constexpr std::uint8_t kVersionAce14 = 0x03; // Access 2010
inline constexpr std::uint8_t kVersionAce15 = 0x04; // Access 2013
inline constexpr std::uint8_t kVersionAce16 = 0x05; // Access 2016
inline constexpr std::uint8_t kVersionAce17 = 0x06; // Access 2019
// Bytes from kHeaderMaskAt on are masked with RC4 under kHeaderMaskKey (126 bytes in Jet 3, 128 later).
inline constexpr int kHeaderMaskAt = 0x18;
inline constexpr std::array<std::uint8_t, 4> kHeaderMaskKey = {0xC7, 0xDA, 0x39, 0x6B};
// RC4 under `key` (`keyBytes` long) over `n` bytes at `data`, in place: masks them, or unmasks them
// (it is its own inverse).
inline void rc4(const std::uint8_t* key, int keyBytes, std::uint8_t* data, std::size_t n) {
    std::array<std::uint8_t, 256> s{};
    for (int i = 0; i < 256; ++i)
        s[std::size_t(i)] = std::uint8_t(i);
    for (int i = 0, j = 0; i < 256; ++i) {
        j = (j + s[std::size_t(i)] + key[i % keyBytes]) & 0xFF;
        std::swap(s[std::size_t(i)], s[std::size_t(j)]);
    }
    for (std::size_t k = 0, i = 0, j = 0; k < n; ++k) {
        i = (i + 1) & 0xFF;
        j = (j + s[i]) & 0xFF;
        std::swap(s[i], s[j]);
        data[k] = std::uint8_t(data[k] ^ s[std::size_t((s[i] + s[j]) & 0xFF)]);
    }
}
// Masks `n` bytes at `data` in place, or unmasks them: RC4 under kHeaderMaskKey.
inline void maskHeader(std::uint8_t* data, int n) {
    rc4(kHeaderMaskKey.data(), int(kHeaderMaskKey.size()), data, std::size_t(n));
}
// An encoded Jet 3 or Jet 4 file (Access's "Encode Database", no password): every page but the
// header is RC4-masked under the database key's four bytes, each XOR-ed with the page number's
// (both little-endian). Masks or unmasks page `page` of `n` bytes at `data` in place.
inline void maskPage(std::uint32_t databaseKey, std::uint32_t page, std::uint8_t* data, std::size_t n) {
    const std::uint32_t k = databaseKey ^ page;
    const std::array<std::uint8_t, 4> key = {std::uint8_t(k), std::uint8_t(k >> 8), std::uint8_t(k >> 16),
                                             std::uint8_t(k >> 24)};
    rc4(key.data(), int(key.size()), data, n);
}
// In the unmasked header: the code page of Jet 3 text (0: the writer's ANSI code page), the database
// key (not 0: every page is masked, see maskPage; in Access 2007 and later, Office's encryption
// under a password), the password, the sort order (an LCID).
inline constexpr int kCodePageAt = 0x3C;
inline constexpr int kDatabaseKeyAt = 0x3E;
inline constexpr int kPasswordAt = 0x42;
inline constexpr int kJet3SortOrderAt = 0x3A;
inline constexpr int kJet4SortOrderAt = 0x6E;
inline constexpr std::uint16_t kCyrillicSortOrder = 0x0419;
inline constexpr std::uint16_t kCodePageCyrillic = 1251;
inline constexpr std::uint16_t kCodePageWestern = 1252;

// Row offsets on a data page: the low 13 bits are the offset, the top two bits flags. A row moved
// by an update leaves a pointer in its old slot (kRowPointer; the slot's 4 bytes are the row number,
// then the 3-byte page number) and lives on flagged kRowDeleted, read only through the pointer. A
// deleted row carries both flags (a moved row deleted later: on its pointer and on its target).
inline constexpr std::uint16_t kRowOffsetMask = 0x1FFF;
inline constexpr std::uint16_t kRowDeleted = 0x8000;
inline constexpr std::uint16_t kRowPointer = 0x4000;
inline constexpr int kMaxRowsPerPage = 255;
inline constexpr char kLvalTag[] = "LVAL"; // owner tag of a memo page, in place of a definition page

// Column types (byte 0 of a column entry).
inline constexpr std::uint8_t kTypeBool = 0x01;
inline constexpr std::uint8_t kTypeByte = 0x02;
inline constexpr std::uint8_t kTypeInt = 0x03;
inline constexpr std::uint8_t kTypeLong = 0x04;
inline constexpr std::uint8_t kTypeMoney = 0x05;
inline constexpr std::uint8_t kTypeFloat = 0x06;
inline constexpr std::uint8_t kTypeDouble = 0x07;
inline constexpr std::uint8_t kTypeDateTime = 0x08;
inline constexpr std::uint8_t kTypeBinary = 0x09;
inline constexpr std::uint8_t kTypeText = 0x0A;
inline constexpr std::uint8_t kTypeOle = 0x0B;
inline constexpr std::uint8_t kTypeMemo = 0x0C;
inline constexpr std::uint8_t kTypeGuid = 0x0F;
inline constexpr std::uint8_t kTypeNumeric = 0x10;
// Column flags, and Jet 4's second flag byte.
inline constexpr std::uint8_t kColumnFixed = 0x01;
inline constexpr std::uint8_t kColumnUpdatable = 0x02;
inline constexpr std::uint8_t kColumnHidden = 0x10; // system columns
inline constexpr std::uint8_t kColumnCompressed = 0x01;
// A calculated column (Access 2010 and later): both bits of the second flag byte; its value is a
// wrapper of kCalculatedWrapperBytes, then the value as a plain column holds it.
inline constexpr std::uint8_t kColumnCalculated = 0xC0;
inline constexpr int kCalculatedWrapperBytes = 20;
// Table types (the definition's type byte).
inline constexpr std::uint8_t kUserTable = 0x4E;
inline constexpr std::uint8_t kSystemTable = 0x53;

// Text: Jet 4 stores UCS-2LE, or the compressed form: FF FE, then runs of one-byte characters (the
// high byte 0) and of two-byte characters, each switch marked by a 00 byte, starting one-byte.
// Jet 3 stores code-page bytes.
inline constexpr std::array<std::uint8_t, 2> kCompressedText = {0xFF, 0xFE};

// A memo (or OLE) field in a row: a 12-byte header, u32 length and kind (kind in the top two
// bits, length in the low 30), u32 pg_row of the first LVAL row, u32 0; inline data follows.
inline constexpr int kMemoHeaderBytes = 12;
inline constexpr std::uint32_t kMemoLengthMask = 0x3FFFFFFF;
inline constexpr std::uint32_t kMemoKindMask = 0xC0000000;
inline constexpr std::uint32_t kMemoInline = 0x80000000;    // the bytes follow the header
inline constexpr std::uint32_t kMemoSingleRow = 0x40000000; // one LVAL row holds them all
inline constexpr std::uint32_t kMemoChain = 0x00000000;     // LVAL rows, each u32 next pg_row (0: last), then bytes
inline constexpr int kLvalNextBytes = 4;

// Usage maps: rows on data pages. Type 0: the type byte, u32 first page, a bitmap (bit i: page
// first + i). Type 1: the type byte, then u32 numbers of usage-bitmap pages; entry k covers pages
// [k * bits, (k + 1) * bits) with bits = (page size - 4) * 8, the bitmap after a 4-byte header.
inline constexpr std::uint8_t kMapInline = 0x00;
inline constexpr std::uint8_t kMapPages = 0x01;
inline constexpr int kBitmapPageHeader = 4;

// The catalog MSysObjects: its definition is on page 2. A user table is an object of type 1 whose
// flags have neither system bit; Id holds its definition page in the low 24 bits.
inline constexpr std::uint32_t kCatalogPage = 2;
inline constexpr int kObjectTypeMask = 0x7F;
inline constexpr int kObjectTable = 1;
inline constexpr int kObjectLinkedTable = 6;
inline constexpr std::uint32_t kObjectSystemFlags = 0x80000002;
inline constexpr std::uint32_t kObjectIdMask = 0x00FFFFFF;

// Where things are in one generation of the format.
struct Layout {
    bool jet3 = false;
    int pageSize = 0;
    int headerMaskBytes = 0;
    int sortOrderAt = 0;
    // data pages: owner (definition page or "LVAL") at 4, row count, offsets after it
    int dataOwnerAt = 4;
    int dataRowCountAt = 0;
    // rows: column count, variable-column count and offsets are 1 byte in Jet 3 (offsets extended
    // by a jump table every 256 bytes), 2 in Jet 4
    int rowFieldBytes = 0;
    // table definitions: the next page at 4; a continuation page's bytes from defContinuationAt on
    int defNextPageAt = 4;
    int defLengthAt = 8;
    int defContinuationAt = 8;
    int defRowCountAt = 0;
    int defTableTypeAt = 0;
    int defMaxColumnsAt = 0;
    int defVariableColumnsAt = 0;
    int defColumnsAt = 0;
    int defIndexesAt = 0;
    int defRealIndexesAt = 0;
    int defUsageMapAt = 0;
    int defFreeMapAt = 0;
    int defRealIndexStart = 0; // the real-index entries, then the column entries
    int realIndexEntryBytes = 0;
    int columnEntryBytes = 0;
    int columnTypeAt = 0;
    int columnNumberAt = 0;   // also the column's bit in a row's null mask
    int columnVariableAt = 0; // its slot in a row's variable-offset table
    int columnIdAt = 0;
    int columnSortOrderAt = 0;
    int columnCodePageAt = 0; // Jet 3 text columns; -1 where there is none
    int columnFlagsAt = 0;
    int columnMiscFlagsAt = 0; // Jet 4 only; -1 where there is none
    int columnFixedOffsetAt = 0;
    int columnLengthAt = 0;
    int nameLengthBytes = 0;     // a column name: this many bytes of length, then the name
    int usageMapBitmapBytes = 0; // the bitmap of a type-0 map as Access writes it
    int textUnitBytes = 0;       // bytes per character of a Text column's declared length

    constexpr int bitmapPageBits() const { return (pageSize - kBitmapPageHeader) * 8; }
    constexpr int dataFirstOffsetAt() const { return dataRowCountAt + 2; }
};

inline constexpr Layout kJet3{
    .jet3 = true,
    .pageSize = 2048,
    .headerMaskBytes = 126,
    .sortOrderAt = kJet3SortOrderAt,
    .dataRowCountAt = 8,
    .rowFieldBytes = 1,
    .defRowCountAt = 12,
    .defTableTypeAt = 20,
    .defMaxColumnsAt = 21,
    .defVariableColumnsAt = 23,
    .defColumnsAt = 25,
    .defIndexesAt = 27,
    .defRealIndexesAt = 31,
    .defUsageMapAt = 35,
    .defFreeMapAt = 39,
    .defRealIndexStart = 43,
    .realIndexEntryBytes = 8,
    .columnEntryBytes = 18,
    .columnTypeAt = 0,
    .columnNumberAt = 1,
    .columnVariableAt = 3,
    .columnIdAt = 5,
    .columnSortOrderAt = 9,
    .columnCodePageAt = 11,
    .columnFlagsAt = 13,
    .columnMiscFlagsAt = -1,
    .columnFixedOffsetAt = 14,
    .columnLengthAt = 16,
    .nameLengthBytes = 1,
    .usageMapBitmapBytes = 128,
    .textUnitBytes = 1,
};

inline constexpr Layout kJet4{
    .jet3 = false,
    .pageSize = 4096,
    .headerMaskBytes = 128,
    .sortOrderAt = kJet4SortOrderAt,
    .dataRowCountAt = 12,
    .rowFieldBytes = 2,
    .defRowCountAt = 16,
    .defTableTypeAt = 40,
    .defMaxColumnsAt = 41,
    .defVariableColumnsAt = 43,
    .defColumnsAt = 45,
    .defIndexesAt = 47,
    .defRealIndexesAt = 51,
    .defUsageMapAt = 55,
    .defFreeMapAt = 59,
    .defRealIndexStart = 63,
    .realIndexEntryBytes = 12,
    .columnEntryBytes = 25,
    .columnTypeAt = 0,
    .columnNumberAt = 5,
    .columnVariableAt = 7,
    .columnIdAt = 9,
    .columnSortOrderAt = 11,
    .columnCodePageAt = -1,
    .columnFlagsAt = 15,
    .columnMiscFlagsAt = 16,
    .columnFixedOffsetAt = 21,
    .columnLengthAt = 23,
    .nameLengthBytes = 2,
    .usageMapBitmapBytes = 64,
    .textUnitBytes = 2,
};

} // namespace jet::format
