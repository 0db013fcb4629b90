/*
 * Translates the four-letter edge notation into cell styles and writes the cells into the sheet it
 * was given. put sets text, edges, fill and alignment but no font, so caption adds its font
 * through the returned reference afterwards, while title touches the text and font alone.
 */
#include "audit/formats/AuditSheetWriter.h"

namespace zx {

TAuditEdge AuditEdgeOf(char letter)
{
    switch (letter) {
    case 't': return TAuditEdge::Thin;
    case 'm': return TAuditEdge::Medium;
    case 'n': return TAuditEdge::None;
    default: return TAuditEdge::Default;
    }
}

TAuditCell& TAuditSheetWriter::put(int col, int row, const QString& text, const char* edges, int fill,
                                   TAuditAlign align)
{
    // All four letters are read, so edges needs at least four: "ttnt" gives thin left, top and
    // bottom edges and no right one.
    return m_sheet.setCell(col, row, text, AuditEdgeOf(edges[0]), AuditEdgeOf(edges[1]), AuditEdgeOf(edges[2]),
                           AuditEdgeOf(edges[3]), fill, align);
}

TAuditCell& TAuditSheetWriter::caption(int row, const QString& text)
{
    TAuditCell& c = put(0, row, text, "dddd", kWhite);
    c.style.bold = true;
    c.style.fontSize = 12;
    c.style.fontColor = kTitleBlue;
    return c;
}

TAuditCell& TAuditSheetWriter::title(int col, int row, const QString& text, int size, bool underline, int fontColor)
{
    TAuditCell& c = m_sheet.cellAt(col, row);
    c.text = text;
    c.style.fontSize = uint8_t(size);
    c.style.bold = true;
    c.style.underline = underline;
    c.style.fontColor = int8_t(fontColor);
    return c;
}

} // namespace zx
