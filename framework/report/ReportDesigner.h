#pragma once

#include <QDialog>
#include <QString>

class QLabel;
class QPlainTextEdit;
class QSpinBox;
class QTimer;

namespace zx {

class TReport;

// The template editor: the template's text on the left, the laid-out page
// on the right, drawn again a moment after each change. A text that does not
// read shows why instead of the page; it cannot be saved.
class TfmReportDesigner : public QDialog {
    Q_OBJECT
public:
    explicit TfmReportDesigner(TReport& report, QWidget* parent = nullptr);
    ~TfmReportDesigner() override;

    // Runs the editor modally; true when the user saved a changed template,
    // which the report then holds. Otherwise the report is as it was.
    static bool designReport(TReport& report, QWidget* parent = nullptr);

    QPlainTextEdit* editor() const { return m_editor; }
    // Lays the current text out now; the preview's message or empty.
    void refreshPreview();
    const QString& previewError() const { return m_error; }
    int previewPageCount() const { return m_pageCount; }
    QLabel* previewLabel() const { return m_page; }
    // Takes the text into the report when it reads; false (and a message)
    // otherwise.
    bool save();
    bool changed() const { return m_changed; }

    void accept() override;
    void reject() override;

private:
    TReport& m_report;
    QString m_originalText;
    QPlainTextEdit* m_editor;
    QLabel* m_page;
    QLabel* m_message;
    QSpinBox* m_pageNo;
    QTimer* m_timer;
    QString m_error;
    int m_pageCount = 0;
    bool m_changed = false;
    bool m_saved = false;
};

} // namespace zx
