#include "Dsl.h"

#include <QStringDecoder>
#include <QStringList>
#include <QtEndian>

#include <utility>

#include <vector>

namespace mkdict {

namespace {

qint64 lineOf(QStringView text, qsizetype pos) {
    return QStringView(text).first(pos).count(u'\n') + 1;
}

QString decodeUtf16(QByteArrayView bytes, bool bigEndian, const QString& file) {
    if (bytes.size() % 2 != 0)
        throw InputError(Location{file, 0, bytes.size() + 1},
                         tr8("нечётное число байтов в тексте UTF-16: файл обрезан на середине знака"));
    QString text(bytes.size() / 2, Qt::Uninitialized);
    char16_t* out = reinterpret_cast<char16_t*>(text.data());
    const char* in = bytes.data();
    for (qsizetype i = 0; i < text.size(); ++i)
        out[i] = bigEndian ? qFromBigEndian<char16_t>(in + 2 * i) : qFromLittleEndian<char16_t>(in + 2 * i);
    for (qsizetype i = 0; i < text.size(); ++i) {
        const QChar c = text[i];
        if (c.isHighSurrogate() && i + 1 < text.size() && text[i + 1].isLowSurrogate()) {
            ++i;
        } else if (c.isSurrogate()) {
            throw InputError(file, int(lineOf(text, i)), tr8("неверный текст UTF-16: одиночный суррогат"));
        }
    }
    return text;
}

// The value of the header line `#KEY "value"` among the header lines at the top of an 8-bit file.
QByteArray headerValue(QByteArrayView bytes, QByteArrayView key) {
    for (qsizetype pos = 0; pos < bytes.size();) {
        qsizetype end = bytes.indexOf('\n', pos);
        if (end < 0)
            end = bytes.size();
        const QByteArrayView line = bytes.sliced(pos, end - pos).trimmed();
        pos = end + 1;
        if (line.isEmpty())
            continue;
        if (!line.startsWith('#'))
            break;
        if (line.startsWith(key) && line.size() > key.size() && (line[key.size()] == ' ' || line[key.size()] == '\t')) {
            QByteArray value = line.sliced(key.size()).trimmed().toByteArray();
            if (value.startsWith('"'))
                value = value.mid(1, value.lastIndexOf('"') > 0 ? value.lastIndexOf('"') - 1 : -1);
            return value.trimmed();
        }
    }
    return {};
}

// The code page an 8-bit DSL file's header names: #SOURCE_CODE_PAGE, or else a language of the
// dictionary written in Cyrillic (Windows-1251); empty when the header does not tell.
QByteArray headerCodePage(QByteArrayView bytes, const QString& file) {
    static const std::pair<const char*, const char*> kCodePages[] = {
        {"Cyrillic", "windows-1251"}, {"Latin", "windows-1252"},   {"EasternEuropean", "windows-1250"},
        {"Greek", "windows-1253"},    {"Turkish", "windows-1254"}, {"Baltic", "windows-1257"}};
    const QByteArray named = headerValue(bytes, "#SOURCE_CODE_PAGE");
    if (!named.isEmpty()) {
        for (const auto& [name, codePage] : kCodePages)
            if (named.compare(name, Qt::CaseInsensitive) == 0)
                return codePage;
        throw InputError(file, 0,
                         tr8("кодовая страница «%1» в #SOURCE_CODE_PAGE неизвестна: укажите кодировку файла, "
                             "например --encoding=windows-1251")
                             .arg(QString::fromLatin1(named)));
    }
    static const char* const kCyrillic[] = {"Russian", "Ukrainian",  "Belarusian", "Bulgarian",
                                            "Serbian", "Macedonian", "Kazakh",     "Tatar"};
    for (const char* key : {"#INDEX_LANGUAGE", "#CONTENTS_LANGUAGE"}) {
        const QByteArray language = headerValue(bytes, key);
        for (const char* cyrillic : kCyrillic)
            if (language.compare(cyrillic, Qt::CaseInsensitive) == 0)
                return "windows-1251";
    }
    return {};
}

QString decodeWith(const QByteArray& encoding, QByteArrayView bytes, const QString& file) {
    QStringDecoder decoder(encoding.constData());
    if (!decoder.isValid())
        throw InputError(file, 0, tr8("кодировка «%1» неизвестна").arg(QString::fromLatin1(encoding)));
    QString text = decoder.decode(bytes);
    if (decoder.hasError())
        throw InputError(file, 0, tr8("текст не читается в кодировке %1").arg(QString::fromLatin1(encoding)));
    return text;
}

QString decodeDsl(QByteArrayView bytes, const QString& file, const QString& encoding) {
    if (bytes.startsWith("\xFF\xFE"))
        return decodeUtf16(bytes.sliced(2), false, file);
    if (bytes.startsWith("\xFE\xFF"))
        return decodeUtf16(bytes.sliced(2), true, file);
    const bool bom = bytes.startsWith("\xEF\xBB\xBF");
    if (bom)
        bytes = bytes.sliced(3);
    else if (!encoding.isEmpty())
        return decodeWith(encoding.toLatin1(), bytes, file);
    else if (bytes.contains('\0'))
        throw InputError(file, 0,
                         tr8("в файле нулевые байты и нет метки порядка байтов: похоже на UTF-16 без метки; "
                             "сохраните словарь в UTF-16LE с меткой или в UTF-8"));
    try {
        return decodeUtf8(bytes, Location{file, 0, -1});
    } catch (const InputError&) {
        if (!bom)
            if (const QByteArray codePage = headerCodePage(bytes, file); !codePage.isEmpty())
                return decodeWith(codePage, bytes, file);
        qint64 line = 1;
        qsizetype pos = 0;
        while (pos <= bytes.size()) {
            qsizetype end = bytes.indexOf('\n', pos);
            if (end < 0)
                end = bytes.size();
            try {
                decodeUtf8(bytes.sliced(pos, end - pos), Location{file, line, -1});
            } catch (const InputError&) {
                throw InputError(file, int(line),
                                 bom ? tr8("неверная последовательность UTF-8 (файл с меткой порядка байтов UTF-8)")
                                     : tr8("неверная последовательность UTF-8, а заголовок (#SOURCE_CODE_PAGE, "
                                           "#INDEX_LANGUAGE, #CONTENTS_LANGUAGE) не называет другой кодировки: "
                                           "укажите её, например --encoding=windows-1251"));
            }
            pos = end + 1;
            ++line;
        }
        throw;
    }
}

// The text with every {{comment}} removed; line breaks inside comments stay, so lines keep their numbers.
QString withoutComments(const QString& text, const QString& file) {
    QString out;
    out.reserve(text.size());
    const qsizetype n = text.size();
    for (qsizetype i = 0; i < n; ++i) {
        const QChar c = text[i];
        if (c == u'\\' && i + 1 < n) {
            out.append(c).append(text[++i]);
        } else if (c == u'{' && i + 1 < n && text[i + 1] == u'{') {
            const qsizetype end = text.indexOf(QStringLiteral("}}"), i + 2);
            if (end < 0)
                throw InputError(file, int(lineOf(text, i)), tr8("комментарий «{{» не закрыт «}}»"));
            for (qsizetype k = i; k < end; ++k)
                if (text[k] == u'\n')
                    out.append(u'\n');
            i = end + 1;
        } else {
            out.append(c);
        }
    }
    return out;
}

bool isBlank(QStringView line) {
    for (QChar c : line)
        if (!c.isSpace())
            return false;
    return true;
}

QString capitalized(const QString& s) {
    if (s.isEmpty())
        return s;
    const qsizetype first = s[0].isHighSurrogate() && s.size() > 1 ? 2 : 1;
    return s.first(first).toUpper() + s.sliced(first);
}

struct Headword {
    QStringList forms; // distinct, non-empty, full form first
    QString full;      // every optional part kept
    QString bare;      // every optional part left out: what ~ stands for (the full form when empty)
    QString problem;   // why the headword cannot be read; forms are empty then
};

// Skips a tag that starts at text[i] == '['; returns the index of its ']' or -1 when unclosed.
qsizetype tagEnd(QStringView text, qsizetype i) {
    for (qsizetype k = i + 1; k < text.size(); ++k) {
        if (text[k] == u'\\')
            ++k;
        else if (text[k] == u']')
            return k;
    }
    return -1;
}

Headword parseHeadword(QStringView raw, const QString& tilde) {
    struct Part {
        QString text;
        bool optional = false;
    };
    std::vector<Part> parts(1);
    Headword h;
    bool inOptional = false;
    bool inUnsorted = false;
    for (qsizetype i = 0; i < raw.size(); ++i) {
        const QChar c = raw[i];
        QString& cur = parts.back().text;
        if (c == u'\\') {
            if (i + 1 < raw.size())
                ++i;
            if (!inUnsorted)
                cur.append(raw[i]);
        } else if (inUnsorted) {
            if (c == u'}')
                inUnsorted = false;
        } else if (c == u'{') {
            inUnsorted = true;
        } else if (c == u'}') {
            h.problem = tr8("лишняя «}»");
            return h;
        } else if (c == u'(') {
            if (inOptional) {
                h.problem = tr8("«(» внутри необязательной части");
                return h;
            }
            inOptional = true;
            parts.push_back({{}, true});
        } else if (c == u')') {
            if (!inOptional) {
                h.problem = tr8("лишняя «)»");
                return h;
            }
            inOptional = false;
            parts.push_back({});
        } else if (c == u'[') {
            const qsizetype end = tagEnd(raw, i);
            if (end < 0)
                cur.append(c);
            else
                i = end;
        } else if (c == u'~' && !tilde.isEmpty()) {
            cur.append(tilde);
        } else {
            cur.append(c);
        }
    }
    if (inUnsorted || inOptional) {
        h.problem = inUnsorted ? tr8("«{» не закрыта") : tr8("«(» не закрыта");
        return h;
    }
    int optional = 0;
    for (const Part& p : parts)
        optional += p.optional ? 1 : 0;
    if (optional > kMaxOptionalParts) {
        h.problem = tr8("необязательных частей больше %1").arg(kMaxOptionalParts);
        return h;
    }
    for (unsigned mask = (1u << optional); mask-- > 0;) {
        QString form;
        int bit = optional;
        for (const Part& p : parts) {
            if (p.optional && !(mask & (1u << --bit)))
                continue;
            form += p.text;
        }
        form = form.simplified();
        if (h.full.isNull())
            h.full = form;
        if (mask == 0)
            h.bare = form.isEmpty() ? h.full : form;
        if (!form.isEmpty() && !h.forms.contains(form))
            h.forms.append(form);
    }
    return h;
}

struct BodyLine {
    QString text; // empty when nothing is left
    int media = 0;
    QStringList mediaNames;
};

BodyLine renderBody(QStringView line, const QString& tilde) {
    BodyLine out;
    int level = 0;
    QString& s = out.text;
    const qsizetype n = line.size();
    qsizetype refClose = -1; // where the ">>" of an open "<<" reference is
    for (qsizetype i = 0; i < n; ++i) {
        const QChar c = line[i];
        if (c == u'\\') {
            if (i + 1 < n)
                ++i;
            s.append(line[i]);
        } else if (c == u'[') {
            const qsizetype end = tagEnd(line, i);
            if (end < 0) {
                s.append(c);
                continue;
            }
            QStringView tag = line.sliced(i + 1, end - i - 1).trimmed();
            i = end;
            if (tag.startsWith(u'/'))
                continue;
            const qsizetype space = tag.indexOf(u' ');
            const QStringView name = space < 0 ? tag : tag.first(space);
            if (name.size() <= 2 && name.startsWith(u'm') && (name.size() == 1 || name[1].isDigit())) {
                level = name.size() == 1 ? 1 : name[1].digitValue();
            } else if (name == u"s" || name == u"video") {
                const QString close = QStringLiteral("[/%1]").arg(name);
                qsizetype stop = line.indexOf(close, i + 1);
                if (stop < 0)
                    stop = n;
                out.mediaNames << line.sliced(i + 1, stop - i - 1).trimmed().toString();
                ++out.media;
                i = stop + close.size() - 1;
            }
        } else if (c == u'^' && i + 1 < n && line[i + 1] == u'~') {
            s.append(capitalized(tilde));
            ++i;
        } else if (c == u'~') {
            s.append(tilde);
        } else if (i == refClose) {
            refClose = -1;
            ++i;
        } else if (c == u'<' && refClose < 0 && i + 1 < n && line[i + 1] == u'<' &&
                   (refClose = line.indexOf(u">>", i + 2)) >= 0) {
            ++i;
        } else {
            s.append(c);
        }
    }
    s = s.trimmed();
    if (!s.isEmpty() && level > 1)
        s.prepend(QString((level - 1) * kIndentPerLevel, u' '));
    return out;
}

struct RawLine {
    QStringView text;
    qint64 line = 0;
};

class Reader {
public:
    Reader(const QString& file, Collector& out, qint64 total) : file_(file), out_(out), total_(total) {}

    void headwordLine(QStringView text, qint64 line, qint64 pos) {
        if (!body_.empty())
            finish();
        if (heads_.empty())
            cardPos_ = pos;
        heads_.push_back({text, line});
    }

    void bodyLine(QStringView text, qint64 line) {
        if (heads_.empty())
            throw InputError(file_, int(line), tr8("строка статьи без заголовка: перед ней нет строки заголовка"));
        body_.push_back({text, line});
    }

    void finish() {
        if (heads_.empty())
            return;
        out_.card(cardPos_, total_);
        std::vector<Headword> heads;
        for (const RawLine& h : heads_)
            heads.push_back(headword(h, QString()));
        QString tilde;
        for (const Headword& h : heads)
            if (!h.bare.isEmpty()) {
                tilde = h.bare;
                break;
            }

        struct Sub {
            Headword head;
            RawLine where;
            QStringList lines;
        };
        std::vector<Sub> subs;
        bool inSub = false;
        QStringList lines;
        for (const RawLine& b : body_) {
            const QStringView content = b.text.trimmed();
            if (content.startsWith(u'@')) {
                const QStringView rest = content.sliced(1).trimmed();
                inSub = !rest.isEmpty();
                if (!inSub)
                    continue;
                out_.card(cardPos_, total_);
                out_.subEntry();
                subs.push_back({headword({rest, b.line}, tilde), b, {}});
                if (!subs.back().head.full.isEmpty())
                    lines << subs.back().head.full;
                continue;
            }
            BodyLine r = renderBody(content, tilde);
            for (const QString& media : r.mediaNames)
                out_.skip(SkipReason::Media, Location{file_, b.line, -1}, media);
            if (r.text.isEmpty())
                continue;
            lines << r.text;
            if (inSub)
                subs.back().lines << r.text;
        }
        const QString entry = lines.join(u'\n');
        for (size_t k = 0; k < heads.size(); ++k)
            for (const QString& form : heads[k].forms)
                out_.add(form, entry, Location{file_, heads_[k].line, -1});
        for (const Sub& sub : subs) {
            const QString subEntry = sub.lines.join(u'\n');
            for (const QString& form : sub.head.forms)
                out_.add(form, subEntry, Location{file_, sub.where.line, -1});
        }
        heads_.clear();
        body_.clear();
    }

private:
    Headword headword(const RawLine& raw, const QString& tilde) {
        Headword h = parseHeadword(raw.text, tilde);
        if (!h.problem.isEmpty())
            out_.skip(SkipReason::BadHeadword, Location{file_, raw.line, -1},
                      raw.text.toString() + QStringLiteral(" — ") + h.problem);
        else if (h.forms.isEmpty())
            throw InputError(
                file_, int(raw.line),
                tr8("карточка без заголовка: в строке заголовка «%1» не остаётся ни одного знака").arg(raw.text));
        return h;
    }

    const QString& file_;
    Collector& out_;
    qint64 total_;
    qint64 cardPos_ = 0;
    std::vector<RawLine> heads_;
    std::vector<RawLine> body_;
};

} // namespace

void readDsl(QByteArray bytes, const QString& file, Collector& out, const QString& encoding) {
    QString text = decodeDsl(bytes, file, encoding);
    bytes = QByteArray(); // only the text from here on
    if (text.contains(QStringLiteral("{{")))
        text = withoutComments(text, file);
    Reader reader(file, out, text.size());
    bool header = true;
    qint64 lineNo = 0;
    qsizetype pos = 0;
    const qsizetype n = text.size();
    while (pos < n) {
        ++lineNo;
        qsizetype end = text.indexOf(u'\n', pos);
        if (end < 0)
            end = n;
        QStringView line = QStringView(text).sliced(pos, end - pos);
        const qsizetype start = pos;
        pos = end + 1;
        if (line.endsWith(u'\r'))
            line.chop(1);
        if (line.size() > kMaxEntryUnits)
            throw InputError(file, int(lineNo),
                             tr8("строка длиннее %1 знаков (%2): такую карточку не вместит ни один том")
                                 .arg(kMaxEntryUnits)
                                 .arg(line.size()));
        if (isBlank(line))
            continue;
        if (header && line.startsWith(u'#'))
            continue;
        header = false;
        if (line[0] == u' ' || line[0] == u'\t')
            reader.bodyLine(line, lineNo);
        else
            reader.headwordLine(line, lineNo, start);
    }
    reader.finish();
}

} // namespace mkdict
