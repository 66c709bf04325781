#pragma once
// Markup of StarDict entries turned into plain text with its line breaks, by libxml2's parsers
// (never by patterns over the text). Both functions take UTF-8 that the caller has checked.

#include <QByteArrayView>
#include <QString>

#include <optional>

namespace mkdict {

// HTML (StarDict type 'h') as a browser lays it out in text: runs of white space are one space
// (kept as they are inside <pre>); <br> ends a line; block elements (p, div, li, tr, h1-h6,
// blockquote, ...) stand on lines of their own; list items start with "• " (or their number in
// an ordered list); table cells are separated by a tab; entities are decoded; the content of
// head, script, style and of media elements (img, audio, video, object, embed, iframe, svg) is
// dropped. Malformed HTML is read as a browser would (libxml2's recovering parser).
QString htmlToText(QByteArrayView utf8);

// XML-like markup (StarDict's 'x' XDXF, 'g' Pango markup, 'k'): the text of every element with
// the line breaks as written; <br/> ends a line; resource references (rref) and images are
// dropped; the predefined and numeric entities are decoded. None when libxml2 cannot read it
// even with recovery.
std::optional<QString> markupToText(QByteArrayView utf8);

} // namespace mkdict
