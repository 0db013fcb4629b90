/*
 * Checks what becomes of a report after layout: a template body is loaded, prepared into pages,
 * and the pages are exported to PDF, drawn to an image, sent to a QPrinter or shown in the preview
 * and designer dialogs. PDF results are read back with the external tools pdftotext and pdfinfo,
 * so both must be installed for these tests to pass. The preview runs modally, so a test queues a
 * zero-delay timer before opening it and drives the dialog from inside its event loop. Most tests
 * start from the body kBody, and their expected texts and positions depend on it.
 */
#include "framework/report/Report.h"
#include "framework/report/ReportDesigner.h"
#include "framework/report/ReportRenderer.h"

#include "core/text/Error.h"
#include "core/text/Prompt.h"

#include <QAction>
#include <QLabel>
#include <QPlainTextEdit>
#include <QProcess>
#include <QApplication>
#include <QPrintPreviewDialog>
#include <QPrinter>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QTimer>

#include <gtest/gtest.h>

using namespace zx;

namespace {

// Both texts lie in a 20 mm title band: Memo1 takes the first 10 mm and Memo2 starts 10 mm down.
// Who is a quoted string expression, so the name in the output also proves that expressions are
// evaluated.
const char* kBody = R"(<report version="1">
 <variable name="Who" expression="'Иванов И. И.'"/>
 <page name="Page1">
  <band kind="reportTitle" name="Title" height="20">
   <text name="Memo1" width="190" height="10" size="16" bold="1" align="center">Проверка печати</text>
   <text name="Memo2" top="10" width="190" height="8" frame="1">Ответственный: [Who]</text>
  </band>
 </page>
</report>)";

// The "-" argument sends the text to standard output. A tool that cannot start or runs over 30
// seconds gives an empty string, which then fails the caller's contains checks.
QString pdfText(const QString& file)
{
    QProcess p;
    p.start(QStringLiteral("pdftotext"), {QStringLiteral("-layout"), file, QStringLiteral("-")});
    if (!p.waitForFinished(30000))
        return QString();
    return QString::fromUtf8(p.readAllStandardOutput());
}

} // namespace

TEST(ReportOutput, PdfCarriesTheTextsOfThePage)
{
    TReport report;
    report.loadFromText(QString::fromUtf8(kBody));
    QTemporaryDir dir;
    const QString file = dir.filePath(QStringLiteral("out.pdf"));
    ExportReportToPdf(report.prepare(), file, QStringLiteral("Проверка"));
    const QString text = pdfText(file);
    EXPECT_TRUE(text.contains(QStringLiteral("Проверка печати"))) << text.toStdString();
    EXPECT_TRUE(text.contains(QStringLiteral("Ответственный: Иванов И. И."))) << text.toStdString();
}

TEST(ReportOutput, PdfToAFolderThatCannotBeWrittenRaises)
{
    TReport report;
    try {
        // No template is loaded, as only the failure to write matters here. ADD_FAILURE is reached
        // if nothing is thrown; without it a silent return would pass.
        ExportReportToPdf(report.prepare(), QStringLiteral("/nonexistent-folder/x.pdf"));
        ADD_FAILURE();
    } catch (const Error& e) {
        EXPECT_EQ(e.message(), QStringLiteral("Не удалось записать файл «/nonexistent-folder/x.pdf»."));
    }
}

TEST(ReportOutput, PageImageHasInkWhereTheTextIs)
{
    TReport report;
    report.loadFromText(QString::fromUtf8(kBody));
    const QImage page = RenderReportPage(report.prepare().pages.at(0), 50);
    // The body gives no width, so the default 210 mm applies: 210 * 50 / 25.4 = 413.4, rounded to
    // 413 pixels.
    EXPECT_EQ(page.width(), qRound(210 * 50 / 25.4));
    // Counts pixels darker than mid-grey. QRect::right() and bottom() are the last pixels inside,
    // hence the <= in both loops.
    auto inkIn = [&](QRect r) {
        int ink = 0;
        for (int y = r.top(); y <= r.bottom(); ++y)
            for (int x = r.left(); x <= r.right(); ++x)
                ink += qGray(page.pixel(x, y)) < 128;
        return ink;
    };
    const double mm = 50 / 25.4;
    // At about 1.97 pixels per mm this is a strip 374 by 19 pixels starting at 19, 19, where Memo1
    // lies. The low threshold asks for glyphs without tying the test to one font rendering.
    EXPECT_GT(inkIn(QRect(int(10 * mm), int(10 * mm), int(190 * mm), int(10 * mm))), 50);
    // Below the title band the page is blank.
    EXPECT_EQ(inkIn(QRect(0, int(40 * mm), page.width() - 1, int(200 * mm))), 0);
}

TEST(ReportDesigner, PreviewFollowsTheTextAndSaveTakesOnlyAReadableTemplate)
{
    TScriptedPrompt prompt;
    TPromptServiceScope scope(&prompt);
    TReport report;
    report.loadFromText(QString::fromUtf8(kBody));
    // Taken from saveToText and not from kBody, so that differences in formatting do not count in
    // the comparison below.
    const QString before = report.saveToText();
    {
        TfmReportDesigner designer(report);
        EXPECT_TRUE(designer.previewError().isEmpty()) << designer.previewError().toStdString();
        EXPECT_EQ(designer.previewPageCount(), 1);
        EXPECT_FALSE(designer.previewLabel()->pixmap().isNull());

        designer.editor()->setPlainText(QStringLiteral("<report><page name='P' width='x'/></report>"));
        // Called directly, so the check needs no event loop. The text is well-formed XML whose
        // width is not a number.
        designer.refreshPreview();
        EXPECT_TRUE(designer.previewError().startsWith(QStringLiteral("Шаблон печатной формы повреждён")));
        EXPECT_FALSE(designer.save());
        ASSERT_EQ(prompt.questions().size(), 1);
        EXPECT_TRUE(prompt.lastQuestion().text.contains(QStringLiteral("width")));
        designer.reject();
    }
    // Closing without saving leaves the report as it was.
    EXPECT_EQ(report.saveToText(), before);
    {
        TfmReportDesigner designer(report);
        QString text = designer.editor()->toPlainText();
        text.replace(QStringLiteral("Проверка печати"), QStringLiteral("Новый заголовок"));
        designer.editor()->setPlainText(text);
        EXPECT_TRUE(designer.save());
        EXPECT_TRUE(designer.changed());
    }
    EXPECT_TRUE(report.saveToText().contains(QStringLiteral("Новый заголовок")));
    {
        TfmReportDesigner designer(report);
        // Saving unedited text succeeds but is not a change, which lets a caller tell whether
        // there is anything to store.
        EXPECT_TRUE(designer.save());
        EXPECT_FALSE(designer.changed());
    }
}

TEST(ReportOutput, PrinterGetsEveryPageAtTheTemplatesPaperSize)
{
    TReport report;
    TReportTemplate t = ReadReportTemplate(QString::fromUtf8(kBody));
    t.pages[0].width = 148; // A5
    t.pages[0].height = 210;
    // Copied after the size is set, so both pages are A5.
    TReportPage second = t.pages[0];
    second.name = QStringLiteral("Page2");
    second.bands[0].objects[0].text = QStringLiteral("Вторая страница");
    t.pages.push_back(second);
    report.setTemplate(t);
    QTemporaryDir dir;
    const QString file = dir.filePath(QStringLiteral("printed.pdf"));
    QPrinter printer(QPrinter::HighResolution);
    printer.setOutputFormat(QPrinter::PdfFormat);
    printer.setOutputFileName(file);
    PrintPreparedReport(report.prepare(), printer);
    const QString text = pdfText(file);
    EXPECT_TRUE(text.contains(QStringLiteral("Проверка печати")));
    EXPECT_TRUE(text.contains(QStringLiteral("Вторая страница")));
    QProcess info;
    info.start(QStringLiteral("pdfinfo"), {file});
    ASSERT_TRUE(info.waitForFinished(30000));
    const QString out = QString::fromUtf8(info.readAllStandardOutput());
    EXPECT_TRUE(out.contains(QRegularExpression(QStringLiteral("Pages:\\s+2")))) << out.toStdString();
    // 148 x 210 mm in points.
    EXPECT_TRUE(out.contains(QRegularExpression(QStringLiteral("Page size:\\s+4(19|20)(\\.[0-9]+)? x 595")))) << out.toStdString();
}

TEST(ReportOutput, PreviewShowsThePreparedReportAndBadTemplatesRaiseBeforeIt)
{
    TReport report;
    report.loadFromText(QString::fromUtf8(kBody));
    report.name = QStringLiteral("Проверка");
    QString shownTitle;
    // Queued first because ShowReportPreview blocks until its dialog closes. The timer fires
    // inside that loop, and reject() lets the call return.
    QTimer::singleShot(0, [&] {
        if (auto* dialog = qobject_cast<QPrintPreviewDialog*>(QApplication::activeModalWidget())) {
            shownTitle = dialog->windowTitle();
            dialog->reject();
        }
    });
    ShowReportPreview(report);
    EXPECT_EQ(shownTitle, QStringLiteral("Проверка"));

    TReportTemplate broken = report.reportTemplate();
    // An unknown variable is accepted by setTemplate and fails at layout. No timer is queued, so
    // the error has to come before a dialog opens, or the test would hang.
    broken.pages[0].bands[0].objects[0].text = QStringLiteral("[nosuchVariable]");
    report.setTemplate(broken);
    EXPECT_THROW(ShowReportPreview(report), Error);
}

// An editable preview opens the template editor; the saved template is laid
// out again and stays with the report. A plain preview has no such command.
TEST(ReportOutput, AnEditablePreviewTakesTheEditedTemplate)
{
    TReport report;
    report.loadFromText(QString::fromUtf8(kBody));
    report.name = QStringLiteral("Проверка");
    // Starts as true so that the test fails if the dialog is not found and the assignment is
    // skipped.
    bool plainHasEdit = true;
    QTimer::singleShot(0, [&] {
        if (auto* dialog = qobject_cast<QPrintPreviewDialog*>(QApplication::activeModalWidget())) {
            plainHasEdit = dialog->findChild<QAction*>(QStringLiteral("acEditTemplate")) != nullptr;
            dialog->reject();
        }
    });
    ShowReportPreview(report);
    EXPECT_FALSE(plainHasEdit);

    QString caption;
    QString repainted;
    QTimer::singleShot(0, [&] {
        auto* dialog = qobject_cast<QPrintPreviewDialog*>(QApplication::activeModalWidget());
        ASSERT_NE(dialog, nullptr);
        QAction* edit = dialog->findChild<QAction*>(QStringLiteral("acEditTemplate"));
        ASSERT_NE(edit, nullptr);
        caption = edit->text();
        // The preview draws again after the edit: what it draws then is read.
        QObject::connect(dialog, &QPrintPreviewDialog::paintRequested, dialog, [&](QPrinter*) {
            repainted = report.reportTemplate().pages[0].bands[0].objects[0].text;
        });
        // trigger() below blocks while the designer is open, so this timer must be queued before
        // it. When it fires, the designer has replaced the preview as the active modal window.
        QTimer::singleShot(0, [&] {
            auto* designer = qobject_cast<TfmReportDesigner*>(QApplication::activeModalWidget());
            ASSERT_NE(designer, nullptr);
            designer->editor()->setPlainText(
                designer->editor()->toPlainText().replace(QStringLiteral("Проверка печати"), QStringLiteral("Акт сверки")));
            designer->accept();
        });
        edit->trigger();
        dialog->reject();
    });
    ShowReportPreview(report, nullptr, true);
    EXPECT_EQ(caption, EditReportTemplateCaption());
    EXPECT_EQ(repainted, QStringLiteral("Акт сверки"));
    const TPreparedReport after = report.prepare();
    ASSERT_EQ(after.pages.size(), 1u);
    EXPECT_EQ(after.pages[0].items[0].text, QStringLiteral("Акт сверки"));
}
