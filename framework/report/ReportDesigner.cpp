/*
 * A modal dialog that edits a report's template as text beside a rendered page of the result.
 * Edits restart a timer, and when it fires the text is parsed, set on the caller's report and laid
 * out, so the preview works on the live report and not on a copy. Accepting sets the final text
 * and records whether the template changed; rejecting without a save loads the text taken at
 * construction back into the report.
 */
#include "framework/report/ReportDesigner.h"

#include "core/text/Error.h"
#include "core/text/Prompt.h"
#include "core/text/Translate.h"
#include "framework/report/Report.h"
#include "framework/report/ReportRenderer.h"

#include <QDialogButtonBox>
#include <QFontDatabase>
#include <QHBoxLayout>
#include <QLabel>
#include <QPixmap>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QScrollArea>
#include <QSpinBox>
#include <QSplitter>
#include <QTimer>
#include <QVBoxLayout>

namespace zx {

namespace {

constexpr int kPreviewDelayMs = 400;
constexpr double kPreviewDpi = 72;

} // namespace

TfmReportDesigner::TfmReportDesigner(TReport& report, QWidget* parent)
    : QDialog(parent)
    , m_report(report)
    , m_originalText(report.saveToText())
    , m_editor(new QPlainTextEdit(this))
    , m_page(new QLabel(this))
    , m_message(new QLabel(this))
    , m_pageNo(new QSpinBox(this))
    , m_timer(new QTimer(this))
{
    setObjectName(QStringLiteral("TfmReportDesigner"));
    setWindowTitle(report.name.isEmpty() ? Translate(QStringLiteral("Дизайнер печатной формы"))
                                         : Translate(QStringLiteral("Дизайнер печатной формы")) + QStringLiteral(" - ")
                                               + report.name);
    m_editor->setObjectName(QStringLiteral("edTemplate"));
    m_editor->setFont(QFontDatabase::systemFont(QFontDatabase::FixedFont));
    m_editor->setLineWrapMode(QPlainTextEdit::NoWrap);
    // Set before textChanged is connected, so filling the editor does not start the timer; the
    // constructor draws the first preview itself.
    m_editor->setPlainText(m_originalText);

    auto* scroll = new QScrollArea(this);
    m_page->setAlignment(Qt::AlignLeft | Qt::AlignTop);
    scroll->setWidget(m_page);
    scroll->setWidgetResizable(true);
    m_message->setObjectName(QStringLiteral("lbMessage"));
    m_message->setWordWrap(true);
    m_message->setStyleSheet(QStringLiteral("color: #b00000"));
    m_pageNo->setMinimum(1);
    m_pageNo->setPrefix(Translate(QStringLiteral("Страница ")));

    auto* right = new QWidget(this);
    auto* rightLayout = new QVBoxLayout(right);
    rightLayout->setContentsMargins(0, 0, 0, 0);
    rightLayout->addWidget(m_pageNo);
    rightLayout->addWidget(scroll, 1);
    rightLayout->addWidget(m_message);

    auto* splitter = new QSplitter(this);
    splitter->addWidget(m_editor);
    splitter->addWidget(right);
    splitter->setStretchFactor(0, 1);
    splitter->setStretchFactor(1, 1);

    auto* buttons = new QDialogButtonBox(this);
    buttons->addButton(Translate(QStringLiteral("Сохранить")), QDialogButtonBox::AcceptRole);
    buttons->addButton(Translate(QStringLiteral("Закрыть")), QDialogButtonBox::RejectRole);
    connect(buttons, &QDialogButtonBox::accepted, this, &TfmReportDesigner::accept);
    connect(buttons, &QDialogButtonBox::rejected, this, &TfmReportDesigner::reject);

    auto* layout = new QVBoxLayout(this);
    layout->addWidget(splitter, 1);
    layout->addWidget(buttons);
    resize(1100, 700);

    m_timer->setSingleShot(true);
    m_timer->setInterval(kPreviewDelayMs);
    connect(m_timer, &QTimer::timeout, this, &TfmReportDesigner::refreshPreview);
    // Each edit restarts the single-shot timer, so the preview runs only once typing has paused
    // for kPreviewDelayMs.
    connect(m_editor, &QPlainTextEdit::textChanged, m_timer, qOverload<>(&QTimer::start));
    connect(m_pageNo, &QSpinBox::valueChanged, this, &TfmReportDesigner::refreshPreview);
    refreshPreview();
}

TfmReportDesigner::~TfmReportDesigner() = default;

void TfmReportDesigner::refreshPreview()
{
    // A page change also comes here directly; stopping the timer drops a pending run that would
    // repeat the same work.
    m_timer->stop();
    m_error.clear();
    // Remembered and not just cleared afterwards, because this method can run nested within itself
    // and the inner run must leave the outer one in design mode.
    const bool wasDesigning = m_report.designMode;
    m_report.designMode = true;
    try {
        // Parsed before the report is touched: text that does not parse leaves the last good
        // template in place.
        const TReportTemplate shown = ReadReportTemplate(m_editor->toPlainText());
        m_report.setTemplate(shown);
        const TPreparedReport prepared = m_report.prepare();
        m_pageCount = int(prepared.pages.size());
        // Lowering the maximum below the current page changes the value, and that signal runs
        // refreshPreview again before this call returns.
        m_pageNo->setMaximum(qMax(1, m_pageCount));
        // Read after the clamp. With page 5 shown and 3 pages left the value becomes 3 and the
        // index 2; with no pages it is min(1, 0) - 1 = -1, which clears the picture.
        const int index = qMin(m_pageNo->value(), m_pageCount) - 1;
        if (index >= 0)
            m_page->setPixmap(QPixmap::fromImage(RenderReportPage(prepared.pages[size_t(index)], kPreviewDpi)));
        else
            m_page->clear();
    } catch (const Error& e) {
        // The page drawn last stays visible beside the message.
        m_error = e.message();
    }
    m_report.designMode = wasDesigning;
    m_message->setText(m_error);
}

bool TfmReportDesigner::save()
{
    const QString text = m_editor->toPlainText();
    try {
        const TReportTemplate report = ReadReportTemplate(text);
        m_report.setTemplate(report);
    } catch (const Error& e) {
        ShowWarning(e.message());
        return false;
    }
    // Compares two texts written by saveToText, so differences in the typed text that do not
    // survive parsing and saving are not counted as a change.
    m_changed = m_report.saveToText() != m_originalText;
    m_saved = true;
    return true;
}

void TfmReportDesigner::accept()
{
    if (save())
        QDialog::accept();
}

void TfmReportDesigner::reject()
{
    // Previews have already replaced the report's template, so closing without a save has to load
    // the original back.
    if (!m_saved) {
        try {
            m_report.loadFromText(m_originalText);
        } catch (const Error&) {
        }
    }
    QDialog::reject();
}

bool TfmReportDesigner::designReport(TReport& report, QWidget* parent)
{
    TfmReportDesigner designer(report, parent);
    designer.exec();
    // True only when a save took place and altered the template; saving an unchanged one gives
    // false.
    return designer.m_saved && designer.m_changed;
}

} // namespace zx
