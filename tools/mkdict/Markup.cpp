/*
 * Turns HTML or XML-like markup into plain text by parsing it with libxml2 and walking the tree.
 * htmlToText wraps the bytes in one element, parses them, and lets htmlNode and htmlChildren call
 * each other down the tree; markupToText does the same with the simpler markupNode. Both walks
 * write into a TextOut, which holds the text so far and decides about spaces and line breaks. Text
 * without '<' or '&' skips the parser.
 */
#include "Markup.h"

#include <libxml/HTMLparser.h>
#include <libxml/parser.h>
#include <libxml/tree.h>

#include <cstring>
#include <memory>

namespace mkdict {

namespace {

// Lets Doc free the whole tree on every way out; the nodes belong to the document, so the walk
// must finish before Doc goes.
struct DocFree {
    void operator()(xmlDoc* d) const { xmlFreeDoc(d); }
};
using Doc = std::unique_ptr<xmlDoc, DocFree>;

void initOnce() {
    // A function-local static is initialised once, even when several threads get here together.
    static const bool done = [] {
        xmlInitParser();
        return true;
    }();
    (void)done;
}

bool hasMarkup(QByteArrayView utf8) {
    return utf8.contains('<') || utf8.contains('&');
}

// The comparison is case-sensitive; lowercase names suffice for HTML because libxml2's HTML parser
// lowercases tag names.
bool named(const xmlNode* n, const char* name) {
    return std::strcmp(reinterpret_cast<const char*>(n->name), name) == 0;
}

bool namedAny(const xmlNode* n, std::initializer_list<const char*> names) {
    for (const char* name : names)
        if (named(n, name))
            return true;
    return false;
}

// Plain text being laid out: white space collapsed as in HTML, or kept as written.
class TextOut {
public:
    explicit TextOut(bool collapse) : collapse_(collapse) {}

    void text(QStringView t) {
        // Text kept as written also cancels a pending space, so none is added after it.
        if (!collapse_ || pre_ > 0) {
            out_ += t;
            space_ = false;
            return;
        }
        for (QChar c : t) {
            if (c == u' ' || c == u'\t' || c == u'\n' || c == u'\r' || c == u'\f') {
                // White space is only remembered here and written when a visible character
                // follows. "a \n b" gives "a b", and a run at the end of a line or of the text
                // leaves nothing.
                space_ = true;
                continue;
            }
            // atLineStart must be tested first: it is true for empty text, where back() would not
            // be allowed.
            if (space_ && !atLineStart() && out_.back() != u'\t')
                out_ += u' ';
            space_ = false;
            out_ += c;
        }
    }
    void text(const xmlChar* utf8) { text(QString::fromUtf8(reinterpret_cast<const char*>(utf8))); }
    void lineBreak() {
        out_ += u'\n';
        space_ = false;
    }
    // Ends the current line only if it has text, so nested blocks add no empty lines: a p inside a
    // div gives one break after its text. lineBreak always adds one, so two br elements in a row
    // do leave an empty line.
    void block() {
        if (!atLineStart())
            lineBreak();
        space_ = false;
    }
    // The first cell of a row stands at a line start and gets no tab, so cells a and b come out as
    // "a\tb".
    void separator(QChar c) {
        if (!atLineStart())
            out_ += c;
        space_ = false;
    }
    void enterPre() { ++pre_; }
    void leavePre() { --pre_; }
    QString take() { return std::move(out_); }

private:
    bool atLineStart() const { return out_.isEmpty() || out_.back() == u'\n'; }

    QString out_;
    bool collapse_;
    // A depth, not a flag, so leaving an inner pre does not end the outer one.
    int pre_ = 0;
    bool space_ = false;
};

void htmlChildren(const xmlNode* first, TextOut& out, int listNumber);

void htmlNode(const xmlNode* n, TextOut& out, int& listNumber) {
    switch (n->type) {
    case XML_TEXT_NODE:
    case XML_CDATA_SECTION_NODE:
        if (n->content)
            out.text(n->content);
        return;
    case XML_ELEMENT_NODE:
        break;
    // Comments, declarations and other node types give no text.
    default:
        return;
    }
    if (namedAny(n, {"head", "script", "style", "title", "img", "audio", "video", "object", "embed", "iframe", "svg",
                     "noscript", "template", "source", "track", "picture"}))
        return;
    if (named(n, "br")) {
        out.lineBreak();
        return;
    }
    if (named(n, "td") || named(n, "th")) {
        out.separator(u'\t');
        htmlChildren(n->children, out, 0);
        return;
    }
    const bool block =
        namedAny(n, {"address", "article", "aside", "blockquote", "center",     "dd",     "details", "dialog",  "dir",
                     "div",     "dl",      "dt",    "fieldset",   "figcaption", "figure", "footer",  "form",    "h1",
                     "h2",      "h3",      "h4",    "h5",         "h6",         "header", "hgroup",  "hr",      "li",
                     "main",    "menu",    "nav",   "ol",         "p",          "pre",    "section", "summary", "table",
                     "tbody",   "thead",   "tfoot", "tr",         "ul",         "caption"});
    if (block)
        out.block();
    // The counter is a reference to the parameter of the htmlChildren call that walks this list,
    // so siblings count on (1, 2, 3) while a nested list has its own. Zero means bullets.
    if (named(n, "li"))
        out.text(listNumber > 0 ? QStringLiteral("%1. ").arg(listNumber++) : QStringLiteral("• "));
    const bool pre = named(n, "pre");
    if (pre)
        out.enterPre();
    htmlChildren(n->children, out, named(n, "ol") ? 1 : 0);
    if (pre)
        out.leavePre();
    if (block)
        out.block();
}

void htmlChildren(const xmlNode* first, TextOut& out, int listNumber) {
    for (const xmlNode* c = first; c; c = c->next)
        htmlNode(c, out, listNumber);
}

void markupNode(const xmlNode* n, TextOut& out) {
    switch (n->type) {
    case XML_TEXT_NODE:
    case XML_CDATA_SECTION_NODE:
        if (n->content)
            out.text(n->content);
        return;
    case XML_ENTITY_REF_NODE:
        // An entity XML does not define (&nbsp; ...): HTML's table knows most that markup uses.
        if (const htmlEntityDesc* e = htmlEntityLookup(n->name)) {
            const char32_t cp = char32_t(e->value);
            out.text(QString::fromUcs4(&cp, 1));
        }
        return;
    case XML_ELEMENT_NODE:
        break;
    default:
        return;
    }
    if (namedAny(n, {"rref", "img"}))
        return;
    if (named(n, "br")) {
        out.lineBreak();
        return;
    }
    for (const xmlNode* c = n->children; c; c = c->next)
        markupNode(c, out);
}

} // namespace

QString htmlToText(QByteArrayView utf8) {
    TextOut out(true);
    if (!hasMarkup(utf8)) {
        // Goes through TextOut even without markup, so white space is collapsed the same way as in
        // parsed text.
        out.text(QString::fromUtf8(utf8));
        return out.take();
    }
    initOnce();
    // A body of its own, or libxml2 puts text outside elements into implied paragraphs.
    QByteArray wrapped;
    wrapped.reserve(utf8.size() + 13);
    wrapped.append("<body>").append(utf8).append("</body>");
    const Doc doc(htmlReadMemory(wrapped.constData(), int(wrapped.size()), nullptr, "UTF-8",
                                 HTML_PARSE_RECOVER | HTML_PARSE_NOERROR | HTML_PARSE_NOWARNING | HTML_PARSE_NONET |
                                     HTML_PARSE_NOIMPLIED | HTML_PARSE_COMPACT));
    if (!doc) {
        out.text(QString::fromUtf8(utf8));
        return out.take();
    }
    // Starts from all top-level nodes rather than a root element; html and body are not block
    // names, so they add no breaks.
    htmlChildren(doc->children, out, 0);
    return out.take();
}

std::optional<QString> markupToText(QByteArrayView utf8) {
    if (!hasMarkup(utf8))
        return QString::fromUtf8(utf8);
    initOnce();
    QByteArray wrapped;
    wrapped.reserve(utf8.size() + 7);
    // XML allows a single root element, while an entry may be bare text mixed with several
    // elements, so one is put around it.
    wrapped.append("<r>").append(utf8).append("</r>");
    const Doc doc(xmlReadMemory(wrapped.constData(), int(wrapped.size()), nullptr, "UTF-8",
                                XML_PARSE_RECOVER | XML_PARSE_NOERROR | XML_PARSE_NOWARNING | XML_PARSE_NONET |
                                    XML_PARSE_COMPACT));
    const xmlNode* root = doc ? xmlDocGetRootElement(doc.get()) : nullptr;
    if (!root)
        return std::nullopt;
    // No collapsing here: line breaks in the source are part of the layout and stay.
    TextOut out(false);
    markupNode(root, out);
    return out.take();
}

} // namespace mkdict
