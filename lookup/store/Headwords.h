#pragma once
// Headwords of one volume held back to back in one buffer (internal to the store): one allocation
// per volume instead of one per row, and scans that read memory in order.

#include <QStringView>

#include <cstdint>
#include <vector>

namespace lookup::detail {

struct Headwords {
    std::vector<char16_t> text;        // all headwords, back to back
    std::vector<std::uint32_t> ends{}; // row r is text[r == 0 ? 0 : ends[r - 1], ends[r])

    std::size_t size() const { return ends.size(); }
    std::uint32_t begin(std::size_t r) const { return r == 0 ? 0 : ends[r - 1]; }
    QStringView at(std::size_t r) const { return QStringView(text.data() + begin(r), qsizetype(ends[r] - begin(r))); }
    void append(QStringView s) {
        text.insert(text.end(), s.utf16(), s.utf16() + s.size());
        ends.push_back(std::uint32_t(text.size()));
    }
    bool operator==(const Headwords&) const = default;
};

} // namespace lookup::detail
