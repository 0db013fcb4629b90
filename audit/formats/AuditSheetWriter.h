#pragma once

#include "audit/formats/AuditSheet.h"

#include <QDateTime>
#include <QString>

namespace zx {

// The fields of an audit record the renderers show beside the audit itself.
struct TAuditRecordTexts {
    QString vmModel;
    QString auditReason;
    QString location;
    QString point;
    QString serialNumber;
    QString prgName;
    QDateTime auditDt;
};

// Writes cells in the notation the audit sheets are described in: edges as
// four letters left, top, right, bottom (d default, t thin, m medium, n none).
class TAuditSheetWriter {
public:
    static constexpr int kWhite = 1;
    static constexpr int kPaleBlue = 36;
    static constexpr int kBlue = 4;
    static constexpr int kTitleBlue = 22;

    explicit TAuditSheetWriter(TAuditSheet& sheet) : m_sheet(sheet) {}

    TAuditCell& put(int col, int row, const QString& text, const char* edges, int fill,
                    TAuditAlign align = TAuditAlign::General);
    // White / dddd / general, bold, size 12, font colour 22.
    TAuditCell& caption(int row, const QString& text);
    // The text alone, with a font and nothing else set.
    TAuditCell& title(int col, int row, const QString& text, int size, bool underline, int fontColor);

    // A width the sheets are laid out in pixels, kept in the sheet's unit of
    // characters (a character of the default font is seven pixels wide).
    void columnPixels(int col, int pixels) { m_sheet.setColumnWidth(col, pixels / 7.0); }

    TAuditSheet& sheet() { return m_sheet; }

private:
    TAuditSheet& m_sheet;
};

TAuditEdge AuditEdgeOf(char letter);

} // namespace zx
