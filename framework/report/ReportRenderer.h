#pragma once

#include "framework/report/Report.h"

#include <QImage>
#include <QString>

#include <functional>

class QPainter;
class QPrinter;
class QWidget;

namespace zx {

// Draws one laid-out page with its top-left corner at the painter's origin;
// dotsPerMm is the device's resolution.
void DrawReportPage(QPainter& painter, const TPreparedPage& page, double dotsPerMm);

// The page as a white picture of the given resolution.
QImage RenderReportPage(const TPreparedPage& page, double dpi);

// The resolution of the picture exports (JPEG, TIFF); the main window sets it
// at start. Values outside 1..2400 are not taken.
double ImageExportDpi();
void SetImageExportDpi(double dpi);

// Raises "Не удалось записать файл «name»." when the file cannot be written.
void ExportReportToPdf(const TPreparedReport& report, const QString& fileName, const QString& title = QString());

// Each page on a page of the printer of the same size, edge to edge.
void PrintPreparedReport(const TPreparedReport& report, QPrinter& printer);

// Prepares the report and shows it in the print preview, from which the
// user prints it. Errors of preparing raise before anything is shown.
// Editable adds "Редактировать шаблон": the template editor over the report,
// whose saved template is laid out again into the preview and stays with the
// report.
void ShowReportPreview(TReport& report, QWidget* parent = nullptr, bool editable = false);
// The command of an editable preview's tool bar.
QString EditReportTemplateCaption();
// What shows a report's preview: ShowReportPreview unless replaced (the
// tests prepare the report instead).
using TReportPreview = std::function<void(TReport& report, bool editable, QWidget* parent)>;
TReportPreview& ReportPreview();

// Shows pages prepared before, as they are: a packet made of several
// reports cannot be prepared again as one.
void ShowPreparedReportPreview(const TPreparedReport& report, const QString& title, QWidget* parent = nullptr);
// What shows prepared pages: ShowPreparedReportPreview unless replaced (the
// tests look at the pages instead).
using TPreparedReportPreview = std::function<void(const TPreparedReport&, const QString& title, QWidget* parent)>;
TPreparedReportPreview& PreparedReportPreview();

} // namespace zx
