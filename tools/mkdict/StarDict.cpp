#include "StarDict.h"

#include "Markup.h"

#include <QFileInfo>
#include <QStringList>
#include <QtEndian>

#include <algorithm>
#include <optional>
#include <vector>

namespace mkdict {

namespace {

struct Ifo {
    qint64 wordcount = -1, synwordcount = -1, idxfilesize = -1;
    qint64 wordcountLine = 0, synwordcountLine = 0;
    int offsetBits = 32;
    QByteArray sameTypeSequence;
};

Ifo readIfo(const QString& path) {
    QByteArray bytes = readFile(path);
    if (bytes.startsWith("\xEF\xBB\xBF"))
        bytes.remove(0, 3);
    const QList<QByteArray> lines = bytes.split('\n');
    if (lines.isEmpty() || lines[0].trimmed() != "StarDict's dict ifo file")
        throw InputError(path, 1,
                         tr8("это не файл .ifo словаря StarDict: первая строка должна быть "
                             "«StarDict's dict ifo file»"));
    Ifo ifo;
    bool hasIdxSize = false;
    for (qsizetype i = 1; i < lines.size(); ++i) {
        const QByteArray line = lines[i].trimmed();
        const qsizetype eq = line.indexOf('=');
        if (eq < 0)
            continue;
        const QByteArray key = line.first(eq).trimmed();
        const QByteArray value = line.sliced(eq + 1).trimmed();
        const auto number = [&] {
            bool ok = false;
            const qint64 v = value.toLongLong(&ok);
            if (!ok || v < 0)
                throw InputError(path, int(i + 1),
                                 tr8("%1=%2: ожидалось неотрицательное число")
                                     .arg(QString::fromUtf8(key), QString::fromUtf8(value)));
            return v;
        };
        if (key == "wordcount") {
            ifo.wordcount = number();
            ifo.wordcountLine = i + 1;
        } else if (key == "synwordcount") {
            ifo.synwordcount = number();
            ifo.synwordcountLine = i + 1;
        } else if (key == "idxfilesize") {
            ifo.idxfilesize = number();
            hasIdxSize = true;
        } else if (key == "idxoffsetbits") {
            const qint64 bits = number();
            if (bits != 32 && bits != 64)
                throw InputError(path, int(i + 1), tr8("idxoffsetbits=%1: допустимы 32 и 64").arg(bits));
            ifo.offsetBits = int(bits);
        } else if (key == "sametypesequence") {
            ifo.sameTypeSequence = value;
        }
    }
    if (ifo.wordcount < 0)
        throw InputError(path, 0, tr8("в файле нет строки wordcount="));
    if (!hasIdxSize)
        throw InputError(path, 0, tr8("в файле нет строки idxfilesize="));
    return ifo;
}

std::optional<QString> beside(const QString& base, std::initializer_list<const char*> suffixes) {
    for (const char* suffix : suffixes) {
        const QString path = base + QString::fromLatin1(suffix);
        if (QFileInfo(path).isFile())
            return path;
    }
    return std::nullopt;
}

QString required(const QString& ifoPath, const QString& base, std::initializer_list<const char*> suffixes) {
    if (std::optional<QString> path = beside(base, suffixes))
        return *path;
    QStringList names;
    for (const char* suffix : suffixes)
        names << QFileInfo(base).fileName() + QString::fromLatin1(suffix);
    throw InputError(ifoPath, 0, tr8("рядом нет файла %1").arg(names.join(tr8(" или "))));
}

quint64 bigEndian(QByteArrayView bytes, qsizetype at, int width) {
    return width == 8 ? qFromBigEndian<quint64>(bytes.data() + at) : qFromBigEndian<quint32>(bytes.data() + at);
}

bool isText(char type) {
    return type >= 'a' && type <= 'z';
}

class EntryReader {
public:
    EntryReader(const QString& dictPath, const QByteArray& sameTypeSequence, Collector& out)
        : dictPath_(dictPath), sts_(sameTypeSequence), out_(out) {}

    QString read(QByteArrayView data, qint64 base, const QString& word) {
        base_ = base;
        word_ = &word;
        QStringList texts;
        qsizetype pos = 0;
        const qsizetype n = data.size();
        const auto part = [&](char type, bool last) {
            if (!isText(type) && !(type >= 'A' && type <= 'Z'))
                throw fail(pos, tr8("неверный тип части статьи (байт 0x%1)").arg(uchar(type), 2, 16, QChar(u'0')));
            qsizetype start = pos;
            qsizetype end = n;
            if (last) {
                pos = n;
            } else if (isText(type)) {
                end = data.indexOf('\0', pos);
                if (end < 0)
                    throw fail(pos, tr8("часть «%1» без завершающего нуля выходит за конец статьи").arg(QChar(type)));
                pos = end + 1;
            } else {
                if (n - pos < 4)
                    throw fail(pos, tr8("длина части «%1» выходит за конец статьи").arg(QChar(type)));
                const quint32 len = qFromBigEndian<quint32>(data.data() + pos);
                if (quint64(len) > quint64(n - pos - 4))
                    throw fail(pos, tr8("часть «%1» в %2 байт выходит за конец статьи").arg(QChar(type)).arg(len));
                start = pos + 4;
                end = start + qsizetype(len);
                pos = end;
            }
            if (std::optional<QString> text = partText(type, data.sliced(start, end - start), start)) {
                QString tidy = tidyText(*text);
                if (!tidy.isEmpty())
                    texts << tidy;
            }
        };
        if (!sts_.isEmpty()) {
            for (qsizetype k = 0; k < sts_.size(); ++k)
                part(sts_[k], k + 1 == sts_.size());
        } else {
            while (pos < n) {
                const char type = data[pos++];
                part(type, false);
            }
        }
        return texts.join(u'\n');
    }

private:
    InputError fail(qsizetype at, const QString& reason) const {
        return InputError(Location{dictPath_, 0, base_ + at}, tr8("статья «%1»: %2").arg(*word_, reason));
    }

    std::optional<QString> partText(char type, QByteArrayView bytes, qsizetype at) {
        const Location where{dictPath_, 0, base_ + at};
        const QString what = tr8("%1 (часть «%2»)").arg(*word_, QChar(type));
        if (!isText(type) || type == 'r') {
            out_.skip(SkipReason::Media, where, what);
            return std::nullopt;
        }
        switch (type) {
        case 'm':
        case 't':
        case 'y':
            return decodeUtf8(bytes, where);
        case 'h':
            decodeUtf8(bytes, where);
            return htmlToText(bytes);
        case 'x':
        case 'g':
        case 'k': {
            decodeUtf8(bytes, where);
            std::optional<QString> text = markupToText(bytes);
            if (!text)
                throw fail(at, tr8("разметку части «%1» не удалось прочитать").arg(QChar(type)));
            return text;
        }
        default:
            out_.skip(SkipReason::UnknownPart, where, what);
            return std::nullopt;
        }
    }

    const QString& dictPath_;
    const QByteArray& sts_;
    Collector& out_;
    qint64 base_ = 0;
    const QString* word_ = nullptr;
};

// The .idx entry at `pos`: where its word ends (its NUL), the entry's offset and size in the .dict.
struct IdxEntry {
    qsizetype nul = 0;
    quint64 offset = 0, size = 0;
};

} // namespace

void readStarDict(const QString& ifoPath, Collector& out) {
    const Ifo ifo = readIfo(ifoPath);
    const QString base = ifoPath.endsWith(QStringLiteral(".ifo"), Qt::CaseInsensitive) ? ifoPath.chopped(4) : ifoPath;
    const QString idxPath = required(ifoPath, base, {".idx", ".idx.gz"});
    const QString dictPath = required(ifoPath, base, {".dict", ".dict.dz"});
    const std::optional<QString> synPath = beside(base, {".syn", ".syn.dz"});

    const QByteArray idx = readMaybeCompressed(idxPath);
    if (idx.size() != ifo.idxfilesize)
        throw InputError(idxPath, 0,
                         tr8("размер %1 байт, а в %2 указано idxfilesize=%3: файл обрезан или от другого словаря")
                             .arg(idx.size())
                             .arg(QFileInfo(ifoPath).fileName())
                             .arg(ifo.idxfilesize));
    DictFile dict(dictPath, out.spillFolder());

    // The .idx is read twice: first every entry is checked, then the entries are read from the
    // .dict in .idx order, so that no list of the entries' words is held beside the .idx (and .syn).
    const int width = ifo.offsetBits / 8;
    const auto entryAt = [&](qsizetype pos) {
        const qsizetype nul = idx.indexOf('\0', pos);
        if (nul < 0 || idx.size() - nul - 1 < width + 4)
            throw InputError(Location{idxPath, 0, pos}, tr8("запись обрывается: файл обрезан"));
        return IdxEntry{nul, bigEndian(idx, nul + 1, width),
                        qFromBigEndian<quint32>(idx.constData() + nul + 1 + width)};
    };
    const auto wordAt = [&](qsizetype pos, const IdxEntry& e) {
        return decodeUtf8(QByteArrayView(idx).sliced(pos, e.nul - pos), Location{idxPath, 0, pos});
    };
    qint64 words = 0;
    for (qsizetype pos = 0; pos < idx.size(); ++words) {
        const IdxEntry e = entryAt(pos);
        if (e.offset > quint64(dict.size()) || e.size > quint64(dict.size()) - e.offset)
            throw InputError(Location{idxPath, 0, pos},
                             tr8("статья «%1» (слово %2) занимает байты %3–%4, а в %5 их %6: "
                                 ".idx указывает за конец словаря")
                                 .arg(wordAt(pos, e))
                                 .arg(words + 1)
                                 .arg(e.offset)
                                 .arg(e.offset + e.size)
                                 .arg(QFileInfo(dictPath).fileName())
                                 .arg(dict.size()));
        pos = e.nul + 1 + width + 4;
    }
    if (words != ifo.wordcount)
        throw InputError(
            ifoPath, int(ifo.wordcountLine),
            tr8("wordcount=%1, а в %2 слов: %3").arg(ifo.wordcount).arg(QFileInfo(idxPath).fileName()).arg(words));

    // Each synonym as (the number of its word, its place in the .syn), in the word's order.
    QByteArray syn;
    std::vector<std::pair<quint32, qsizetype>> synonyms;
    const auto synonymAt = [&](qsizetype pos, qsizetype nul) {
        return decodeUtf8(QByteArrayView(syn).sliced(pos, nul - pos), Location{*synPath, 0, pos}).trimmed();
    };
    if (synPath) {
        syn = readMaybeCompressed(*synPath);
        qint64 count = 0;
        for (qsizetype pos = 0; pos < syn.size(); ++count) {
            const qsizetype nul = syn.indexOf('\0', pos);
            if (nul < 0 || syn.size() - nul - 1 < 4)
                throw InputError(Location{*synPath, 0, pos}, tr8("запись обрывается: файл обрезан"));
            const QString word = synonymAt(pos, nul);
            const quint32 index = qFromBigEndian<quint32>(syn.constData() + nul + 1);
            if (index >= words)
                throw InputError(Location{*synPath, 0, pos}, tr8("синоним «%1» ссылается на слово %2, а в %3 их %4")
                                                                 .arg(word)
                                                                 .arg(index)
                                                                 .arg(QFileInfo(idxPath).fileName())
                                                                 .arg(words));
            if (!word.isEmpty())
                synonyms.emplace_back(index, pos);
            pos = nul + 5;
        }
        if (ifo.synwordcount >= 0 && count != ifo.synwordcount)
            throw InputError(ifoPath, int(ifo.synwordcountLine),
                             tr8("synwordcount=%1, а в %2 слов: %3")
                                 .arg(ifo.synwordcount)
                                 .arg(QFileInfo(*synPath).fileName())
                                 .arg(count));
        std::stable_sort(synonyms.begin(), synonyms.end(),
                         [](const auto& a, const auto& b) { return a.first < b.first; });
    }

    EntryReader reader(dictPath, ifo.sameTypeSequence, out);
    auto synonym = synonyms.cbegin();
    quint32 i = 0;
    for (qsizetype pos = 0; pos < idx.size(); ++i) {
        const IdxEntry e = entryAt(pos);
        out.card(pos, idx.size());
        const QString word = wordAt(pos, e).trimmed();
        const Location where{idxPath, 0, pos};
        if (word.isEmpty())
            throw InputError(where, tr8("карточка без заголовка: пустое слово в .idx"));
        const QString text = reader.read(dict.read(qint64(e.offset), qint64(e.size)), qint64(e.offset), word);
        out.add(word, text, where);
        for (; synonym != synonyms.cend() && synonym->first == i; ++synonym) {
            const qsizetype at = synonym->second;
            out.add(synonymAt(at, syn.indexOf('\0', at)), text, Location{*synPath, 0, at});
        }
        pos = e.nul + 1 + width + 4;
    }
}

} // namespace mkdict
