// libFuzzer target: the reader of Jet pages itself (lookup/jet/JetPages.h), without the file or the
// data set around it. Input byte 0 picks the layout (bit 0: Jet 3, else Jet 4) and the text
// encoding (bit 1: Windows-1251, else UCS-2); bytes 1 to 8 describe four columns (number and
// variable slot, or fixed offset and length); the rest is the bytes, read as each kind of thing the
// reader reads: a header, a data page with its rows, their fields and what a field can be (text, a
// memo header, a chain piece, a moved row's pointer), a table definition and a usage map. Any
// result is fine; a read outside the bytes (AddressSanitizer), undefined behaviour or a hang is not.

#include "JetPages.h"

#include <cstdint>
#include <cstdlib>
#include <vector>

namespace {

namespace fmt = jet::format;
namespace pg = jet::pages;

void readField(pg::Bytes bytes, const pg::TextEncoding& encoding, std::vector<char16_t>& text) {
    text.clear();
    pg::decodeText(bytes, encoding, text);
    if (const std::optional<pg::MemoRef> memo = pg::memoRef(bytes)) {
        text.clear();
        pg::decodeText(memo->inlineBytes, encoding, text);
    }
    if (const std::optional<pg::ChainPiece> piece = pg::chainPiece(bytes))
        pg::decodeText(piece->bytes, encoding, text);
    pg::movedRowTarget(bytes);
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size < 9)
        return 0;
    const fmt::Layout& layout = data[0] & 1 ? fmt::kJet3 : fmt::kJet4;
    const pg::TextEncoding encoding = data[0] & 2 ? *pg::codePageEncoding(fmt::kCodePageCyrillic) : pg::TextEncoding{};
    pg::ColumnPlace columns[4];
    for (int c = 0; c < 4; ++c) {
        const std::uint8_t a = data[1 + 2 * c], b = data[2 + 2 * c];
        columns[c].fixed = a & 0x80;
        columns[c].number = a & 0x7F;
        columns[c].variableIndex = b;
        columns[c].fixedOffset = b;
        columns[c].length = a & 0x1F;
        columns[c].calculated = b & 0x80;
    }
    const pg::Bytes bytes(data + 9, size - 9);
    std::vector<char16_t> text;

    const pg::Header header = pg::readHeader(bytes);
    if (header.engine == pg::Engine::Jet3 && header.complete)
        pg::codePageEncoding(header.codePage);

    pg::ownedBy(bytes, layout, 2);
    pg::isLvalPage(bytes, layout);
    if (const std::optional<pg::RowTable> table = pg::rowTable(bytes, layout)) {
        for (unsigned s = 0; s < table->rows(); ++s) {
            table->flags(s);
            const std::optional<pg::Slot> slot = table->slot(s);
            if (!slot)
                continue;
            const pg::Bytes row = bytes.subspan(slot->start, slot->length);
            readField(row, encoding, text);
            for (const pg::ColumnPlace& column : columns)
                if (const std::optional<pg::Field> one = pg::fieldOfRow(row, layout, true, column))
                    if (one->state == pg::Field::State::Value)
                        readField(one->bytes, encoding, text);
            for (const bool variableColumns : {true, false}) {
                const std::optional<pg::RowFrame> frame = pg::rowFrame(row, layout, variableColumns);
                if (!frame)
                    continue;
                for (const pg::ColumnPlace& column : columns) {
                    const pg::Field f = pg::field(*frame, column);
                    if (f.state == pg::Field::State::Value)
                        readField(f.bytes, encoding, text);
                }
            }
        }
    }

    if (const std::optional<pg::TableDef> definition = pg::tableDefinition(bytes, layout, encoding))
        for (const pg::ColumnDef& c : definition->columns)
            c.place();
    pg::nextDefinitionPage(bytes, layout);

    if (const std::optional<pg::UsageMap> map = pg::usageMap(bytes)) {
        std::vector<std::uint32_t> pages;
        pg::pagesOfBitmap(map->bitmap, map->firstPage, 1u << 20, pages);
        pages.clear();
        pg::pagesOfBitmap(bytes, std::uint64_t(data[0]) << 16, 0xFFFFFF, pages);
    }
    return 0;
}
