#pragma once

#include <QByteArrayView>
#include <QString>

namespace zx {

// Reads the rich text files that come with the program (the licence
// agreement) into HTML a text view shows: paragraphs and line breaks, tabs,
// bold, italic and underline, Windows-1251 bytes (also as \'hh) and Unicode
// characters (\uN with the \ucN fallback count). Fonts, colours, styles,
// document information, pictures and every destination marked optional are
// left out. Malformed input reads as far as it makes sense: stray closing
// braces are ignored, missing ones are supplied at the end, and groups nested
// deeper than kMaxDepth are dropped whole; time and memory stay linear.
class TRtfReader {
public:
    static constexpr int kMaxDepth = 64;

    static QString toHtml(QByteArrayView rtf);
};

} // namespace zx
