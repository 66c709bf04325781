#include "Dsl.h"

#include <QStringDecoder>
#include <QStringList>
#include <QSysInfo>
#include <QtEndian>

#include <algorithm>
#include <cstring>
#include <utility>
#include <vector>

namespace mkdict {

namespace {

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

// A file without a byte-order mark that is no UTF-8 after all, whose header names the code page to
// read it in again.
struct NotUtf8 {
    QByteArray codePage;
};

// Where the complete UTF-8 sequences of `bytes` end: before a sequence its last bytes cut off.
qsizetype completeUtf8(QByteArrayView bytes) {
    for (qsizetype back = 1; back <= std::min<qsizetype>(4, bytes.size()); ++back) {
        const auto c = uchar(bytes[bytes.size() - back]);
        if ((c & 0xC0) == 0x80)
            continue;
        const qsizetype length = c >= 0xF0 ? 4 : c >= 0xE0 ? 3 : c >= 0xC0 ? 2 : 1;
        return length > back ? bytes.size() - back : bytes.size();
    }
    return bytes.size();
}

// The text of a DSL file, decoded a buffer at a time (inflated first when it is gzip) in the
// encoding Dsl.h describes: UTF-16 or UTF-8 by their marks, the code page given, or UTF-8 until a
// byte says otherwise (then NotUtf8 when the header names a code page).
class DslDecoder {
public:
    DslDecoder(const QString& path, const QString& encoding, const QByteArray& codePage) : in_(path, Gzip::Inflate) {
        take();
        const QByteArrayView start(pending_);
        const QByteArray named = !codePage.isEmpty() ? codePage : encoding.toLatin1();
        if (codePage.isEmpty() && (start.startsWith("\xFF\xFE") || start.startsWith("\xFE\xFF"))) {
            kind_ = start.startsWith("\xFE\xFF") ? Kind::Utf16Be : Kind::Utf16Le;
            pending_.remove(0, 2);
        } else if (codePage.isEmpty() && start.startsWith("\xEF\xBB\xBF")) {
            kind_ = Kind::Utf8Bom;
            pending_.remove(0, 3);
        } else if (!named.isEmpty()) {
            kind_ = Kind::Named;
            named_ = QStringDecoder(named.constData());
            name_ = QString::fromLatin1(named);
            if (!named_.isValid())
                throw InputError(in_.file(), 0, tr8("кодировка «%1» неизвестна").arg(name_));
        } else {
            kind_ = Kind::Utf8;
            head_ = pending_;
        }
        checkNul_ = encoding.isEmpty() && (kind_ == Kind::Utf8 || !codePage.isEmpty());
    }

    // Appends the next piece of text to `text`; false once all is given. `linesBefore` is the count
    // of line breaks in the text given so far, for the lines errors name.
    bool next(QString& text, qint64 linesBefore) {
        if (done_)
            return false;
        if (!first_)
            take();
        first_ = false;
        const bool end = eof_;
        if (checkNul_ && pending_.contains('\0'))
            throw InputError(in_.file(), 0,
                             tr8("в файле нулевые байты и нет метки порядка байтов: похоже на UTF-16 без метки; "
                                 "сохраните словарь в UTF-16LE с меткой или в UTF-8"));
        switch (kind_) {
        case Kind::Utf16Le:
        case Kind::Utf16Be:
            utf16(text, linesBefore, end);
            break;
        case Kind::Utf8:
        case Kind::Utf8Bom:
            utf8(text, linesBefore, end);
            break;
        case Kind::Named:
            text += named_.decode(pending_);
            pending_.clear();
            if (named_.hasError())
                throw InputError(in_.file(), 0, tr8("текст не читается в кодировке %1").arg(name_));
            break;
        }
        done_ = end;
        return true;
    }

    qint64 done() const { return in_.done(); }
    qint64 total() const { return in_.total(); }

private:
    enum class Kind { Utf16Le, Utf16Be, Utf8, Utf8Bom, Named };

    // Reads the next buffer after what is left undecoded.
    void take() {
        const qsizetype at = pending_.size();
        pending_.resize(at + kDslBufferBytes);
        const qsizetype got = in_.read(pending_.data() + at, kDslBufferBytes);
        pending_.resize(at + got);
        read_ += got;
        eof_ = got < kDslBufferBytes;
    }

    void utf16(QString& text, qint64 linesBefore, bool end) {
        if (end && pending_.size() % 2 != 0)
            throw InputError(Location{in_.file(), 0, read_ - 1},
                             tr8("нечётное число байтов в тексте UTF-16: файл обрезан на середине знака"));
        qsizetype units = pending_.size() / 2;
        const qsizetype at = text.size();
        text.resize(at + units);
        char16_t* out = reinterpret_cast<char16_t*>(text.data()) + at;
        const char* in = pending_.constData();
        if (kind_ == Kind::Utf16Le && QSysInfo::ByteOrder == QSysInfo::LittleEndian)
            std::memcpy(out, in, size_t(units) * 2);
        else
            for (qsizetype i = 0; i < units; ++i)
                out[i] = kind_ == Kind::Utf16Be ? qFromBigEndian<char16_t>(in + 2 * i)
                                                : qFromLittleEndian<char16_t>(in + 2 * i);
        // A high surrogate at the end waits for its pair in the next buffer.
        if (!end && units > 0 && QChar::isHighSurrogate(out[units - 1]))
            --units;
        for (qsizetype i = 0; i < units; ++i) {
            if (!QChar::isSurrogate(out[i]))
                continue;
            if (QChar::isHighSurrogate(out[i]) && i + 1 < units && QChar::isLowSurrogate(out[i + 1])) {
                ++i;
                continue;
            }
            throw InputError(in_.file(), int(linesBefore + QStringView(out, i).count(u'\n') + 1),
                             tr8("неверный текст UTF-16: одиночный суррогат"));
        }
        text.resize(at + units);
        pending_.remove(0, units * 2);
    }

    void utf8(QString& text, qint64 linesBefore, bool end) {
        const qsizetype complete = end ? pending_.size() : completeUtf8(pending_);
        const QByteArrayView bytes = QByteArrayView(pending_).first(complete);
        QStringDecoder utf8(QStringConverter::Utf8,
                            QStringConverter::Flag::Stateless | QStringConverter::Flag::ConvertInitialBom);
        text += utf8.decode(bytes);
        if (utf8.hasError())
            notUtf8(bytes, linesBefore);
        pending_.remove(0, complete);
    }

    [[noreturn]] void notUtf8(QByteArrayView bytes, qint64 linesBefore) {
        if (kind_ == Kind::Utf8)
            if (QByteArray codePage = headerCodePage(head_, in_.file()); !codePage.isEmpty())
                throw NotUtf8{std::move(codePage)};
        qint64 line = linesBefore + 1;
        for (qsizetype pos = 0; pos <= bytes.size(); ++line) {
            qsizetype end = bytes.indexOf('\n', pos);
            if (end < 0)
                end = bytes.size();
            try {
                decodeUtf8(bytes.sliced(pos, end - pos), Location{in_.file(), line, -1});
            } catch (const InputError&) {
                break;
            }
            pos = end + 1;
        }
        throw InputError(in_.file(), int(line),
                         kind_ == Kind::Utf8Bom
                             ? tr8("неверная последовательность UTF-8 (файл с меткой порядка байтов UTF-8)")
                             : tr8("неверная последовательность UTF-8, а заголовок (#SOURCE_CODE_PAGE, "
                                   "#INDEX_LANGUAGE, #CONTENTS_LANGUAGE) не называет другой кодировки: "
                                   "укажите её, например --encoding=windows-1251"));
    }

    ByteStream in_;
    Kind kind_ = Kind::Utf8;
    QStringDecoder named_;
    QString name_;
    bool checkNul_ = false;
    QByteArray head_;    // the first buffer of a file read as UTF-8 without its mark: its header
    QByteArray pending_; // bytes not decoded yet
    qint64 read_ = 0;    // bytes taken from the file (inflated)
    bool first_ = true, eof_ = false, done_ = false;
};

// The lines of a DSL file with every {{comment}} removed (line breaks inside comments stay, so
// lines keep their numbers), a buffer at a time. A line longer than kMaxEntryUnits (without a CR
// at its end) is refused at its line, its length counted without keeping it.
class DslLines {
public:
    explicit DslLines(DslDecoder& decoder, const QString& file) : decoder_(decoder), file_(file) {}

    // The next line without its line break (and a CR before it), valid until the next call.
    bool next(QStringView& line) {
        for (;;) {
            const qsizetype nl = text_.indexOf(u'\n', searched_);
            if (nl >= 0 || (eof_ && start_ < text_.size())) {
                const qsizetype end = nl >= 0 ? nl : text_.size();
                line = QStringView(text_).sliced(start_, end - start_);
                start_ = searched_ = nl >= 0 ? nl + 1 : end;
                ++lineNo_;
                if (line.endsWith(u'\r'))
                    line.chop(1);
                if (line.size() > kMaxEntryUnits)
                    tooLong(line.size());
                return true;
            }
            if (eof_)
                return false;
            if (text_.size() - start_ > kMaxEntryUnits + 1)
                tooLong(-1);
            text_.remove(0, start_);
            start_ = 0;
            searched_ = text_.size();
            fill();
        }
    }

    qint64 lineNumber() const { return lineNo_; }

private:
    void fill() {
        const bool more = decoder_.next(decoded_, lineNo_);
        filter(!more);
        if (!more) {
            eof_ = true;
            if (inComment_)
                throw InputError(file_,
                                 int(lineNo_ + QStringView(text_).sliced(start_).count(u'\n') - commentLines_ + 1),
                                 tr8("комментарий «{{» не закрыт «}}»"));
        }
    }

    // Moves decoded_ to text_ without its comments, keeping in decoded_ what the next piece may
    // continue: a backslash or '{' at its end, or '}' inside a comment.
    void filter(bool end) {
        const QStringView in(decoded_);
        const qsizetype n = in.size();
        qsizetype carry = n;
        if (!inComment_ && !in.contains(u"{{")) {
            // Nothing starts a comment here; a comment can start only after what is kept.
            while (!end && carry > 0 && (in[carry - 1] == u'\\' || in[carry - 1] == u'{'))
                --carry;
            text_.append(in.first(carry));
            decoded_.remove(0, carry);
            return;
        }
        qsizetype run = 0; // where the text outside comments not yet copied starts
        for (qsizetype i = 0; i < n;) {
            if (inComment_) {
                const qsizetype close = in.indexOf(u"}}", i);
                const qsizetype stop = close >= 0 ? close : (!end && in.back() == u'}' ? n - 1 : n);
                for (qsizetype k = i; k < stop; ++k)
                    if (in[k] == u'\n') {
                        text_.append(u'\n');
                        ++commentLines_;
                    }
                if (close < 0) {
                    run = carry = stop;
                    break;
                }
                inComment_ = false;
                i = run = close + 2;
                continue;
            }
            const QChar c = in[i];
            if ((c == u'\\' || c == u'{') && i + 1 == n && !end) {
                carry = i;
                break;
            }
            if (c == u'\\') {
                i += 2;
            } else if (c == u'{' && i + 1 < n && in[i + 1] == u'{') {
                text_.append(in.sliced(run, i - run));
                inComment_ = true;
                commentLines_ = 0;
                i += 2;
                run = i;
            } else {
                ++i;
            }
        }
        if (!inComment_)
            text_.append(in.sliced(run, std::min(carry, n) - run));
        decoded_.remove(0, std::min(carry, n));
    }

    // Refuses the line being read: `units` long, or (when negative) as long as the rest of it is.
    [[noreturn]] void tooLong(qsizetype units) {
        const bool pending = units < 0;
        if (pending) {
            QChar last;
            units = 0;
            for (;;) {
                const qsizetype nl = text_.indexOf(u'\n', start_);
                const qsizetype end = nl >= 0 ? nl : text_.size();
                units += end - start_;
                if (end > start_)
                    last = text_[end - 1];
                if (nl >= 0 || eof_)
                    break;
                text_.clear();
                start_ = 0;
                fill();
            }
            if (last == u'\r')
                --units;
        }
        throw InputError(
            file_, int(lineNo_ + (pending ? 1 : 0)),
            tr8("строка длиннее %1 знаков (%2): такую карточку не вместит ни один том").arg(kMaxEntryUnits).arg(units));
    }

    DslDecoder& decoder_;
    const QString& file_;
    QString decoded_; // from the decoder, not yet filtered
    QString text_;    // filtered; lines from start_ on not yet given
    qsizetype start_ = 0, searched_ = 0;
    bool inComment_ = false;
    qint64 commentLines_ = 0; // line breaks inside the open comment
    bool eof_ = false;
    qint64 lineNo_ = 0;
};

bool isBlank(QStringView line) {
    for (QChar c : line)
        if (!c.isSpace())
            return false;
    return true;
}

QString capitalized(const QString& s) {
    if (s.isEmpty())
        return s;
    // A character outside the basic plane takes two units, which must be upper-cased together.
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
    // The character after a backslash is passed over, so in "[a\]b]" the tag ends at index 5, not
    // 3.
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

// Makes plain text of one body line: escapes are resolved, tags dropped, tildes replaced by the
// headword and media taken out by name. The indent of the last [m] tag applies to the whole line.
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
            // "[m]" counts as level 1 and "[m3]" as level 3; a longer name starting with m is
            // dropped like other tags.
            if (name.size() <= 2 && name.startsWith(u'm') && (name.size() == 1 || name[1].isDigit())) {
                level = name.size() == 1 ? 1 : name[1].digitValue();
            } else if (name == u"s" || name == u"video") {
                const QString close = QStringLiteral("[/%1]").arg(name);
                qsizetype stop = line.indexOf(close, i + 1);
                // Media without a closing tag runs to the end of the line.
                if (stop < 0)
                    stop = n;
                out.mediaNames << line.sliced(i + 1, stop - i - 1).trimmed().toString();
                ++out.media;
                // Lands on the last character of the closing tag: in "[s]a.wav[/s]" stop is 8 and
                // i becomes 11. None of the media text reaches the output.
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
    // Trimmed before the indent is added, or the indent would be lost. Level 3 gets two steps of
    // spaces, level 1 none.
    s = s.trimmed();
    if (!s.isEmpty() && level > 1)
        s.prepend(QString((level - 1) * kIndentPerLevel, u' '));
    return out;
}

struct RawLine {
    QStringView text;
    qint64 line = 0;
};

// The cards of a DSL file, given a line at a time; a card's lines are kept until it ends.
class Reader {
public:
    Reader(const QString& file, Collector& out) : file_(file), out_(out) {}

    // `done` of `total`: how far the file is read, for progress.
    void headwordLine(QStringView text, qint64 line, qint64 done, qint64 total) {
        if (!body_.empty())
            finish();
        if (heads_.empty())
            cardDone_ = done, cardTotal_ = total;
        heads_.push_back(keep(text, line));
    }

    void bodyLine(QStringView text, qint64 line) {
        if (heads_.empty())
            throw InputError(file_, int(line), tr8("строка статьи без заголовка: перед ней нет строки заголовка"));
        body_.push_back(keep(text, line));
    }

    void finish() {
        if (heads_.empty())
            return;
        out_.card(cardDone_, cardTotal_);
        std::vector<Headword> heads;
        for (const Kept& h : heads_)
            heads.push_back(headword(raw(h), QString()));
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
        for (const Kept& k : body_) {
            const RawLine b = raw(k);
            const QStringView content = b.text.trimmed();
            if (content.startsWith(u'@')) {
                const QStringView rest = content.sliced(1).trimmed();
                inSub = !rest.isEmpty();
                if (!inSub)
                    continue;
                out_.card(cardDone_, cardTotal_);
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
        lines_.truncate(0);
    }

private:
    struct Kept {
        qsizetype at = 0, size = 0; // in lines_
        qint64 line = 0;
    };

    Kept keep(QStringView text, qint64 line) {
        const Kept k{lines_.size(), text.size(), line};
        lines_.append(text);
        return k;
    }
    RawLine raw(const Kept& k) const { return {QStringView(lines_).sliced(k.at, k.size), k.line}; }

    Headword headword(const RawLine& raw, const QString& tilde) {
        Headword h = parseHeadword(raw.text, tilde);
        // Tested first, because a headword with a problem has no forms either. A readable line of
        // which nothing remains, such as "{x}", is an error that stops the read.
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
    qint64 cardDone_ = 0, cardTotal_ = 0;
    QString lines_; // the card's lines, one after the other
    std::vector<Kept> heads_;
    std::vector<Kept> body_;
};

void readDslAs(const QString& file, Collector& out, const QString& encoding, const QByteArray& codePage) {
    DslDecoder decoder(file, encoding, codePage);
    DslLines lines(decoder, file);
    Reader reader(file, out);
    bool header = true;
    QStringView line;
    while (lines.next(line)) {
        if (isBlank(line))
            continue;
        if (header && line.startsWith(u'#'))
            continue;
        header = false;
        if (line[0] == u' ' || line[0] == u'\t')
            reader.bodyLine(line, lines.lineNumber());
        else
            reader.headwordLine(line, lines.lineNumber(), decoder.done(), decoder.total());
    }
    reader.finish();
}

} // namespace

void readDsl(const QString& file, Collector& out, const QString& encoding) {
    try {
        readDslAs(file, out, encoding, {});
    } catch (const NotUtf8& notUtf8) {
        out.restart();
        readDslAs(file, out, encoding, notUtf8.codePage);
    }
}

} // namespace mkdict
