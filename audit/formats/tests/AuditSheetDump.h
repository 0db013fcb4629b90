#pragma once

#include "audit/formats/AuditSheet.h"

#include <QString>
#include <QStringList>

namespace zx {

// A sheet as text, one written cell a line in row then column order, in the
// notation the sheets are described in:
//   R12 C0 "Номинал" pale blue / mnmm / centre 0 bold
// (colour / edges left-top-right-bottom / alignment; "0" the whole-number
// format; then the font when set).
inline QString AuditSheetDump(const TAuditSheet& sheet)
{
    const auto colour = [](int i) {
        return i == 1 ? QStringLiteral("white") : i == 36 ? QStringLiteral("pale blue")
                                                 : i < 0  ? QStringLiteral("-")
                                                          : QStringLiteral("#%1").arg(i);
    };
    const auto edge = [](TAuditEdge e) {
        return e == TAuditEdge::Thin ? 't' : e == TAuditEdge::Medium ? 'm' : e == TAuditEdge::None ? 'n' : 'd';
    };
    QStringList out;
    for (const auto& [at, cell] : sheet.sortedCells()) {
        const TAuditStyle& s = cell->style;
        QString line = QStringLiteral("R%1 C%2 \"%3\" %4 / %5%6%7%8 / %9")
                           .arg(at.first)
                           .arg(at.second)
                           .arg(cell->text, colour(s.fill))
                           .arg(edge(s.left))
                           .arg(edge(s.top))
                           .arg(edge(s.right))
                           .arg(edge(s.bottom))
                           .arg(s.align == TAuditAlign::Left     ? QStringLiteral("left")
                                : s.align == TAuditAlign::Center ? QStringLiteral("centre")
                                                                 : QStringLiteral("general"));
        if (s.wholeNumber)
            line += QStringLiteral(" 0");
        if (s.fontSize)
            line += QStringLiteral(" size %1").arg(s.fontSize);
        if (s.bold)
            line += QStringLiteral(" bold");
        if (s.underline)
            line += QStringLiteral(" underline");
        if (s.fontColor >= 0)
            line += QStringLiteral(" colour %1").arg(s.fontColor);
        out.append(line);
    }
    return out.join(QLatin1Char('\n')) + QLatin1Char('\n');
}

} // namespace zx
