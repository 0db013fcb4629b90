#pragma once

#include <QList>
#include <QString>
#include <QStringList>
#include <QVariant>

#include <functional>
#include <vector>

class QAbstractItemModel;
class QModelIndex;

namespace zx {

class GridLayoutModel;

struct TExportBand {
    QString caption;
    int columnCount = 0;
};

// One line of an export: a record, a tree node or a group row.
struct TExportRow {
    // The node's depth in a tree; 0 for a flat grid.
    int level = 0;
    // A group row carries its own text alone.
    bool isGroup = false;
    QStringList values;
    // The stored values (number, text or null) where the model gives them,
    // so that spreadsheets get numbers as numbers.
    QVariantList typed;
};

// What an export writes: the exportable columns of a grid with their bands
// and captions, and a walk over all rows of its model (not just the rows on
// screen). Exportable columns are visible, bound to a field the model shows,
// and show text rather than pictures; they come band by band, each band's
// columns in their order on screen.
class TExportTable {
public:
    // Every column of the model, with the captions of its header.
    explicit TExportTable(const QAbstractItemModel* model);
    TExportTable(const QAbstractItemModel* model, const GridLayoutModel& layout);

    const QAbstractItemModel* model() const { return m_model; }

    bool showBands = false;
    // The bands that hold exportable columns.
    std::vector<TExportBand> bands;
    QStringList captions;
    std::vector<int> modelColumns;
    // Per exported column: its field holds numbers, so spreadsheets get them
    // as numbers (dates and texts stay as they are shown).
    std::vector<bool> numeric;
    // The footer's texts per exported column; empty when none is shown.
    QStringList footer;
    // Which nodes of a tree or grouped grid have their children walked; null
    // walks every node.
    std::function<bool(const QModelIndex&)> isExpanded;

    // The footer from the handler that draws each column's footer text; a
    // failing handler leaves its cell empty rather than losing the export.
    void setFooter(const std::function<QString(int column)>& footerText);

    // Rows in display order, children after their parent.
    void forEachRow(const std::function<void(const TExportRow&)>& visit) const;

private:
    void addColumn(const QString& caption, int modelColumn);

    const QAbstractItemModel* m_model;
};

class DataSetModel;
// The dataset model under a chain of proxies; null when there is none.
const DataSetModel* SourceDataSetModel(const QAbstractItemModel* model);
// The model column that shows a dataset field, looking through proxies that
// keep their source's columns; -1 when the field is not shown.
int ModelColumnOfField(const QAbstractItemModel* model, const QString& fieldName);

// ---- Writers.

struct TTabTextOptions {
    // Three blanks per level before a node's first value (tree lists).
    bool indentLevels = false;
    // Non-breaking spaces (grouping blanks of formatted numbers) removed.
    bool removeNbsp = true;
};

// Tab-separated text: a band line when bands are shown, the caption line, an
// empty line, then one line per row; CR LF after every line. Line breaks in
// captions and values become blanks.
QString ExportTabText(const TExportTable& table, const TTabTextOptions& options = {});
// An HTML page with one table; texts are escaped.
QString ExportHtml(const TExportTable& table, const QString& title = QString());
// An XML spreadsheet workbook with one sheet.
QString ExportSpreadsheetXml(const TExportTable& table, const QString& sheetName = QString());

struct TXlsxOptions {
    // Three blanks per level before a node's first value (tree lists).
    bool indentLevels = false;
    QString sheetName;
};
// A sheet name a workbook accepts, made from a title ("Лист1" for none).
QString XlsxSheetName(const QString& title);
// An .xlsx workbook with one sheet: band row, caption row and footer in
// silver grey, data cells in white, thin borders. Raises zx::Error when the
// file cannot be written.
void ExportXlsx(const TExportTable& table, const QString& fileName, const TXlsxOptions& options = {});

// The text the helpers write for a value: line breaks become blanks and
// non-breaking spaces are removed when asked.
QString ExportCellText(QString text, bool removeLineBreaks, bool removeNbsp);

} // namespace zx
