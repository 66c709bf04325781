/*
 * Makes the dictionary files that mkdict's tests read, partly by running command-line tools and
 * partly by laying out the bytes here. makeSource writes its text under a fixed name, src plus an
 * extension, runs the tools for the kind one after another, and returns the path to pass on, so
 * two sources in one folder overwrite each other. dslSource and writeStarDict build their files
 * from a list of entries instead. A step that fails leaves its message in `error` and ends the
 * chain with an empty result, so the callers decide how the test fails.
 */
#include "Sources.h"

#include "Readers.h"

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QRegularExpression>
#include <QStandardPaths>
#include <QtEndian>

namespace sources {

namespace {

QString tool(const char* name) {
    return QStringLiteral("%1/%2").arg(QLatin1StringView(kStarDictTools), QLatin1StringView(name));
}

// Works on one headword or line at a time: dslSource adds the tabs and line breaks that structure
// the card afterwards. The backslash is itself in the set, so a\b becomes a\\b and [x] becomes
// \[x\].
QString escapeDsl(const QString& text) {
    QString out;
    for (QChar c : text) {
        if (QStringView(u"[]{}()~\\@^<>#").contains(c))
            out += u'\\';
        out += c;
    }
    return out;
}

void appendBigEndian(QByteArray& out, quint32 v) {
    char b[4];
    qToBigEndian(v, b);
    out.append(b, 4);
}

// Rewrites BASE.idx with 64-bit offsets, as StarDict 3.0.0 allows for large dictionaries.
bool widenOffsets(const QString& base, QString& error) {
    const QByteArray idx = readFile(base + ".idx");
    QByteArray wide;
    // An entry is the headword, a NUL, a 4-byte offset and a 4-byte size, so it ends 9 bytes after
    // `nul` starts. With a 2-byte headword at 0, `nul` is 2, the next entry starts at 11, and 15
    // bytes are written.
    for (qsizetype pos = 0; pos < idx.size();) {
        const qsizetype nul = idx.indexOf('\0', pos);
        if (nul < 0 || nul + 9 > idx.size()) {
            error = QStringLiteral("unexpected .idx from tabfile");
            return false;
        }
        wide += idx.sliced(pos, nul + 1 - pos);
        // The numbers are big-endian, so four zero bytes ahead of the old offset make its upper
        // half. The 8 bytes copied next are the old offset and the size, which stays 32 bits wide.
        appendBigEndian(wide, 0);
        wide += idx.sliced(nul + 1, 8);
        pos = nul + 9;
    }
    // The .ifo has to agree with the new .idx, which grew by 4 bytes an entry.
    QByteArray ifo = readFile(base + ".ifo");
    ifo.replace("idxfilesize=" + QByteArray::number(idx.size()), "idxfilesize=" + QByteArray::number(wide.size()));
    ifo.replace("version=2.4.2", "version=3.0.0");
    ifo += "idxoffsetbits=64\n";
    if (!writeFile(base + ".idx", wide) || !writeFile(base + ".ifo", ifo)) {
        error = QStringLiteral("cannot write %1").arg(base);
        return false;
    }
    return true;
}

} // namespace

// Replaces what the file held. An empty array succeeds too (0 bytes asked, 0 written) and leaves
// an empty file.
bool writeFile(const QString& path, const QByteArray& bytes) {
    QFile f(path);
    return f.open(QIODevice::WriteOnly) && f.write(bytes) == bytes.size();
}

// A file that cannot be opened gives the same empty array as an empty file.
QByteArray readFile(const QString& path) {
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

QString exactly(const QString& message) {
    return u'^' + QRegularExpression::escape(message) + QStringLiteral("\\n$");
}

QByteArray utf16le(const QString& text) {
    QByteArray out("\xFF\xFE", 2);
    // Goes by UTF-16 unit, so a character outside the BMP comes out as its two surrogates in
    // order, 4 bytes. п (U+043F) becomes 3F 04.
    for (QChar c : text) {
        char b[2];
        qToLittleEndian(c.unicode(), b);
        out.append(b, 2);
    }
    return out;
}

QStringList placed(const std::vector<jet::Table>& volumes) {
    QStringList out;
    const auto add = [&](const jet::Table& t, const jet::Row& r) {
        // NULL is spelled out so that it differs from an empty text: "d|дым|" is an empty entry,
        // "d|дым|NULL" would be a missing one.
        out << t.name + u'|' + r[0].value_or(QStringLiteral("NULL")) + u'|' + r[1].value_or(QStringLiteral("NULL"));
    };
    for (const jet::Table& t : volumes) {
        for (const jet::Row& r : t.rows)
            add(t, r);
        for (std::size_t i = 0; t.source.row && i < t.source.count; ++i)
            add(t, t.source.row(i, true));
    }
    return out;
}

// `articles` goes in as it is, without escaping, so it must already be well-formed XML.
QByteArray starDictXml(const QString& articles) {
    return (QStringLiteral("<?xml version=\"1.0\" encoding=\"UTF-8\" ?>\n<stardict>\n<info><version>3.0.0</version>"
                           "<bookname>test</bookname><author>a</author><email>a</email><website>a</website>"
                           "<description>a</description><date>a</date><dicttype>a</dicttype></info>\n") +
            articles + QStringLiteral("\n</stardict>\n"))
        .toUtf8();
}

std::optional<QString> makeSource(const QString& kind, const QString& text, const QString& dir, QString& error) {
    const QDir d(dir);
    const auto written = [&](const QString& name, const QByteArray& bytes) -> std::optional<QString> {
        if (!writeFile(d.filePath(name), bytes)) {
            error = QStringLiteral("cannot write %1").arg(name);
            return std::nullopt;
        }
        return d.filePath(name);
    };
    if (kind == u"dsl")
        return written(QStringLiteral("src.dsl"), utf16le(text));
    if (kind == u"dsl-utf8")
        return written(QStringLiteral("src.dsl"), QByteArray("\xEF\xBB\xBF") + text.toUtf8());
    // dictzip replaces src.dsl by src.dsl.dz, hence the suffix on the returned path.
    if (kind == u"dsl.dz") {
        const std::optional<QString> dsl = written(QStringLiteral("src.dsl"), utf16le(text));
        if (!dsl || !readers::run(QStringLiteral("dictzip"), {*dsl}, error))
            return std::nullopt;
        return *dsl + QStringLiteral(".dz");
    }
    // The three kinds share the tabfile run; the variants then change its result in place, so the
    // path returned is the same for each.
    if (kind.startsWith(u"tabfile")) {
        const std::optional<QString> txt = written(QStringLiteral("src.txt"), text.toUtf8());
        if (!txt || !readers::run(tool("tabfile"), {*txt}, error))
            return std::nullopt;
        if (kind == u"tabfile .dict" && !readers::run(QStringLiteral("dictunzip"), {d.filePath("src.dict.dz")}, error))
            return std::nullopt;
        if (kind == u"tabfile 64-bit" && !widenOffsets(d.filePath(QStringLiteral("src")), error))
            return std::nullopt;
        return d.filePath(QStringLiteral("src.ifo"));
    }
    if (kind == u"text2bin") {
        const std::optional<QString> xml = written(QStringLiteral("src.xml"), starDictXml(text));
        const QString ifo = d.filePath(QStringLiteral("src.ifo"));
        if (!xml || !readers::run(tool("stardict-text2bin"), {*xml, ifo}, error))
            return std::nullopt;
        return ifo;
    }
    if (kind.startsWith(u"dictfmt")) {
        const std::optional<QString> txt = written(QStringLiteral("src.txt"), text.toUtf8());
        if (!txt)
            return std::nullopt;
        QStringList args = {QStringLiteral("--utf8"), QStringLiteral("--allchars"), QStringLiteral("--quiet")};
        if (kind == u"dictfmt keep-orig")
            args << QStringLiteral("--index-keep-orig") << QStringLiteral("--headword-separator")
                 << QStringLiteral("%%%") << QStringLiteral("--break-headwords");
        // dictfmt reads the text on stdin.
        QProcess p;
        // Started here and not through readers::run, which has no parameter for standard input.
        p.setStandardInputFile(*txt);
        p.start(QStringLiteral("dictfmt"), args << QStringLiteral("-j") << d.filePath(QStringLiteral("src")));
        if (!p.waitForFinished(60000) || p.exitCode() != 0) {
            error = QStringLiteral("dictfmt failed: %1").arg(QString::fromUtf8(p.readAllStandardError()));
            return std::nullopt;
        }
        if (kind == u"dictfmt .dz" && !readers::run(QStringLiteral("dictzip"), {d.filePath("src.dict")}, error))
            return std::nullopt;
        return d.filePath(QStringLiteral("src.index"));
    }
    error = QStringLiteral("unknown source kind %1").arg(kind);
    return std::nullopt;
}

QByteArray dslSource(const std::vector<Entry>& entries) {
    QString s = QStringLiteral("#NAME \"round trip\"\n#INDEX_LANGUAGE \"Russian\"\n#CONTENTS_LANGUAGE \"Russian\"\n\n");
    for (const Entry& e : entries) {
        s += escapeDsl(e.headword) + u'\n';
        for (const QString& line : e.text.split(u'\n'))
            s += u'\t' + escapeDsl(line) + u'\n';
        s += u'\n';
    }
    return utf16le(s);
}

std::optional<QString> writeStarDict(const QString& dir, const QString& name, const std::vector<Entry>& entries,
                                     QString& error) {
    const QDir d(dir);
    QByteArray idx, dict;
    for (const Entry& e : entries) {
        const QByteArray text = e.text.toUtf8();
        idx += e.headword.toUtf8() + '\0';
        // The offset is the length of `dict` before this entry's text is added, so the append must
        // stay last. Texts of 3 and 2 bytes get offsets 0 and 3.
        appendBigEndian(idx, quint32(dict.size()));
        appendBigEndian(idx, quint32(text.size()));
        dict += text;
    }
    // With sametypesequence=m the .dict holds bare texts, with no type byte or terminator; the
    // sizes in the .idx alone tell where one ends. The name is filled in last, so a percent sign
    // in it is not taken for a placeholder.
    const QByteArray ifo = QStringLiteral("StarDict's dict ifo file\nversion=2.4.2\nwordcount=%1\nidxfilesize=%2\n"
                                          "bookname=%3\nsametypesequence=m\n")
                               .arg(entries.size())
                               .arg(idx.size())
                               .arg(name)
                               .toUtf8();
    const QString base = d.filePath(name);
    if (!writeFile(base + ".ifo", ifo) || !writeFile(base + ".idx", idx) || !writeFile(base + ".dict", dict)) {
        error = QStringLiteral("cannot write %1").arg(base);
        return std::nullopt;
    }
    if (!readers::run(QStringLiteral("dictzip"), {base + ".dict"}, error))
        return std::nullopt;
    return base + ".ifo";
}

} // namespace sources
