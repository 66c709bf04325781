#include "JetPages.h"

#include "CodePages.h"

#include <algorithm>
#include <bit>
#include <cstring>

namespace jet::pages {
namespace fmt = jet::format;

namespace {

bool startsWith(Bytes bytes, std::size_t at, const char* text) {
    const std::size_t n = std::strlen(text);
    return bytes.size() >= at + n && std::memcmp(bytes.data() + at, text, n) == 0;
}

} // namespace

Header readHeader(Bytes first) {
    Header h;
    if (first.size() <= std::size_t(fmt::kVersionAt) ||
        !std::equal(fmt::kMagic.begin(), fmt::kMagic.end(), first.begin()))
        return h;
    h.version = first[fmt::kVersionAt];
    if (startsWith(first, fmt::kSignatureAt, fmt::kJetSignature)) {
        if (h.version == fmt::kVersionJet3) {
            h.engine = Engine::Jet3;
            h.layout = &fmt::kJet3;
        } else if (h.version == fmt::kVersionJet4) {
            h.engine = Engine::Jet4;
            h.layout = &fmt::kJet4;
        } else {
            h.engine = Engine::UnknownVersion;
        }
    } else if (startsWith(first, fmt::kSignatureAt, fmt::kAceSignature)) {
        if (h.version >= fmt::kVersionAce12 && h.version <= fmt::kVersionAce17) {
            h.engine = Engine::Ace;
            h.layout = &fmt::kJet4;
        } else {
            h.engine = Engine::UnknownVersion;
        }
    } else if (startsWith(first, fmt::kSignatureAt, fmt::kMsisamSignature)) {
        h.engine = Engine::Msisam;
    }
    if (!h.layout || first.size() < std::size_t(fmt::kHeaderMaskAt + h.layout->headerMaskBytes))
        return h;
    std::array<std::uint8_t, 128> plain{};
    std::copy_n(first.data() + fmt::kHeaderMaskAt, h.layout->headerMaskBytes, plain.data());
    fmt::maskHeader(plain.data(), h.layout->headerMaskBytes);
    auto at = [&](int offset) { return plain.data() + (offset - fmt::kHeaderMaskAt); };
    h.complete = true;
    h.codePage = le16(at(fmt::kCodePageAt));
    h.databaseKey = le32(at(fmt::kDatabaseKeyAt));
    h.sortOrder = le16(at(h.layout->sortOrderAt));
    return h;
}

std::optional<RowTable> rowTable(Bytes page, const Layout& layout) {
    const std::size_t at = std::size_t(layout.dataRowCountAt);
    if (page.size() < at + 2)
        return std::nullopt;
    RowTable t;
    t.page_ = page;
    t.rows_ = le16(page.data() + at);
    t.first_ = std::size_t(layout.dataFirstOffsetAt());
    if (t.first_ + 2 * std::size_t(t.rows_) > page.size())
        return std::nullopt;
    return t;
}

std::optional<Slot> slot(Bytes page, const Layout& layout, unsigned index) {
    const std::optional<RowTable> t = rowTable(page, layout);
    return t ? t->slot(index) : std::nullopt;
}

std::optional<std::uint32_t> movedRowTarget(Bytes row) {
    if (row.size() < 4)
        return std::nullopt;
    return le32(row.data());
}

bool ownedBy(Bytes page, const Layout& layout, std::uint32_t definitionPage) {
    const std::size_t at = std::size_t(layout.dataOwnerAt);
    return page.size() >= at + 4 && page[0] == fmt::kDataPage && le32(page.data() + at) == definitionPage;
}

bool isLvalPage(Bytes page, const Layout& layout) {
    const std::size_t at = std::size_t(layout.dataOwnerAt);
    return page.size() >= at + 4 && page[0] == fmt::kDataPage && std::memcmp(page.data() + at, fmt::kLvalTag, 4) == 0;
}

int RowFrame::variableOffset(unsigned k) const {
    if (!jet3)
        return le16(row.data() + int(row.size()) - int(nullMask.size()) - 2 - 2 * int(k + 1));
    int used = 0;
    for (unsigned i = 0;; ++i) {
        while (used < jumps && i == row[std::size_t(jumpAt - used)])
            ++used;
        if (i == k)
            break;
    }
    return row[std::size_t(tableAt - int(k))] + 256 * used;
}

std::optional<RowFrame> rowFrame(Bytes row, const Layout& layout, bool variableColumns) {
    RowFrame f;
    f.row = row;
    f.jet3 = layout.jet3;
    const int n = int(row.size());
    const int countBytes = layout.rowFieldBytes;
    if (n < countBytes)
        return std::nullopt;
    f.columns = layout.jet3 ? row[0] : le16(row.data());
    const int maskBytes = int((f.columns + 7) / 8);
    if (n < countBytes + maskBytes)
        return std::nullopt;
    f.nullMask = row.subspan(std::size_t(n - maskBytes));
    if (!variableColumns) {
        f.fixedDataEnd = f.variableDataEnd = n - maskBytes;
        return f;
    }
    if (layout.jet3) {
        const int countAt = n - maskBytes - 1;
        if (countAt < countBytes)
            return std::nullopt;
        f.variables = row[std::size_t(countAt)];
        int jumps = (n - 1) / 256;
        f.tableAt = countAt - jumps - 1;
        f.jumpAt = countAt - 1;
        f.variableDataEnd = f.tableAt - int(f.variables);
        if (f.variableDataEnd < countBytes)
            return std::nullopt;
        if (f.variableDataEnd < 256 * jumps) // the last jump entry is a filler
            --jumps;
        f.jumps = jumps;
    } else {
        const int countAt = n - maskBytes - 2;
        if (countAt < countBytes)
            return std::nullopt;
        f.variables = le16(row.data() + countAt);
        f.variableDataEnd = countAt - 2 * int(f.variables + 1);
        if (f.variableDataEnd < countBytes)
            return std::nullopt;
    }
    f.fixedDataEnd = f.variableOffset(0);
    if (f.fixedDataEnd < countBytes || f.fixedDataEnd > f.variableDataEnd)
        return std::nullopt;
    return f;
}

Field field(const RowFrame& frame, const ColumnPlace& column) {
    Field out;
    if (column.number >= frame.columns || !(frame.nullMask[column.number / 8] & (1u << (column.number % 8))))
        return out;
    const int countBytes = frame.jet3 ? 1 : 2;
    if (column.fixed) {
        const std::size_t start = std::size_t(countBytes) + column.fixedOffset;
        if (start + column.length > std::size_t(frame.fixedDataEnd)) {
            out.state = Field::State::Broken;
            return out;
        }
        out.state = Field::State::Value;
        out.bytes = frame.row.subspan(start, column.length);
        return column.calculated ? unwrapCalculated(out) : out;
    }
    if (column.variableIndex >= frame.variables)
        return out;
    const int from = frame.variableOffset(column.variableIndex);
    const int to = frame.variableOffset(column.variableIndex + 1);
    if (from < countBytes || from > to || to > frame.variableDataEnd) {
        out.state = Field::State::Broken;
        return out;
    }
    out.state = Field::State::Value;
    out.bytes = frame.row.subspan(std::size_t(from), std::size_t(to - from));
    return column.calculated ? unwrapCalculated(out) : out;
}

std::optional<TextEncoding> codePageEncoding(std::uint16_t codePage) {
    switch (codePage) {
    case fmt::kCodePageCyrillic:
        return TextEncoding{&codepages::kWindows1251};
    case fmt::kCodePageWestern:
        return TextEncoding{&codepages::kWindows1252};
    default:
        return std::nullopt;
    }
}

std::size_t decodeTextTo(Bytes bytes, const TextEncoding& encoding, char16_t* out) {
    const std::size_t n = bytes.size();
    const std::uint8_t* p = bytes.data();
    if (encoding.upperHalf) {
        const auto& upper = *encoding.upperHalf;
        for (std::size_t i = 0; i < n; ++i)
            out[i] = p[i] < 0x80 ? char16_t(p[i]) : upper[p[i] - 0x80];
        return n;
    }
    if (n > 2 && p[0] == fmt::kCompressedText[0] && p[1] == fmt::kCompressedText[1]) {
        std::size_t units = 0;
        bool oneByte = true;
        for (std::size_t i = 2; i < n;) {
            if (p[i] == 0) {
                oneByte = !oneByte;
                ++i;
            } else if (oneByte) {
                out[units++] = char16_t(p[i]);
                ++i;
            } else if (i + 1 < n) {
                out[units++] = char16_t(p[i] | (p[i + 1] << 8));
                i += 2;
            } else {
                return kNotText;
            }
        }
        return units;
    }
    if (n % 2 != 0)
        return kNotText;
    if (n == 0) // an empty span may hold no buffer, and memcpy wants real pointers
        return 0;
    if constexpr (std::endian::native == std::endian::little) {
        std::memcpy(out, p, n);
    } else {
        for (std::size_t i = 0; i < n / 2; ++i)
            out[i] = char16_t(p[2 * i] | (p[2 * i + 1] << 8));
    }
    return n / 2;
}

bool decodeText(Bytes bytes, const TextEncoding& encoding, std::vector<char16_t>& out) {
    const std::size_t mark = out.size();
    out.resize(mark + decodedUnitsAtMost(bytes, encoding));
    const std::size_t units = decodeTextTo(bytes, encoding, out.data() + mark);
    out.resize(mark + (units == kNotText ? 0 : units));
    return units != kNotText;
}

std::optional<MemoRef> memoRef(Bytes field) {
    if (field.size() < std::size_t(fmt::kMemoHeaderBytes))
        return std::nullopt;
    const std::uint32_t word = le32(field.data());
    MemoRef m;
    m.length = word & fmt::kMemoLengthMask;
    switch (word & fmt::kMemoKindMask) {
    case fmt::kMemoInline:
        if (field.size() - std::size_t(fmt::kMemoHeaderBytes) != m.length)
            return std::nullopt;
        m.kind = MemoRef::Kind::Inline;
        m.inlineBytes = field.subspan(std::size_t(fmt::kMemoHeaderBytes));
        return m;
    case fmt::kMemoSingleRow:
        m.kind = MemoRef::Kind::SingleRow;
        break;
    case fmt::kMemoChain:
        m.kind = MemoRef::Kind::Chain;
        break;
    default:
        return std::nullopt;
    }
    m.firstRow = le32(field.data() + 4);
    return m;
}

std::optional<ChainPiece> chainPiece(Bytes row) {
    if (row.size() <= std::size_t(fmt::kLvalNextBytes))
        return std::nullopt;
    return ChainPiece{le32(row.data()), row.subspan(std::size_t(fmt::kLvalNextBytes))};
}

std::uint32_t nextDefinitionPage(Bytes page, const Layout& layout) {
    const std::size_t at = std::size_t(layout.defNextPageAt);
    return page.size() >= at + 4 ? le32(page.data() + at) : 0;
}

std::optional<TableDef> tableDefinition(Bytes definition, const Layout& layout, const TextEncoding& names) {
    const std::uint8_t* d = definition.data();
    const std::uint64_t size = definition.size();
    if (size < std::uint64_t(layout.defRealIndexStart))
        return std::nullopt;
    TableDef t;
    t.rowCount = le32(d + layout.defRowCountAt);
    t.tableType = d[layout.defTableTypeAt];
    t.maxColumns = le16(d + layout.defMaxColumnsAt);
    t.variableColumns = le16(d + layout.defVariableColumnsAt);
    const unsigned columns = le16(d + layout.defColumnsAt);
    t.realIndexes = le32(d + layout.defRealIndexesAt);
    t.usageMap = le32(d + layout.defUsageMapAt);
    t.freeMap = le32(d + layout.defFreeMapAt);
    std::uint64_t pos =
        std::uint64_t(layout.defRealIndexStart) + std::uint64_t(t.realIndexes) * layout.realIndexEntryBytes;
    if (pos + std::uint64_t(columns) * layout.columnEntryBytes > size)
        return std::nullopt;
    t.columns.resize(columns);
    for (ColumnDef& c : t.columns) {
        const std::uint8_t* e = d + pos;
        c.type = e[layout.columnTypeAt];
        c.number = le16(e + layout.columnNumberAt);
        c.variableIndex = le16(e + layout.columnVariableAt);
        c.flags = e[layout.columnFlagsAt];
        c.miscFlags = layout.columnMiscFlagsAt >= 0 ? e[layout.columnMiscFlagsAt] : 0;
        c.fixedOffset = le16(e + layout.columnFixedOffsetAt);
        c.length = le16(e + layout.columnLengthAt);
        pos += std::uint64_t(layout.columnEntryBytes);
    }
    std::vector<char16_t> name;
    for (ColumnDef& c : t.columns) {
        if (pos + std::uint64_t(layout.nameLengthBytes) > size)
            return std::nullopt;
        const std::uint64_t length = layout.nameLengthBytes == 1 ? d[pos] : le16(d + pos);
        pos += std::uint64_t(layout.nameLengthBytes);
        if (pos + length > size)
            return std::nullopt;
        name.clear();
        if (!decodeText(definition.subspan(std::size_t(pos), std::size_t(length)), names, name))
            return std::nullopt;
        c.name.assign(name.begin(), name.end());
        pos += length;
    }
    return t;
}

std::optional<UsageMap> usageMap(Bytes row) {
    if (row.size() < 5)
        return std::nullopt;
    UsageMap m;
    m.type = row[0];
    if (m.type == fmt::kMapInline) {
        m.firstPage = le32(row.data() + 1);
        m.bitmap = row.subspan(5);
        return m;
    }
    if (m.type == fmt::kMapPages) {
        for (std::size_t at = 1; at + 4 <= row.size(); at += 4)
            m.bitmapPages.push_back(le32(row.data() + at));
        return m;
    }
    return std::nullopt;
}

bool pagesOfBitmap(Bytes bitmap, std::uint64_t first, std::uint32_t pageLimit, std::vector<std::uint32_t>& out) {
    for (std::size_t byte = 0; byte < bitmap.size(); ++byte) {
        const unsigned bits = bitmap[byte];
        if (bits == 0)
            continue;
        for (unsigned bit = 0; bit < 8; ++bit) {
            if (!(bits & (1u << bit)))
                continue;
            const std::uint64_t page = first + 8 * std::uint64_t(byte) + bit;
            if (page >= pageLimit)
                return false;
            out.push_back(std::uint32_t(page));
        }
    }
    return true;
}

} // namespace jet::pages
