#include "MemoReader.h"

#include "Messages.h"

#include <algorithm>
#include <array>
#include <unordered_set>

namespace lookup::detail {
namespace {

namespace fmt = jet::format;
namespace pg = jet::pages;
using pg::Bytes;

// The rows a chain has been through. Most chains have a few rows, looked up in a short list; a long
// one moves to a hash set.
class VisitedRows {
public:
    // False when `row` was visited before.
    bool visit(std::uint32_t row) {
        if (few_.size() < kFew) {
            if (std::find(few_.begin(), few_.end(), row) != few_.end())
                return false;
            few_.push_back(row);
            return true;
        }
        if (many_.empty())
            many_.insert(few_.begin(), few_.end());
        return many_.insert(row).second;
    }

private:
    static constexpr std::size_t kFew = 32;
    std::vector<std::uint32_t> few_;
    std::unordered_set<std::uint32_t> many_;
};

// What a value's buffer is first made for: its declared length, up to this much (a damaged length
// must not reserve memory that the pages do not hold; the buffer grows as they are read).
constexpr std::size_t kFirstReserve = std::size_t(1) << 20;

} // namespace

MemoReader::MemoReader(const fmt::Layout& layout, std::uint32_t pageCount, ReadPage read, QString file)
    : layout_(&layout), pageCount_(pageCount), read_(std::move(read)), file_(std::move(file)) {}

std::vector<std::uint8_t> MemoReader::read(const pg::MemoRef& memo) const {
    const auto broken = [&](const QString& what) { return damaged(file_, what); };
    if (memo.kind == pg::MemoRef::Kind::Inline)
        return std::vector<std::uint8_t>(memo.inlineBytes.begin(), memo.inlineBytes.end());
    // No file holds more text than it has bytes.
    if (std::uint64_t(memo.length) > std::uint64_t(pageCount_) * std::uint64_t(layout_->pageSize))
        throw broken(QStringLiteral("текст статьи длиннее самого файла"));
    return guardingMemory(file_, "текста статьи", [&] {
        std::vector<std::uint8_t> bytes;
        bytes.reserve(std::min<std::size_t>(memo.length, kFirstReserve));
        std::array<std::uint8_t, fmt::kJet4.pageSize> buffer; // the largest page
        std::uint32_t inBuffer = ~std::uint32_t(0);           // no page yet
        VisitedRows visited;
        for (std::uint32_t next = memo.firstRow; next != 0;) {
            if (!visited.visit(next))
                throw broken(QStringLiteral("цепочка текста статьи замкнута в кольцо"));
            const std::uint32_t at = next >> 8;
            const unsigned s = next & 0xFF;
            if (at >= pageCount_)
                throw broken(QStringLiteral("текст статьи лежит за концом файла"));
            if (at != inBuffer) {
                read_(at, buffer.data());
                inBuffer = at;
            }
            const Bytes page(buffer.data(), std::size_t(layout_->pageSize));
            if (!pg::isLvalPage(page, *layout_))
                throw broken(QStringLiteral("страница %1 текста статьи не является страницей текста").arg(at));
            const std::optional<pg::Slot> slot = pg::slot(page, *layout_, s);
            if (!slot)
                throw broken(QStringLiteral("на странице %1 текста статьи нет строки %2").arg(at).arg(s));
            Bytes piece = page.subspan(slot->start, slot->length);
            next = 0;
            if (memo.kind == pg::MemoRef::Kind::Chain) {
                const std::optional<pg::ChainPiece> p = pg::chainPiece(piece);
                if (!p)
                    throw broken(QStringLiteral("строка %1 страницы %2 текста статьи пуста").arg(s).arg(at));
                next = p->next;
                piece = p->bytes;
            }
            if (bytes.size() + piece.size() > memo.length)
                throw broken(QStringLiteral("текст статьи длиннее своей объявленной длины"));
            bytes.insert(bytes.end(), piece.begin(), piece.end());
        }
        if (bytes.size() != memo.length)
            throw broken(QStringLiteral("текст статьи короче своей объявленной длины"));
        return bytes;
    });
}

} // namespace lookup::detail
