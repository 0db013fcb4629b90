#pragma once

#include "core/text/XmlElement.h"

#include <QString>

namespace zx {

// The text form of the documents the system keeps with value encoding (user
// fields, pivot definitions, the settings documents of server tasks): two
// blanks of indentation, CR LF line ends, the five special characters as
// named entities and every character whose Windows-1251 byte is 128..255 as
// "&#x" + that byte in two upper-case hex digits + ";". The text is plain
// ASCII, so it survives any code page it is stored in; older stored
// documents were written that way and must read back the same.
class TValueXml {
public:
    // A text longer than this is refused before it is parsed.
    static constexpr qsizetype kMaxTextSize = 16 * 1024 * 1024;
    // Elements nested deeper than this are refused.
    static constexpr int kMaxDepth = 200;

    // The element as text; with declaration, an XML declaration line first.
    // An element without name is written as "root".
    static QString write(const TXmlElement& root, bool declaration = false);

    // The root element of the text, with or without a declaration. Numeric
    // references 128..255 are Windows-1251 bytes ("&#xC0;" is "А"), larger
    // ones code points. A DTD, malformed text, an oversized text or one
    // nested too deeply raise zx::Error; attributes, comments and processing
    // instructions are skipped.
    static TXmlElement read(const QString& text);

    // The text value as it stands between the tags.
    static QString encodeText(const QString& text);
};

} // namespace zx
