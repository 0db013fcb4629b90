/*
 * Renders a grid's model as tab-separated text, HTML, XML spreadsheet markup or an .xlsx file. A
 * TExportTable first fixes the columns, captions and bands, either from the model alone or from a
 * layout, and setFooter may then add a footer. The exporters write bands, captions and rows in
 * that order, then the footer, which the tab text leaves out. Rows are not stored: forEachRow
 * walks the model during the export and passes them one by one to the exporter's visitor.
 */
#include "framework/grid/GridExport.h"

#include "core/text/Error.h"
#include "core/text/ZipWriterBinding.h"
#include "core/data/Field.h"
#include "framework/grid/DataSetModel.h"
#include "framework/grid/GridLayoutModel.h"
#include "framework/grid/GroupingProxyModel.h"

#include <QAbstractProxyModel>
#include <QXmlStreamWriter>

#include <xlsxwriter.h>

namespace zx {

namespace {

const QString kIndent = QStringLiteral("   ");
const QChar kNbsp(0x00A0);

// Goes by the type held in the variant, not by its content: the string "12" is no number here and
// ends up as text in a spreadsheet.
bool isNumber(const QVariant& v)
{
    switch (v.typeId()) {
    case QMetaType::Int:
    case QMetaType::LongLong:
    case QMetaType::UInt:
    case QMetaType::ULongLong:
    case QMetaType::Double:
        return true;
    default:
        return false;
    }
}

QString noLineBreaks(const QString& text)
{
    return ExportCellText(text, true, false);
}

} // namespace

QString ExportCellText(QString text, bool removeLineBreaks, bool removeNbsp)
{
    if (removeLineBreaks) {
        // The pair goes first so that one line end gives one space; replacing the single
        // characters first would give two.
        text.replace(QLatin1String("\r\n"), QLatin1String(" "));
        // A lone CR or LF would break the line as well.
        text.replace(QLatin1Char('\r'), QLatin1Char(' '));
        text.replace(QLatin1Char('\n'), QLatin1Char(' '));
    }
    if (removeNbsp)
        text.remove(kNbsp);
    return text;
}

// Follows a chain of proxies down to the dataset model. It gives up with null at a proxy that has
// no source or a different column count, because a column number could not be carried across it.
// The depth limit ends the loop should the chain be circular.
const DataSetModel* SourceDataSetModel(const QAbstractItemModel* model)
{
    // Proxies of the grid kit keep their source's columns.
    for (int depth = 0; model && depth < 16; ++depth) {
        if (const auto* ds = qobject_cast<const DataSetModel*>(model))
            return ds;
        const auto* proxy = qobject_cast<const QAbstractProxyModel*>(model);
        if (!proxy || !proxy->sourceModel() || proxy->sourceModel()->columnCount() != proxy->columnCount())
            return nullptr;
        model = proxy->sourceModel();
    }
    return nullptr;
}

// Gives -1 for an empty name or a model with no dataset model behind it. Otherwise the dataset
// model's column number is used for the given model as well, as columns are taken to keep their
// places along the chain.
int ModelColumnOfField(const QAbstractItemModel* model, const QString& fieldName)
{
    const DataSetModel* ds = SourceDataSetModel(model);
    return ds && !fieldName.isEmpty() ? ds->columnOf(fieldName) : -1;
}

// ---- The table --------------------------------------------------------------

TExportTable::TExportTable(const QAbstractItemModel* model) : m_model(model)
{
    // Without a layout the columns come in model order, and no bands are made.
    for (int c = 0; c < model->columnCount(); ++c)
        addColumn(model->headerData(c, Qt::Horizontal, Qt::DisplayRole).toString(), c);
}

// Extends captions, modelColumns and numeric together, so that one position means the same column
// in all three. Without a dataset model behind the table numeric is false, and forEachRow then
// passes even integers on as text.
void TExportTable::addColumn(const QString& caption, int modelColumn)
{
    captions << caption;
    modelColumns.push_back(modelColumn);
    const DataSetModel* ds = SourceDataSetModel(m_model);
    const TField* field = ds ? ds->fieldAt(modelColumn) : nullptr;
    numeric.push_back(field && field->isNumeric());
}

// Asks for one text per exported column, so the columns must be in place before this is called.
// The callback gets the position in the table, not the model column. One that throws leaves its
// own cell empty and the rest are still asked. The exporters go by whether the list is empty, so a
// footer of blank texts is still written as a row.
void TExportTable::setFooter(const std::function<QString(int column)>& footerText)
{
    footer.clear();
    for (int c = 0; c < captions.size(); ++c) {
        QString text;
        try {
            text = footerText(c);
        } catch (...) {
            text.clear();
        }
        footer << text;
    }
}

// Takes the columns band by band and, within a band, layout row by layout row, so a band stacked
// in several rows is flattened into one run: rows of 2 and 3 exportable columns give a band with a
// columnCount of 5. Hidden columns, picture editors and columns whose field the model lacks are
// passed over.
TExportTable::TExportTable(const QAbstractItemModel* model, const GridLayoutModel& layout) : m_model(model)
{
    showBands = layout.showBands;
    for (int b = 0; b < layout.bandCount(); ++b) {
        if (!layout.band(b).visible)
            continue;
        TExportBand band{layout.band(b).caption, 0};
        for (int r = 0; r < layout.rowCount(b); ++r) {
            for (int c : layout.rowColumns(b, r)) {
                const GridLayoutModel::Column& col = layout.column(c);
                if (!col.visible || IsPictureEditorKind(col.editor.kind))
                    continue;
                const int mc = ModelColumnOfField(model, col.fieldName);
                if (mc < 0)
                    continue;
                addColumn(col.caption.isEmpty() ? model->headerData(mc, Qt::Horizontal).toString() : col.caption, mc);
                ++band.columnCount;
            }
        }
        // Dropping empty bands keeps each columnCount at 1 or more, which the XML export needs
        // when it passes columnCount - 1 as the number of cells to merge. The counts of the bands
        // still add up to the number of captions.
        if (band.columnCount > 0)
            bands.push_back(band);
    }
}

// Walks the tree depth first: a row is visited before its children, and its next sibling comes
// after the whole subtree. When isExpanded is set, rows below a closed one are left out; when it
// is not set, the whole tree is walked.
void TExportTable::forEachRow(const std::function<void(const TExportRow&)>& visit) const
{
    // Iterative, so that a deep tree (a long chain of parents) cannot run
    // the stack out.
    struct Level {
        QModelIndex parent;
        int next = 0;
        int rows = 0;
    };
    std::vector<Level> stack;
    stack.push_back({QModelIndex(), 0, m_model->rowCount()});
    // The same row object is refilled for each visit, so a visitor that wants to keep it must copy
    // it.
    TExportRow row;
    while (!stack.empty()) {
        Level& top = stack.back();
        if (top.next >= top.rows) {
            stack.pop_back();
            continue;
        }
        const int r = top.next++;
        // Copied out because the push_back below may reallocate the stack and leave top dangling;
        // top is not used past this line.
        const QModelIndex parent = top.parent;
        const QModelIndex first = m_model->index(r, 0, parent);
        // The root's entry is the first on the stack, so top-level rows get level 0 and their
        // children level 1.
        row.level = int(stack.size()) - 1;
        row.values.clear();
        row.typed.clear();
        row.isGroup = m_model->data(first, GroupingProxyModel::IsGroupRole).toBool();
        // A group row carries a single value, its caption, whatever the number of columns, so a
        // visitor must not index its values by column without a check.
        if (row.isGroup) {
            const QString text = m_model->data(first, Qt::DisplayRole).toString();
            row.values << text;
            row.typed << text;
        } else {
            for (size_t i = 0; i < modelColumns.size(); ++i) {
                const QModelIndex cell = m_model->index(r, modelColumns[i], parent);
                QVariant shown = m_model->data(cell, Qt::DisplayRole);
                const QVariant value = m_model->data(cell, DataSetModel::ValueRole);
                // Check boxes show no text: their stored value stands in.
                if (!shown.isValid())
                    shown = value.isValid() ? value.toString() : QString();
                row.values << shown.toString();
                // typed keeps the raw value only if both the field and the variant are numeric,
                // and otherwise repeats the shown text. A numeric field holding 1250 and displayed
                // as "1 250,00" gives that string in values and the number 1250 in typed.
                row.typed << (numeric[i] && isNumber(value) ? value : QVariant(shown.toString()));
            }
        }
        visit(row);
        // Children are looked for under the first column, where Qt's tree models hang them by
        // convention. Rows that are not groups may have children too.
        if (m_model->hasChildren(first) && (!isExpanded || isExpanded(first)))
            stack.push_back({first, 0, m_model->rowCount(first)});
    }
}

// ---- Tab-separated text -----------------------------------------------------

QString ExportTabText(const TExportTable& table, const TTabTextOptions& options)
{
    const QString eol = QStringLiteral("\r\n");
    QString out;
    if (table.showBands) {
        QString line;
        // A caption is followed by as many tabs as its band has columns, which puts the next
        // caption over its own first column. Band A of two columns and band B of one give A, two
        // tabs, B and one tab, and that last tab is cut off.
        for (const TExportBand& band : table.bands)
            line += noLineBreaks(band.caption) + QString(band.columnCount, QLatin1Char('\t'));
        line.chop(1);
        out += line + eol;
    }
    QString captions;
    for (const QString& caption : table.captions)
        captions += noLineBreaks(caption) + QLatin1Char('\t');
    captions.chop(1);
    out += captions + eol + eol;

    table.forEachRow([&](const TExportRow& row) {
        QString line;
        // The indent is part of the first value, not a column of its own: a row at level 2 starts
        // with six spaces.
        if (options.indentLevels)
            line = kIndent.repeated(row.level);
        for (int i = 0; i < row.values.size(); ++i) {
            if (i > 0)
                line += QLatin1Char('\t');
            line += ExportCellText(row.values[i], true, options.removeNbsp);
        }
        out += line + eol;
    });
    return out;
}

// ---- HTML -------------------------------------------------------------------

namespace {

QString htmlText(const QString& text)
{
    // Escaping comes before the line breaks are turned into br tags; the other way round the tags
    // would be escaped too and show as text. A lone CR is dropped without making a break.
    QString out = ExportCellText(text, false, false).toHtmlEscaped();
    out.replace(QLatin1String("\r\n"), QLatin1String("<br>"));
    out.replace(QLatin1Char('\n'), QLatin1String("<br>"));
    out.remove(QLatin1Char('\r'));
    return out;
}

} // namespace

QString ExportHtml(const TExportTable& table, const QString& title)
{
    QString out;
    out += QStringLiteral("<!DOCTYPE html>\n<html>\n<head>\n<meta charset=\"utf-8\">\n<title>%1</title>\n")
               .arg(title.toHtmlEscaped());
    out += QStringLiteral("<style>table{border-collapse:collapse}td,th{border:1px solid #808080;padding:2px 4px}"
                          "th{background:#c0c0c0}</style>\n</head>\n<body>\n<table>\n");
    const int columns = int(table.captions.size());
    if (table.showBands) {
        out += QStringLiteral("<tr>");
        // The caption is filled in last, so a "%2" inside it is not taken for a placeholder.
        for (const TExportBand& band : table.bands)
            out += QStringLiteral("<th colspan=\"%1\">%2</th>").arg(band.columnCount).arg(htmlText(band.caption));
        out += QStringLiteral("</tr>\n");
    }
    out += QStringLiteral("<tr>");
    for (const QString& caption : table.captions)
        out += QStringLiteral("<th>%1</th>").arg(htmlText(caption));
    out += QStringLiteral("</tr>\n");

    table.forEachRow([&](const TExportRow& row) {
        out += QStringLiteral("<tr>");
        if (row.isGroup) {
            // The one value of a group row spans the full width; here too the text goes in after
            // the number.
            out += QStringLiteral("<td colspan=\"%1\"><b>%2</b></td>").arg(columns).arg(htmlText(row.values.value(0)));
        } else {
            for (int i = 0; i < row.values.size(); ++i) {
                QString text = htmlText(row.values[i]);
                // Added after htmlText has run, which would otherwise escape the entities and show
                // them as text.
                if (i == 0 && row.level > 0)
                    text = QStringLiteral("&nbsp;&nbsp;&nbsp;").repeated(row.level) + text;
                // Alignment follows the typed value, while the text written is the one the grid
                // displays.
                out += isNumber(row.typed.value(i)) ? QStringLiteral("<td align=\"right\">") : QStringLiteral("<td>");
                out += text + QStringLiteral("</td>");
            }
        }
        out += QStringLiteral("</tr>\n");
    });
    if (!table.footer.isEmpty()) {
        out += QStringLiteral("<tr>");
        for (const QString& text : table.footer)
            out += QStringLiteral("<th>%1</th>").arg(htmlText(text));
        out += QStringLiteral("</tr>\n");
    }
    out += QStringLiteral("</table>\n</body>\n</html>\n");
    return out;
}

// ---- XML spreadsheet --------------------------------------------------------

namespace {

void writeBorders(QXmlStreamWriter& w)
{
    w.writeStartElement(QStringLiteral("Borders"));
    for (const char* side : {"Left", "Top", "Right", "Bottom"}) {
        w.writeEmptyElement(QStringLiteral("Border"));
        w.writeAttribute(QStringLiteral("ss:Position"), QString::fromLatin1(side));
        w.writeAttribute(QStringLiteral("ss:LineStyle"), QStringLiteral("Continuous"));
        w.writeAttribute(QStringLiteral("ss:Weight"), QStringLiteral("1"));
    }
    w.writeEndElement();
}

// Writes one named style. Cells refer to it by the same id through writeCell, so the ids given
// here and there must agree.
void writeStyle(QXmlStreamWriter& w, const QString& id, bool bold, const QString& fill)
{
    w.writeStartElement(QStringLiteral("Style"));
    w.writeAttribute(QStringLiteral("ss:ID"), id);
    writeBorders(w);
    if (bold) {
        w.writeEmptyElement(QStringLiteral("Font"));
        w.writeAttribute(QStringLiteral("ss:Bold"), QStringLiteral("1"));
    }
    w.writeEmptyElement(QStringLiteral("Interior"));
    w.writeAttribute(QStringLiteral("ss:Color"), fill);
    w.writeAttribute(QStringLiteral("ss:Pattern"), QStringLiteral("Solid"));
    w.writeEndElement();
}

void writeCell(QXmlStreamWriter& w, const QString& style, const QVariant& value, int mergeAcross = 0)
{
    w.writeStartElement(QStringLiteral("Cell"));
    w.writeAttribute(QStringLiteral("ss:StyleID"), style);
    // MergeAcross counts the cells added to the first: a band of three columns passes 2, and a
    // band of one passes 0 and gets no attribute.
    if (mergeAcross > 0)
        w.writeAttribute(QStringLiteral("ss:MergeAcross"), QString::number(mergeAcross));
    const bool number = isNumber(value);
    // Seventeen significant digits let a double be read back unchanged, and QString::number writes
    // a decimal point in any locale. Integers go through double as well, which is exact up to 2 to
    // the power of 53.
    const QString text = number ? QString::number(value.toDouble(), 'g', 17) : value.toString();
    // An empty value leaves out the Data element but not the cell, so the borders are still drawn
    // and the cells after it stay in their columns.
    if (!text.isEmpty()) {
        w.writeStartElement(QStringLiteral("Data"));
        w.writeAttribute(QStringLiteral("ss:Type"), number ? QStringLiteral("Number") : QStringLiteral("String"));
        w.writeCharacters(text);
        w.writeEndElement();
    }
    w.writeEndElement();
}

} // namespace

QString ExportSpreadsheetXml(const TExportTable& table, const QString& sheetName)
{
    // Written as UTF-8 by the savers, which a text stream cannot declare.
    QString out = QStringLiteral("<?xml version=\"1.0\" encoding=\"UTF-8\"?>");
    // The string already holds the XML declaration and the writer appends to it, so
    // writeStartDocument is not called; it would add a second declaration.
    QXmlStreamWriter w(&out);
    w.setAutoFormatting(true);
    w.setAutoFormattingIndent(1);
    w.writeProcessingInstruction(QStringLiteral("mso-application"), QStringLiteral("progid=\"Excel.Sheet\""));
    w.writeStartElement(QStringLiteral("Workbook"));
    w.writeDefaultNamespace(QStringLiteral("urn:schemas-microsoft-com:office:spreadsheet"));
    w.writeAttribute(QStringLiteral("xmlns:ss"), QStringLiteral("urn:schemas-microsoft-com:office:spreadsheet"));
    w.writeStartElement(QStringLiteral("Styles"));
    writeStyle(w, QStringLiteral("band"), true, QStringLiteral("#C0C0C0"));
    writeStyle(w, QStringLiteral("caption"), false, QStringLiteral("#C0C0C0"));
    writeStyle(w, QStringLiteral("data"), false, QStringLiteral("#FFFFFF"));
    writeStyle(w, QStringLiteral("group"), true, QStringLiteral("#FFFFFF"));
    w.writeEndElement();

    w.writeStartElement(QStringLiteral("Worksheet"));
    w.writeAttribute(QStringLiteral("ss:Name"), XlsxSheetName(sheetName));
    w.writeStartElement(QStringLiteral("Table"));
    const int columns = int(table.captions.size());
    if (table.showBands) {
        w.writeStartElement(QStringLiteral("Row"));
        for (const TExportBand& band : table.bands)
            writeCell(w, QStringLiteral("band"), band.caption, band.columnCount - 1);
        w.writeEndElement();
    }
    w.writeStartElement(QStringLiteral("Row"));
    for (const QString& caption : table.captions)
        writeCell(w, QStringLiteral("caption"), caption);
    w.writeEndElement();
    table.forEachRow([&](const TExportRow& row) {
        w.writeStartElement(QStringLiteral("Row"));
        if (row.isGroup) {
            writeCell(w, QStringLiteral("group"), row.values.value(0), columns - 1);
        } else {
            for (int i = 0; i < row.values.size(); ++i) {
                QVariant value = row.typed.value(i);
                if (!isNumber(value))
                    value = ExportCellText(value.toString(), false, true);
                // The leading spaces turn an indented first cell into text even if it held a
                // number: 1250 at level 2 becomes a string of six spaces and "1250". At level 0 it
                // stays a number.
                if (i == 0 && row.level > 0)
                    value = kIndent.repeated(row.level) + value.toString();
                writeCell(w, QStringLiteral("data"), value);
            }
        }
        w.writeEndElement();
    });
    if (!table.footer.isEmpty()) {
        w.writeStartElement(QStringLiteral("Row"));
        for (const QString& text : table.footer)
            writeCell(w, QStringLiteral("caption"), text);
        w.writeEndElement();
    }
    w.writeEndElement(); // Table
    w.writeEndElement(); // Worksheet
    w.writeEndElement(); // Workbook
    w.writeEndDocument();
    return out;
}

// ---- .xlsx ------------------------------------------------------------------

namespace {

constexpr lxw_color_t kSilver = 0xC0C0C0;
constexpr lxw_color_t kWhite = 0xFFFFFF;

// Bit flags for the sides of a cell, combined with |; All is 1 + 2 + 4 + 8.
enum Borders { Left = 1, Top = 2, Right = 4, Bottom = 8, All = 15 };

lxw_format* makeFormat(lxw_workbook* wb, lxw_color_t fill, int borders, bool bold = false)
{
    // The format belongs to the workbook and is freed with it, so callers do not release it.
    lxw_format* f = workbook_add_format(wb);
    format_set_pattern(f, LXW_PATTERN_SOLID);
    format_set_bg_color(f, fill);
    if (borders & Left)
        format_set_left(f, LXW_BORDER_THIN);
    if (borders & Top)
        format_set_top(f, LXW_BORDER_THIN);
    if (borders & Right)
        format_set_right(f, LXW_BORDER_THIN);
    if (borders & Bottom)
        format_set_bottom(f, LXW_BORDER_THIN);
    if (bold)
        format_set_bold(f);
    return f;
}

} // namespace

// Makes a title acceptable as a sheet name for both spreadsheet exports. Characters that Excel
// refuses become underscores, so "a/b" gives "a_b", and a title with nothing left gets a default
// name.
QString XlsxSheetName(const QString& title)
{
    QString name = title.trimmed();
    for (QChar& ch : name)
        if (QStringView(u"[]:*?/\\").contains(ch))
            ch = QLatin1Char('_');
    // A workbook refuses longer names and names in quotes at either end.
    name = name.left(31);
    // Done after the cut, because cutting at 31 characters can leave a quote at the end that stood
    // in the middle before. Each pass takes off one quote, so a name made of quotes alone ends up
    // empty.
    while (name.startsWith(QLatin1Char('\'')) || name.endsWith(QLatin1Char('\'')))
        name = name.startsWith(QLatin1Char('\'')) ? name.mid(1) : name.chopped(1);
    return name.isEmpty() ? QStringLiteral("Лист1") : name;
}

void ExportXlsx(const TExportTable& table, const QString& fileName, const TXlsxOptions& options)
{
    // Rows go to disk as they are written, so a large grid does not have to
    // fit in memory twice; strings are then written inline.
    lxw_workbook_options wbOptions{};
    // In this mode a row is flushed once a later one is begun, so the code below must write rows
    // strictly from top to bottom and cannot return to an earlier one.
    wbOptions.constant_memory = LXW_TRUE;
    const QByteArray path = fileName.toUtf8();
    BindSystemZipWriter();
    lxw_workbook* wb = workbook_new_opt(path.constData(), &wbOptions);
    if (!wb)
        throw Error(QStringLiteral("Не удалось создать файл \"%1\".").arg(fileName));
    const QByteArray sheet = XlsxSheetName(options.sheetName).toUtf8();
    lxw_worksheet* ws = workbook_add_worksheet(wb, sheet.constData());
    if (!ws) {
        // Closing also frees the workbook, so it is needed on this path before the throw.
        workbook_close(wb);
        throw Error(QStringLiteral("Не удалось создать лист \"%1\".").arg(QString::fromUtf8(sheet)));
    }

    lxw_format* bandFirst = makeFormat(wb, kSilver, Left | Top | Bottom, true);
    lxw_format* bandNext = makeFormat(wb, kSilver, Top | Bottom);
    lxw_format* bandClose = makeFormat(wb, kWhite, Left);
    lxw_format* caption = makeFormat(wb, kSilver, All);
    lxw_format* data = makeFormat(wb, kWhite, All);
    lxw_format* footer = caption;

    const auto writeText = [&](lxw_row_t r, lxw_col_t c, const QString& text, lxw_format* f) {
        // A formatted blank keeps the border and fill of a cell that has no text.
        if (text.isEmpty()) {
            worksheet_write_blank(ws, r, c, f);
        } else {
            const QByteArray utf8 = text.toUtf8();
            worksheet_write_string(ws, r, c, utf8.constData(), f);
        }
    };

    lxw_row_t row = 0;
    if (table.showBands) {
        lxw_col_t col = 0;
        for (const TExportBand& band : table.bands) {
            // Band cells are not merged here as they are in the XML export. A band of three
            // columns gets its caption in the first cell and two blanks after it, whose format has
            // no side borders, so the three look like one.
            writeText(row, col++, band.caption, bandFirst);
            for (int i = 1; i < band.columnCount; ++i)
                worksheet_write_blank(ws, row, col++, bandNext);
        }
        // The band formats have no right border, so the cell after the last band draws the closing
        // line as its own left border.
        worksheet_write_blank(ws, row, col, bandClose);
        ++row;
    }
    for (int c = 0; c < table.captions.size(); ++c)
        writeText(row, lxw_col_t(c), table.captions[c], caption);
    ++row;

    const int columns = int(table.captions.size());
    table.forEachRow([&](const TExportRow& r) {
        for (int c = 0; c < columns; ++c) {
            // A group row fills its first cell and leaves the others blank, so that the borders
            // still run across the whole table.
            const QVariant value = r.isGroup ? (c == 0 ? r.typed.value(0) : QVariant()) : r.typed.value(c);
            const bool indent = options.indentLevels && c == 0 && r.level > 0;
            // An indented number has to be written as text to carry its spaces; with indentLevels
            // off, numbers in the first column stay numbers at any level.
            if (isNumber(value) && !indent) {
                worksheet_write_number(ws, row, lxw_col_t(c), value.toDouble(), data);
            } else {
                QString text = ExportCellText(value.toString(), false, true);
                if (indent)
                    text = kIndent.repeated(r.level) + text;
                writeText(row, lxw_col_t(c), text, data);
            }
        }
        ++row;
    });
    if (!table.footer.isEmpty()) {
        for (int c = 0; c < table.footer.size(); ++c)
            writeText(row, lxw_col_t(c), ExportCellText(table.footer[c], false, true), footer);
    }

    // The file is put together here, and the workbook is freed whether or not that succeeds, so
    // neither wb nor its sheet and formats may be used after this call.
    const lxw_error error = workbook_close(wb);
    if (error != LXW_NO_ERROR)
        throw Error(QStringLiteral("Не удалось записать файл \"%1\" (%2).")
                        .arg(fileName, QString::fromUtf8(lxw_strerror(error))));
}

} // namespace zx
