/*
 * Turns an audit sheet into forms other programs read: tab-separated text and an HTML table for a
 * block of cells, and an xlsx workbook for the whole sheet. AuditCopyRange resolves a selection to
 * the range that the text and HTML writers then walk row by row, both corners included. The
 * workbook writer takes no range and goes through the stored cells in sorted order. HTML and
 * workbook share one test for numeric text, so they agree on which cells are numbers.
 */
#include "audit/formats/AuditSheetExport.h"

#include "audit/formats/AuditSheet.h"
#include "core/text/Error.h"
#include "core/text/ZipWriterBinding.h"

#include <QFileInfo>
#include <QHash>
#include <QStringList>

#include <xlsxwriter.h>

namespace zx {

TAuditSheetRange AuditCopyRange(const TAuditSheet& sheet, const TAuditSheetRange& selection)
{
    if (!selection.isSingleCell())
        return selection;
    // An empty sheet has no used columns or rows, so the clamp turns -1 into 0 and the result is
    // the single cell 0,0 instead of a reversed range. With 3 used columns and 10 used rows it is
    // 0,0 to 2,9.
    return {0, 0, qMax(0, sheet.usedColumns() - 1), qMax(0, sheet.usedRows() - 1)};
}

QString AuditSheetRangeToText(const TAuditSheet& sheet, const TAuditSheetRange& range)
{
    QString out;
    for (int r = range.top; r <= range.bottom; ++r) {
        // Separators go in front of every row and column but the first, so the text ends without a
        // stray TAB or line break.
        if (r > range.top)
            out.append(QLatin1String("\r\n"));
        for (int c = range.left; c <= range.right; ++c) {
            if (c > range.left)
                out.append(QLatin1Char('\t'));
            out.append(sheet.text(c, r));
        }
    }
    return out;
}

namespace {

QString auditExportRgb(int index)
{
    // Padding to six hex digits keeps leading zeros: 0x0000FF becomes #0000FF, not #FF.
    return QStringLiteral("#%1").arg(AuditPaletteRgb(index), 6, 16, QLatin1Char('0')).toUpper();
}

QString auditExportHtmlEdge(const char* side, TAuditEdge edge)
{
    // None states outright that the side has no border, while Default adds nothing to the style.
    switch (edge) {
    case TAuditEdge::Thin: return QStringLiteral("border-%1:1px solid #000000;").arg(QLatin1String(side));
    case TAuditEdge::Medium: return QStringLiteral("border-%1:2px solid #000000;").arg(QLatin1String(side));
    case TAuditEdge::None: return QStringLiteral("border-%1:none;").arg(QLatin1String(side));
    case TAuditEdge::Default: break;
    }
    return QString();
}

uint8_t auditExportXlsxEdge(TAuditEdge edge)
{
    // Default and None come out alike here: both mean no border in the workbook.
    switch (edge) {
    case TAuditEdge::Thin: return LXW_BORDER_THIN;
    case TAuditEdge::Medium: return LXW_BORDER_MEDIUM;
    default: return LXW_BORDER_NONE;
    }
}

} // namespace

QString AuditSheetRangeToHtml(const TAuditSheet& sheet, const TAuditSheetRange& range)
{
    QString out = QStringLiteral("<html><body><table style=\"border-collapse:collapse\">");
    for (int r = range.top; r <= range.bottom; ++r) {
        out.append(QLatin1String("<tr>"));
        for (int c = range.left; c <= range.right; ++c) {
            const TAuditCell* cell = sheet.cell(c, r);
            // An absent cell still needs its empty td, or the cells to its right would move one
            // column to the left.
            if (!cell) {
                out.append(QLatin1String("<td nowrap></td>"));
                continue;
            }
            // A sheet keeps its rows one line high however wide it gets; so
            // does its copy in a message.
            const TAuditStyle& s = cell->style;
            QString style;
            if (s.fill >= 0)
                style += QStringLiteral("background:%1;").arg(auditExportRgb(s.fill));
            style += auditExportHtmlEdge("left", s.left) + auditExportHtmlEdge("top", s.top)
                     + auditExportHtmlEdge("right", s.right) + auditExportHtmlEdge("bottom", s.bottom);
            // General alignment depends on the content: numeric text goes to the right, as a
            // spreadsheet shows it, and other text gets no alignment of its own.
            if (s.align == TAuditAlign::Left)
                style += QLatin1String("text-align:left;");
            else if (s.align == TAuditAlign::Center)
                style += QLatin1String("text-align:center;");
            else if (AuditTextIsNumber(cell->text))
                style += QLatin1String("text-align:right;");
            if (s.fontSize > 0)
                style += QStringLiteral("font-size:%1pt;").arg(s.fontSize);
            if (s.bold)
                style += QLatin1String("font-weight:bold;");
            if (s.underline)
                style += QLatin1String("text-decoration:underline;");
            if (s.fontColor >= 0)
                style += QStringLiteral("color:%1;").arg(auditExportRgb(s.fontColor));
            out.append(QStringLiteral("<td nowrap style=\"white-space:nowrap;%1\">").arg(style));
            out.append(cell->text.toHtmlEscaped());
            out.append(QLatin1String("</td>"));
        }
        out.append(QLatin1String("</tr>"));
    }
    out.append(QLatin1String("</table></body></html>"));
    return out;
}

// A minus sign is allowed but not counted as a digit, so -123 has three. Up to fifteen digits a
// double holds the integer exactly, as 999999999999999 is below 2^53. A lone 0 passes; 007, -0,
// empty text, a lone minus, a plus sign, spaces and decimal points all fail and stay text.
bool AuditTextIsNumber(const QString& text)
{
    qsizetype i = text.startsWith(QLatin1Char('-')) ? 1 : 0;
    const qsizetype digits = text.size() - i;
    if (digits < 1 || digits > 15)
        return false;
    if (text[i] == QLatin1Char('0') && (digits > 1 || i == 1))
        return false;
    for (; i < text.size(); ++i)
        if (text[i] < QLatin1Char('0') || text[i] > QLatin1Char('9'))
            return false;
    return true;
}

QString AuditXlsxFileName(const QString& fileName)
{
    // The suffix is what follows the last dot, compared without regard to case: a.xls becomes
    // a.xlsx, a.XLSX stays as it is, and a.b becomes a.b.xlsx with its unknown suffix kept.
    const QString suffix = QFileInfo(fileName).suffix();
    if (suffix.compare(QLatin1String("xlsx"), Qt::CaseInsensitive) == 0)
        return fileName;
    if (suffix.compare(QLatin1String("xls"), Qt::CaseInsensitive) == 0)
        return fileName + QLatin1Char('x');
    return fileName + QLatin1String(".xlsx");
}

void SaveAuditSheetXlsx(const TAuditSheet& sheet, const QString& fileName)
{
    BindSystemZipWriter();
    // Cells go out in row order, so rows can be flushed as they are done.
    lxw_workbook_options options{};
    options.constant_memory = LXW_TRUE;
    const QByteArray path = fileName.toUtf8();
    lxw_workbook* wb = workbook_new_opt(path.constData(), &options);
    if (!wb)
        throw Error(QStringLiteral("Не удалось создать файл \"%1\".").arg(fileName));
    lxw_worksheet* ws = workbook_add_worksheet(wb, "Аудит");
    if (!ws) {
        // Closing is also what frees the workbook, so it has to come before the throw.
        workbook_close(wb);
        throw Error(QStringLiteral("Не удалось создать лист в файле \"%1\".").arg(fileName));
    }
    const QMap<int, double>& widths = sheet.columnWidths();
    for (auto it = widths.cbegin(); it != widths.cend(); ++it)
        worksheet_set_column(ws, lxw_col_t(it.key()), lxw_col_t(it.key()), it.value(), nullptr);

    QHash<TAuditStyle, lxw_format*> formats;
    const auto formatOf = [&](const TAuditStyle& s) {
        // The lookup inserts a null pointer for a new style, and f refers to that hash entry, so
        // assigning f below fills the cache. Nothing else may be inserted into formats while f is
        // in use, as a rehash would leave the reference dangling. The formats themselves belong to
        // the workbook.
        lxw_format*& f = formats[s];
        if (f)
            return f;
        f = workbook_add_format(wb);
        if (s.fill >= 0) {
            format_set_pattern(f, LXW_PATTERN_SOLID);
            format_set_bg_color(f, AuditPaletteRgb(s.fill));
        }
        format_set_left(f, auditExportXlsxEdge(s.left));
        format_set_top(f, auditExportXlsxEdge(s.top));
        format_set_right(f, auditExportXlsxEdge(s.right));
        format_set_bottom(f, auditExportXlsxEdge(s.bottom));
        if (s.align == TAuditAlign::Left)
            format_set_align(f, LXW_ALIGN_LEFT);
        else if (s.align == TAuditAlign::Center)
            format_set_align(f, LXW_ALIGN_CENTER);
        if (s.fontSize > 0)
            format_set_font_size(f, s.fontSize);
        if (s.bold)
            format_set_bold(f);
        if (s.underline)
            format_set_underline(f, LXW_UNDERLINE_SINGLE);
        if (s.fontColor >= 0)
            format_set_font_color(f, AuditPaletteRgb(s.fontColor));
        if (s.wholeNumber)
            format_set_num_format_index(f, 1);
        return f;
    };

    lxw_error error = LXW_NO_ERROR;
    for (const auto& [at, cell] : sheet.sortedCells()) {
        const auto [row, col] = at;
        lxw_format* f = formatOf(cell->style);
        // A cell without text is still written, as a blank, so that its fill and edges reach the
        // file.
        if (cell->text.isEmpty())
            error = worksheet_write_blank(ws, lxw_row_t(row), lxw_col_t(col), f);
        else if (AuditTextIsNumber(cell->text))
            error = worksheet_write_number(ws, lxw_row_t(row), lxw_col_t(col), cell->text.toDouble(), f);
        else // a workbook cell holds at most 32,767 characters
            error = worksheet_write_string(ws, lxw_row_t(row), lxw_col_t(col),
                                           cell->text.left(32767).toUtf8().constData(), f);
        if (error != LXW_NO_ERROR)
            break;
    }
    // Closing writes out the file and frees the workbook with its formats, so it runs even after a
    // failed cell. The first error wins: the result of closing counts only when no cell failed.
    const lxw_error closed = workbook_close(wb);
    if (error == LXW_NO_ERROR)
        error = closed;
    if (error != LXW_NO_ERROR)
        throw Error(QStringLiteral("Не удалось записать файл \"%1\" (%2).")
                        .arg(fileName, QString::fromUtf8(lxw_strerror(error))));
}

} // namespace zx
