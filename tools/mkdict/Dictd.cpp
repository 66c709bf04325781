#include "Dictd.h"

#include <QFileInfo>

#include <optional>
#include <set>
#include <utility>

namespace mkdict {

namespace {

std::optional<quint64> base64Number(QByteArrayView digits) {
    if (digits.isEmpty() || digits.size() > 10)
        return std::nullopt;
    quint64 v = 0;
    for (char c : digits) {
        int d = 0;
        if (c >= 'A' && c <= 'Z')
            d = c - 'A';
        else if (c >= 'a' && c <= 'z')
            d = c - 'a' + 26;
        else if (c >= '0' && c <= '9')
            d = c - '0' + 52;
        else if (c == '+')
            d = 62;
        else if (c == '/')
            d = 63;
        else
            return std::nullopt;
        v = v * 64 + quint64(d);
    }
    return v;
}

bool isServiceEntry(const QString& headword) {
    return headword.startsWith(QStringLiteral("00-database-")) || headword.startsWith(QStringLiteral("00database"));
}

} // namespace

void readDictd(const QString& indexPath, Collector& out) {
    const QString base =
        indexPath.endsWith(QStringLiteral(".index"), Qt::CaseInsensitive) ? indexPath.chopped(6) : indexPath;
    QString dictPath = base + QStringLiteral(".dict");
    if (!QFileInfo(dictPath).isFile())
        dictPath += QStringLiteral(".dz");
    if (!QFileInfo(dictPath).isFile())
        throw InputError(indexPath, 0, tr8("рядом нет файла %1.dict или %1.dict.dz").arg(QFileInfo(base).fileName()));
    DictFile dict(dictPath, out.spillFolder());
    const QString dictName = QFileInfo(dictPath).fileName();

    std::set<std::pair<quint64, quint64>> articles;
    LineReader lines(indexPath, kMaxSourceBytes, Gzip::Inflate, kMaxSourceBytes);
    QByteArrayView line;
    while (lines.next(line)) {
        const qint64 lineNo = lines.lineNumber();
        if (line.endsWith('\r'))
            line.chop(1);
        if (line.trimmed().isEmpty())
            continue;
        const auto error = [&](const QString& reason) { return InputError(indexPath, int(lineNo), reason); };
        const QList<QByteArray> fields = line.toByteArray().split('\t');
        if (fields.size() < 3)
            throw error(tr8("ожидались поля «заголовок, смещение, длина» через табуляцию"));
        const Location where{indexPath, lineNo, -1};
        QString headword = decodeUtf8(fields.size() >= 4 && !fields[3].isEmpty() ? fields[3] : fields[0], where);
        headword = headword.trimmed();
        const std::optional<quint64> offset = base64Number(fields[1]);
        const std::optional<quint64> length = base64Number(fields[2]);
        if (!offset || !length)
            throw error(tr8("смещение «%1» или длина «%2» — не число base64")
                            .arg(QString::fromUtf8(fields[1]), QString::fromUtf8(fields[2])));
        if (headword.isEmpty())
            throw error(tr8("карточка без заголовка: пустой заголовок"));
        if (*offset > quint64(dict.size()) || *length > quint64(dict.size()) - *offset)
            throw error(tr8("статья «%1» занимает байты %2–%3, а в %4 их %5: .index указывает за конец словаря")
                            .arg(headword)
                            .arg(*offset)
                            .arg(*offset + *length)
                            .arg(dictName)
                            .arg(dict.size()));
        if (isServiceEntry(headword)) {
            out.skip(SkipReason::ServiceEntry, where, headword);
            continue;
        }
        if (articles.insert({*offset, *length}).second)
            out.card(lines.done(), lines.total());
        QString text;
        try {
            text = tidyText(
                decodeUtf8(dict.read(qint64(*offset), qint64(*length)), Location{dictPath, 0, qint64(*offset)}));
        } catch (const InputError& e) {
            throw InputError(e.where(), tr8("статья «%1» (%2): %3").arg(headword, where.text(), e.reason()));
        }
        out.add(headword, text, where);
    }
}

} // namespace mkdict
