#pragma once

#include <QDateTime>
#include <QDialog>

class QDateTimeEdit;
class QLineEdit;
class QPlainTextEdit;
class QPushButton;
class QTabWidget;
class QToolButton;

namespace zx {

class TDataSet;
class TJClient;
class TJavaHighlighter;

// A machine model's audit script beside a sample audit: the script is run on
// the server against the sample for a chosen machine and date, and OK hands
// both texts back to the model's record, which the model card saves.
class TfmAuditScript : public QDialog {
    Q_OBJECT
public:
    // model: the model card's record (id, name, auditScript, sampleAudit).
    TfmAuditScript(TJClient* connection, TDataSet& model, QWidget* parent = nullptr);
    ~TfmAuditScript() override;

    // Puts the editors' texts into the model record; nothing goes to the server.
    void writeBack();
    // "Выполнить": the server's processed text into the result.
    void runScript();
    // "Загрузить": the model's latest audit as the sample.
    void loadLastAudit();
    // The sample from a file (Windows-1251, UTF-8 with its mark).
    void loadSampleFile(const QString& fileName);
    void saveResultFile(const QString& fileName);
    // "Копировать": the result's selection, else all of it.
    void copyResult();
    // Machine and date from the sample; whatever fails leaves them as they are.
    void guessFromSample();

    void setVm(int id, const QString& name);
    int vmId() const { return m_vmId; }
    bool modified() const { return m_modified; }

    QTabWidget* PageControl = nullptr;
    QPlainTextEdit* edScript = nullptr;
    TJavaHighlighter* highlighter = nullptr;
    QPlainTextEdit* edSample = nullptr;
    QPushButton* btOpenSample = nullptr;
    QPushButton* btLoadSample = nullptr;
    QPlainTextEdit* edResult = nullptr;
    QPushButton* btSaveResult = nullptr;
    QPushButton* btCopyResult = nullptr;
    QLineEdit* edVm = nullptr;
    QToolButton* btVm = nullptr;
    QDateTimeEdit* edAuditDate = nullptr;
    QPushButton* btRun = nullptr;
    QPushButton* btOk = nullptr;
    QPushButton* btCancel = nullptr;

public:
    // Asks "Сохранить изменения?" when there are unsaved changes.
    void reject() override;

protected:
    void showEvent(QShowEvent* event) override;
    void closeEvent(QCloseEvent* event) override;

private:
    bool askCloseQuestion();
    void unregister();

    TJClient* m_connection = nullptr;
    TDataSet& m_model;
    int m_vmId = 0;
    bool m_modified = false;
    bool m_closing = false;
    bool m_shown = false;
    bool m_registered = false;
};

} // namespace zx
