#pragma once

#include <QString>

namespace zx {

class TAuditSheet;

// A block of cells, both corners included.
struct TAuditSheetRange {
    int left = 0;
    int top = 0;
    int right = 0;
    int bottom = 0;

    bool isSingleCell() const { return left == right && top == bottom; }
    bool operator==(const TAuditSheetRange&) const = default;
};

// What a copy takes: the selected block, or the whole used area when only one
// cell is selected (nothing to copy in one cell but the user's wish for all).
TAuditSheetRange AuditCopyRange(const TAuditSheet& sheet, const TAuditSheetRange& selection);

// The most rows a copy puts on the clipboard: a whole long report would take
// tens of seconds and hundreds of megabytes of text; it is saved to a file.
constexpr int kAuditMaxCopyRows = 65'536;

// The block as text: cells of a row separated by TAB, rows by CR LF.
QString AuditSheetRangeToText(const TAuditSheet& sheet, const TAuditSheetRange& range);
// The block as an HTML table with fills, fonts, edges and alignment, for
// pasting into a mail or a document.
QString AuditSheetRangeToHtml(const TAuditSheet& sheet, const TAuditSheetRange& range);

// True when a spreadsheet should take the text as a number: an integer of at
// most 15 digits without leading zeros. Codes such as "00123" and long card
// numbers stay texts so that nothing of them is lost.
bool AuditTextIsNumber(const QString& text);

// The name the sheet is saved under: ".xlsx", also in place of ".xls".
QString AuditXlsxFileName(const QString& fileName);

// Saves the whole sheet as an .xlsx workbook, one format per distinct style.
// Raises zx::Error when the file cannot be written.
void SaveAuditSheetXlsx(const TAuditSheet& sheet, const QString& fileName);

} // namespace zx
