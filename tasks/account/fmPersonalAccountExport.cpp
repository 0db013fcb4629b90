/*
 * Lets the user choose a format, folder and file name, then writes a prepared report there as PDF,
 * JPEG or TIFF. OK leads through okClick, which checks the target, asks its questions, stores the
 * settings and only then calls the prepare callback and WriteReportFile. PDF goes straight to its
 * exporter, while the picture formats first join the rendered pages in StackedReportImage.
 * Failures are raised up to the OK handler, which leaves the dialog open. The runner and the shell
 * opener are static, so a replacement serves every later dialog until it is changed again.
 */
#include "tasks/account/fmPersonalAccountExport.h"

#include "core/gui/ErrorHandler.h"
#include "core/gui/FormTranslator.h"
#include "core/text/Error.h"
#include "core/text/Files.h"
#include "core/text/Prompt.h"
#include "core/text/Translate.h"
#include "framework/base/FmInterface.h"
#include "framework/report/ReportRenderer.h"

#include <QCheckBox>
#include <QDesktopServices>
#include <QDialogButtonBox>
#include <QDir>
#include <QFileDialog>
#include <QFileInfo>
#include <QFormLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QImage>
#include <QImageWriter>
#include <QLineEdit>
#include <QPainter>
#include <QPushButton>
#include <QRadioButton>
#include <QToolButton>
#include <QUrl>
#include <QVBoxLayout>

namespace zx {

// Works in two passes: all pages are rendered first to learn the total size, then drawn top to
// bottom on one canvas. The canvas is as wide as the widest page, so a narrower one sits at the
// left with white beside it.
QImage StackedReportImage(const TPreparedReport& report, double dpi)
{
    std::vector<QImage> pages;
    int width = 0;
    // Summed in 64 bits so that a long report cannot overflow before the limit is checked. Pages
    // 3508 pixels high (A4 at 300 dpi) fit nine times, 31572, while ten make 35080 and are
    // refused.
    qint64 height = 0;
    for (const TPreparedPage& p : report.pages) {
        pages.push_back(RenderReportPage(p, dpi));
        width = std::max(width, pages.back().width());
        height += pages.back().height();
    }
    // A picture format holds one picture; more than its side allows is refused.
    if (pages.empty() || height > 32767 || width > 32767)
        RaiseError(QStringLiteral("Документ слишком велик для одного рисунка."));
    QImage out(width, int(height), QImage::Format_RGB32);
    out.fill(Qt::white);
    // Dots per inch become dots per metre: 300 / 0.0254 is stored as 11811, which lets a viewer
    // print the picture at its real size.
    out.setDotsPerMeterX(int(dpi / 0.0254));
    out.setDotsPerMeterY(int(dpi / 0.0254));
    QPainter painter(&out);
    int y = 0;
    for (const QImage& page : pages) {
        painter.drawImage(0, y, page);
        y += page.height();
    }
    return out;
}

// dpi matters only to the picture formats; the PDF branch returns before it is used.
void WriteReportFile(const TPreparedReport& report, const QString& path, TExportFormat format, double dpi)
{
    if (format == TExportFormat::Pdf) {
        ExportReportToPdf(report, path);
        return;
    }
    const QImage image = StackedReportImage(report, dpi);
    // The format is named explicitly, so the extension in path does not decide the encoding. TIFF
    // support comes from a Qt image plugin, and without one write returns false and the error
    // below is raised.
    QImageWriter writer(path, format == TExportFormat::Jpeg ? "jpeg" : "tiff");
    if (!writer.write(image))
        RaiseErrorFmt(QStringLiteral("Не удалось записать файл «%»."), {path});
}

TfmPersonalAccountExport::TfmPersonalAccountExport(TFmInterface* settings, const QString& fileName, TPrepare prepare,
                                                   QWidget* parent)
    : QDialog(parent), m_settings(settings), m_prepare(std::move(prepare))
{
    setObjectName(QStringLiteral("fmPersonalAccountExport"));
    setWindowTitle(QStringLiteral("Экспорт документа"));
    resize(520, 220);
    auto* layout = new QVBoxLayout(this);
    auto* formats = new QGroupBox(QStringLiteral("Формат"), this);
    auto* formatsLayout = new QHBoxLayout(formats);
    rbPDF = new QRadioButton(QStringLiteral("PDF"), formats);
    rbJPEG = new QRadioButton(QStringLiteral("JPEG"), formats);
    rbTIFF = new QRadioButton(QStringLiteral("TIFF"), formats);
    rbPDF->setObjectName(QStringLiteral("rbPDF"));
    rbJPEG->setObjectName(QStringLiteral("rbJPEG"));
    rbTIFF->setObjectName(QStringLiteral("rbTIFF"));
    formatsLayout->addWidget(rbPDF);
    formatsLayout->addWidget(rbJPEG);
    formatsLayout->addWidget(rbTIFF);
    formatsLayout->addStretch(1);
    layout->addWidget(formats);
    auto* form = new QFormLayout;
    auto* folderRow = new QHBoxLayout;
    edFolder = new QLineEdit(this);
    edFolder->setObjectName(QStringLiteral("edFolder"));
    auto* btChoose = new QToolButton(this);
    btChoose->setText(QStringLiteral("..."));
    btChoose->setToolTip(QStringLiteral("Выбор папки"));
    auto* btOpenFolder = new QToolButton(this);
    btOpenFolder->setIcon(QIcon::fromTheme(QStringLiteral("folder-open")));
    folderRow->addWidget(edFolder, 1);
    folderRow->addWidget(btChoose);
    folderRow->addWidget(btOpenFolder);
    form->addRow(QStringLiteral("Папка:"), folderRow);
    edFileName = new QLineEdit(this);
    edFileName->setObjectName(QStringLiteral("edFileName"));
    form->addRow(QStringLiteral("Имя файла:"), edFileName);
    layout->addLayout(form);
    cbOpenAfterExport = new QCheckBox(QStringLiteral("Открыть файл после выгрузки"), this);
    cbOpenAfterExport->setObjectName(QStringLiteral("cbOpenAfterExport"));
    layout->addWidget(cbOpenAfterExport);
    auto* buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, this);
    buttons->button(QDialogButtonBox::Cancel)->setText(QStringLiteral("Отмена"));
    // A refused name or folder is shown and the dialog stays.
    connect(buttons, &QDialogButtonBox::accepted, this, [this] {
        // accept runs only after okClick has returned true; an exception skips it just as a
        // declined question does.
        Guarded([&] {
            if (okClick())
                accept();
        });
    });
    connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);
    layout->addWidget(buttons);
    connect(btChoose, &QToolButton::clicked, this, [this] { chooseFolder(); });
    connect(btOpenFolder, &QToolButton::clicked, this, [this] {
        // The folder may be one that OK has yet to create, and then the click does nothing.
        if (QDir(edFolder->text().trimmed()).exists())
            shellOpen()(edFolder->text().trimmed());
    });

    // Without a settings store every key yields its default, so the dialog also works with a null
    // settings pointer.
    const auto value = [this](const char* key, const QVariant& def) {
        return m_settings ? m_settings->getValue(QLatin1String(key), def) : def;
    };
    // PDF is what remains when neither flag is set, as on first use. If both are set, TIFF wins.
    const bool jpeg = value("exportFormatJPEG", false).toBool();
    const bool tiff = value("exportFormatTIFF", false).toBool();
    (tiff ? rbTIFF : jpeg ? rbJPEG : rbPDF)->setChecked(true);
    edFolder->setText(value("exportFolder", GetPersonalDir()).toString());
    cbOpenAfterExport->setChecked(value("exportOpenAfterExport", true).toBool());
    edFileName->setText(fileName);
    TranslateComponent(this);
}

TExportFormat TfmPersonalAccountExport::format() const
{
    if (rbJPEG->isChecked())
        return TExportFormat::Jpeg;
    if (rbTIFF->isChecked())
        return TExportFormat::Tiff;
    return TExportFormat::Pdf;
}

// A cancelled folder dialog returns an empty string, and the folder already typed is kept.
void TfmPersonalAccountExport::chooseFolder()
{
    const QString folder =
        QFileDialog::getExistingDirectory(this, Translate(QStringLiteral("Выбор папки")), edFolder->text().trimmed());
    if (!folder.isEmpty())
        edFolder->setText(folder);
}

// Uses the same keys that the constructor reads. The file name is not stored, as the caller
// supplies it each time.
void TfmPersonalAccountExport::storeSettings()
{
    if (!m_settings)
        return;
    m_settings->putValue(QStringLiteral("exportFormatPDF"), rbPDF->isChecked());
    m_settings->putValue(QStringLiteral("exportFormatJPEG"), rbJPEG->isChecked());
    m_settings->putValue(QStringLiteral("exportFormatTIFF"), rbTIFF->isChecked());
    m_settings->putValue(QStringLiteral("exportFolder"), edFolder->text().trimmed());
    m_settings->putValue(QStringLiteral("exportOpenAfterExport"), cbOpenAfterExport->isChecked());
}

// Nothing is stored or written until the target has passed the check and both questions are
// answered. A declined question returns false, while a bad target or a failed write raises;
// m_target changes only after a successful write.
bool TfmPersonalAccountExport::okClick()
{
    const TExportTarget t = CheckExportTarget(edFolder->text(), edFileName->text(), format());
    if (!t.error.isEmpty())
        RaiseError(t.error);
    // The checked folder goes back into the field, so that storeSettings saves the folder really
    // used.
    edFolder->setText(t.folder);
    edFileName->setText(edFileName->text().trimmed());
    if (!QDir(t.folder).exists()) {
        if (!AskOkCancelFmt(QStringLiteral("Папка \"%\" не существует. Создать папку?"), {t.folder}))
            return false;
        if (!QDir().mkpath(t.folder))
            RaiseErrorFmt(QStringLiteral("Не удалось создать папку \"%\"."), {t.folder});
    }
    if (QFileInfo::exists(t.path)
        && !AskOkCancelFmt(QStringLiteral("Файл \"%\" уже существует. Перезаписать файл?"), {t.path}))
        return false;
    // Stored before the export, so the user's choices survive a report that fails to build or to
    // write.
    storeSettings();
    // The report is built this late so that a declined question costs no preparation. With no
    // callback it has no pages, which the picture formats refuse.
    const TPreparedReport report = m_prepare ? m_prepare() : TPreparedReport{};
    WriteReportFile(report, t.path, format(), ImageExportDpi());
    m_target = t.path;
    if (cbOpenAfterExport->isChecked())
        shellOpen()(t.path);
    return true;
}

// Empty unless a caller assigns it through the returned reference; execute then hands the dialog
// to it instead of showing it.
TfmPersonalAccountExport::TRunner& TfmPersonalAccountExport::runner()
{
    static TRunner r;
    return r;
}

std::function<void(const QString&)>& TfmPersonalAccountExport::shellOpen()
{
    static std::function<void(const QString&)> open = [](const QString& path) {
        // fromLocalFile escapes characters such as # that would otherwise be read as part of the
        // URL syntax.
        QDesktopServices::openUrl(QUrl::fromLocalFile(path));
    };
    return open;
}

// With a runner set, its result is returned as it is, and nothing is exported unless the runner
// calls okClick itself.
bool TfmPersonalAccountExport::execute(const QString& fileName, TPrepare prepare, TFmInterface* settings,
                                       QWidget* parent)
{
    TfmPersonalAccountExport d(settings, fileName, std::move(prepare), parent);
    if (runner())
        return runner()(d);
    return d.exec() == QDialog::Accepted;
}

} // namespace zx
