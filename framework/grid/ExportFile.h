#pragma once

#include <QString>
#include <QStringList>

#include <optional>

class QWidget;

namespace zx {

class TExportTable;

enum class TExportFormat { Xlsx, SpreadsheetXml, Html };

// The one set of choices of every dialog that saves a grid as a spreadsheet
// or a page: an .xlsx workbook, an .htm/.html page, an .xml spreadsheet.
QStringList ExportFileFilters();

// The name a typed name is saved under. A workbook asked for as ".xls" is
// written as ".xlsx", the workbook format we write; a name without an
// extension gets the selected filter's (.xlsx when none is selected). Any
// other name stays as typed. Extensions compare without regard to case.
QString FixExportFileName(const QString& fileName, const QString& selectedFilter = QString());

// By the file's extension; none for an extension the exports do not write.
std::optional<TExportFormat> ExportFormatOfFile(const QString& fileName);

// Asks for the name in a save dialog ("Сохранить как", asking before
// overwriting) with the filters above; empty when the user cancels. The name
// comes back fixed.
QString AskExportFileName(QWidget* parent, const QString& fileName = QString());

// Writes all rows of the table in the format the extension of the fixed name
// names, and returns the name written. An extension no export writes shows
// "Неверно указано расширение." and writes nothing (empty result). Raises
// zx::Error when the file cannot be written.
QString SaveExportTable(const TExportTable& table, const QString& typedName, const QString& title = QString());

} // namespace zx
