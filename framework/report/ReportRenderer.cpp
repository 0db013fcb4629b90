/*
 * Puts prepared pages on a painter, with millimetres scaled by the device's dots per millimetre.
 * Picture, PDF and printer output differ in how they set up the device and turn the page, and all
 * end in DrawReportPage, so a change there shows in each of them. The previews hand a QPrinter to
 * PrintPreparedReport whenever Qt asks for a repaint. ReportPreview and PreparedReportPreview hold
 * replaceable functions through which callers reach the previews.
 */
#include "framework/report/ReportRenderer.h"

#include "core/text/Error.h"
#include "core/text/Prompt.h"
#include "core/text/Translate.h"
#include "framework/report/ReportDesigner.h"

#include <QAction>
#include <QFile>
#include <QIcon>
#include <QPageLayout>
#include <QPageSize>
#include <QPainter>
#include <QPdfWriter>
#include <QPrintPreviewDialog>
#include <QPrintPreviewWidget>
#include <QPrinter>
#include <QToolBar>

namespace zx {

namespace {

QPageLayout layoutOf(const TPreparedPage& page)
{
    // ExactMatch keeps the page's own sides instead of snapping to a standard size close to them.
    // The orientation stays Portrait even for a wide page, as Landscape would swap the sides: 297
    // x 210 is laid out 297 wide.
    const QPageSize size(QSizeF(page.width, page.height), QPageSize::Millimeter, QString(), QPageSize::ExactMatch);
    return QPageLayout(size, QPageLayout::Portrait, QMarginsF(0, 0, 0, 0), QPageLayout::Millimeter);
}

// A page's own size for the printer; landscape pages turn the paper.
void setPageOf(QPagedPaintDevice& device, const TPreparedPage& page)
{
    device.setPageLayout(layoutOf(page));
}

// Read and set on the interface thread only, as every export runs there.
double g_imageExportDpi = 96;

} // namespace

double ImageExportDpi()
{
    return g_imageExportDpi;
}

// A refused value leaves the previous one in force; NaN is refused too, since it fails both
// comparisons.
void SetImageExportDpi(double dpi)
{
    // A resolution this far out would make a page picture of gigabytes or
    // of nothing.
    if (dpi >= 1 && dpi <= 2400)
        g_imageExportDpi = dpi;
}

void DrawReportPage(QPainter& painter, const TPreparedPage& page, double dotsPerMm)
{
    painter.save();
    // Half a millimetre on the left and right of the text: about 1.9 dots at 96 dpi, 11.8 at 600.
    const double padding = 0.5 * dotsPerMm;
    for (const TPreparedText& item : page.items) {
        const QRectF r(item.rect.left() * dotsPerMm, item.rect.top() * dotsPerMm, item.rect.width() * dotsPerMm,
                       item.rect.height() * dotsPerMm);
        if (item.frame) {
            QPen pen(Qt::black);
            // The line is 0.2 mm but at least one dot: 0.76 becomes 1 at 96 dpi, while 600 dpi
            // gives 4.7.
            pen.setWidthF(std::max(1.0, 0.2 * dotsPerMm));
            painter.setPen(pen);
            painter.setBrush(Qt::NoBrush);
            painter.drawRect(r);
        }
        if (item.text.isEmpty())
            continue;
        QFont font(item.font.family);
        // The size is in points, which Qt converts by the device's own resolution and not by
        // dotsPerMm, so the two must agree or text and boxes scale apart.
        font.setPointSizeF(item.font.size);
        font.setBold(item.font.bold);
        font.setItalic(item.font.italic);
        painter.setFont(font);
        painter.setPen(Qt::black);
        int flags = Qt::AlignTop;
        flags |= item.align == TReportAlign::Center  ? Qt::AlignHCenter
                 : item.align == TReportAlign::Right ? Qt::AlignRight
                                                     : Qt::AlignLeft;
        if (item.wordWrap)
            flags |= Qt::TextWordWrap;
        const QRectF inner = r.adjusted(padding, 0, -padding, 0);
        // The clip belongs to this item alone; without the inner save and restore it would cut the
        // frames of the items after it.
        painter.save();
        painter.setClipRect(r);
        painter.drawText(inner, flags, item.text);
        painter.restore();
    }
    painter.restore();
}

QImage RenderReportPage(const TPreparedPage& page, double dpi)
{
    const double dotsPerMm = dpi / 25.4;
    // At least one pixel each way, as a picture without area cannot be painted on. An A4 page at
    // 96 dpi gives 794 x 1123.
    QImage image(qMax(1, qRound(page.width * dotsPerMm)), qMax(1, qRound(page.height * dotsPerMm)),
                 QImage::Format_RGB32);
    // Must precede the painter, since point sizes of fonts are turned into pixels by this
    // resolution.
    image.setDotsPerMeterX(qRound(dotsPerMm * 1000));
    image.setDotsPerMeterY(qRound(dotsPerMm * 1000));
    // A new QImage holds uninitialised pixels.
    image.fill(Qt::white);
    QPainter painter(&image);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setRenderHint(QPainter::TextAntialiasing);
    DrawReportPage(painter, page, dotsPerMm);
    return image;
}

void ExportReportToPdf(const TPreparedReport& report, const QString& fileName, const QString& title)
{
    QFile file(fileName);
    if (!file.open(QIODevice::WriteOnly))
        throw Error(TranslateFmt(QStringLiteral("Не удалось записать файл «%»."), {fileName}));
    {
        // The writer lives in its own block so that it is finished with the file before the error
        // check below.
        QPdfWriter writer(&file);
        writer.setTitle(title);
        writer.setCreator(QStringLiteral("Zorvix"));
        writer.setResolution(600);
        // The first page's layout has to be set before begin, which opens that page; later layouts
        // are set before newPage and apply to the page it starts.
        if (!report.pages.empty())
            setPageOf(writer, report.pages.front());
        QPainter painter;
        if (!painter.begin(&writer))
            throw Error(TranslateFmt(QStringLiteral("Не удалось записать файл «%»."), {fileName}));
        const double dotsPerMm = writer.resolution() / 25.4;
        for (size_t i = 0; i < report.pages.size(); ++i) {
            if (i > 0) {
                setPageOf(writer, report.pages[i]);
                writer.newPage();
            }
            DrawReportPage(painter, report.pages[i], dotsPerMm);
        }
        painter.end();
    }
    // Catches writes that failed while the pages were drawn, such as on a full disk.
    if (file.error() != QFileDevice::NoError)
        throw Error(TranslateFmt(QStringLiteral("Не удалось записать файл «%»."), {fileName}));
}

void PrintPreparedReport(const TPreparedReport& report, QPrinter& printer)
{
    // Puts the origin at the paper's corner; otherwise it would sit at the printer's printable
    // area and shift every item.
    printer.setFullPage(true);
    if (!report.pages.empty())
        setPageOf(printer, report.pages.front());
    QPainter painter;
    if (!painter.begin(&printer))
        return;
    const double dotsPerMm = printer.resolution() / 25.4;
    for (size_t i = 0; i < report.pages.size(); ++i) {
        if (i > 0) {
            setPageOf(printer, report.pages[i]);
            printer.newPage();
        }
        DrawReportPage(painter, report.pages[i], dotsPerMm);
    }
    painter.end();
}

QString EditReportTemplateCaption()
{
    return Translate(QStringLiteral("Редактировать шаблон"));
}

void ShowReportPreview(TReport& report, QWidget* parent, bool editable)
{
    if (!editable) {
        const TPreparedReport prepared = report.prepare();
        ShowPreparedReportPreview(prepared, report.name, parent);
        return;
    }
    // Not const, unlike above: the edit command replaces these pages, and the paint handler sees
    // the new ones through its reference. The references to locals hold because exec blocks until
    // the dialog closes.
    TPreparedReport prepared = report.prepare();
    QPrinter printer(QPrinter::HighResolution);
    printer.setDocName(report.name);
    QPrintPreviewDialog dialog(&printer, parent);
    dialog.setWindowTitle(report.name.isEmpty() ? Translate(QStringLiteral("Предварительный просмотр")) : report.name);
    QObject::connect(&dialog, &QPrintPreviewDialog::paintRequested, &dialog,
                     [&prepared](QPrinter* p) { PrintPreparedReport(prepared, *p); });
    auto* edit = new QAction(QIcon::fromTheme(QStringLiteral("document-edit")), EditReportTemplateCaption(), &dialog);
    edit->setObjectName(QStringLiteral("acEditTemplate"));
    QObject::connect(edit, &QAction::triggered, &dialog, [&] {
        if (!TfmReportDesigner::designReport(report, &dialog))
            return;
        // The editor saves any template that reads; one whose expressions
        // fail keeps the pages shown until it is mended.
        try {
            // The assignment happens after prepare has succeeded, so an error leaves the old pages
            // whole.
            prepared = report.prepare();
        } catch (const Error& e) {
            ShowWarning(e.message());
            return;
        }
        // Makes the dialog emit paintRequested again, which draws the new pages.
        if (auto* view = dialog.findChild<QPrintPreviewWidget*>())
            view->updatePreview();
    });
    // The dialog offers no accessor for its tool bar, hence the search among its children.
    if (auto* bar = dialog.findChild<QToolBar*>()) {
        bar->addSeparator();
        bar->addAction(edit);
    } else {
        dialog.addAction(edit);
    }
    dialog.exec();
}

TReportPreview& ReportPreview()
{
    // The last two arguments change places between this signature and ShowReportPreview.
    static TReportPreview preview = [](TReport& report, bool editable, QWidget* parent) {
        ShowReportPreview(report, parent, editable);
    };
    return preview;
}

void ShowPreparedReportPreview(const TPreparedReport& report, const QString& title, QWidget* parent)
{
    QPrinter printer(QPrinter::HighResolution);
    printer.setDocName(title);
    QPrintPreviewDialog dialog(&printer, parent);
    dialog.setWindowTitle(title.isEmpty() ? Translate(QStringLiteral("Предварительный просмотр")) : title);
    QObject::connect(&dialog, &QPrintPreviewDialog::paintRequested, &dialog,
                     [&report](QPrinter* p) { PrintPreparedReport(report, *p); });
    dialog.exec();
}

TPreparedReportPreview& PreparedReportPreview()
{
    static TPreparedReportPreview preview = [](const TPreparedReport& report, const QString& title, QWidget* parent) {
        ShowPreparedReportPreview(report, title, parent);
    };
    return preview;
}

} // namespace zx
