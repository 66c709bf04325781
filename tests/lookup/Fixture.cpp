#include "Fixture.h"

#include <QFile>
#include <QTest>

#include <stdexcept>

namespace fixture {

constexpr qsizetype kPage = 4096;

jet::Table volume(const QString& name, const std::vector<Entry>& rows) {
    jet::Table t;
    t.name = name;
    t.columns = jet::dictionaryColumns();
    for (const auto& [headword, entry] : rows)
        t.rows.push_back({headword, entry});
    return t;
}

jet::Table wordVolume(const QString& name, const QStringList& words) {
    std::vector<Entry> rows;
    for (const QString& w : words)
        rows.push_back({w, "статья о слове " + w});
    return volume(name, rows);
}

void write(const QString& path, const std::vector<jet::Table>& tables, const jet::Options& options) {
    try {
        jet::writeDatabase(path, tables, options);
    } catch (const jet::WriteError& e) {
        throw std::runtime_error(std::string("fixture not written: ") + e.what());
    }
}

QByteArray readAll(const QString& path) {
    QFile f(path);
    if (!f.open(QIODevice::ReadOnly))
        throw std::runtime_error("fixture not readable");
    return f.readAll();
}

void writeAll(const QString& path, const QByteArray& bytes) {
    QFile f(path);
    if (!f.open(QIODevice::WriteOnly | QIODevice::Truncate) || f.write(bytes) != bytes.size())
        throw std::runtime_error("fixture not writable");
}

quint32 u32(const QByteArray& file, qsizetype at) {
    const auto* p = reinterpret_cast<const unsigned char*>(file.constData() + at);
    return quint32(p[0]) | quint32(p[1]) << 8 | quint32(p[2]) << 16 | quint32(p[3]) << 24;
}

quint16 u16(const QByteArray& file, qsizetype at) {
    const auto* p = reinterpret_cast<const unsigned char*>(file.constData() + at);
    return quint16(p[0] | p[1] << 8);
}

void put16(QByteArray& file, qsizetype at, quint16 v) {
    file[at] = char(v & 0xFF);
    file[at + 1] = char(v >> 8);
}

void put32(QByteArray& file, qsizetype at, quint32 v) {
    for (int i = 0; i < 4; ++i)
        file[at + i] = char((v >> (8 * i)) & 0xFF);
}

std::vector<quint32> tableDefinitionPages(const QByteArray& file) {
    std::vector<quint32> pages;
    for (qsizetype pg = 2; pg * kPage < file.size(); ++pg)
        if (file[pg * kPage] == 0x02 && file[pg * kPage + 1] == 0x01)
            pages.push_back(quint32(pg));
    return pages;
}

void emptyUsageMapRow(QByteArray& file, quint32 defPage) {
    const quint32 pgRow = u32(file, qsizetype(defPage) * kPage + 55);
    const qsizetype page = qsizetype(pgRow >> 8) * kPage;
    const int slot = int(pgRow & 0xFF);
    const quint16 end = slot == 0 ? quint16(kPage) : quint16(u16(file, page + 14 + 2 * (slot - 1)) & 0x1FFF);
    put16(file, page + 14 + 2 * slot, end);
}

quint32 firstDataPage(const QByteArray& file, quint32 defPage) {
    const quint32 mapPage = u32(file, qsizetype(defPage) * kPage + 55) >> 8;
    for (qsizetype pg = 3; pg * kPage < file.size(); ++pg)
        if (file[pg * kPage] == 0x01 && u32(file, pg * kPage + 4) == defPage && quint32(pg) != mapPage)
            return quint32(pg);
    throw std::runtime_error("no data page");
}

void makeOverflowSlot(QByteArray& file, quint32 page, int slot, quint32 targetPgRow) {
    const qsizetype at = qsizetype(page) * kPage + 14 + 2 * slot;
    const quint16 offset = u16(file, at);
    put16(file, at, quint16(offset | 0x4000));
    put32(file, qsizetype(page) * kPage + (offset & 0x1FFF), targetPgRow);
}

void addToRowCount(QByteArray& file, quint32 defPage, int delta) {
    const qsizetype at = qsizetype(defPage) * kPage + 16;
    put32(file, at, u32(file, at) + quint32(delta));
}

} // namespace fixture
