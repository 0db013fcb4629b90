#pragma once

#include <QString>
#include <QStringList>

class QWidget;

namespace zx {

class TExportTable;

enum class TExportFormat { Xlsx, SpreadsheetXml, Html };

// The one set of choices of every dialog that saves a grid as a spreadsheet
// or a page: .xlsx, .xml, .htm and .html, in that order.
QStringList ExportFileFilters();

// The name a typed name is saved under. A workbook asked for as ".xls" is
// written as ".xlsx", since that is the workbook format we write; a name
// without one of the offered extensions gets the selected filter's (.xlsx
// when none is selected). Extensions compare without regard to case.
QString FixExportFileName(const QString& fileName, const QString& selectedFilter = QString());

// By the file's extension; anything unknown is a workbook.
TExportFormat ExportFormatOfFile(const QString& fileName);

// Asks for the name in a save dialog with the filters above; empty when the
// user cancels. The name comes back fixed.
QString AskExportFileName(QWidget* parent, const QString& caption, const QString& fileName = QString());

// Writes the table in the format the file's extension names. Raises zx::Error
// when the file cannot be written.
void SaveExportTable(const TExportTable& table, const QString& fileName, const QString& title = QString());

} // namespace zx
