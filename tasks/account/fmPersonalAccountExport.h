#pragma once

#include "framework/report/Report.h"
#include "tasks/account/PersonalAccountRules.h"

#include <QDialog>

#include <functional>

class QCheckBox;
class QLineEdit;
class QRadioButton;

namespace zx {

class TFmInterface;

// "Экспорт документа": an invoice or an act written to a PDF, JPEG or TIFF
// file. The settings are the account window's; the pictures hold every page,
// stacked, at 300 dpi.
class TfmPersonalAccountExport : public QDialog {
    Q_OBJECT
public:
    using TPrepare = std::function<TPreparedReport()>;
    TfmPersonalAccountExport(TFmInterface* settings, const QString& fileName, TPrepare prepare,
                             QWidget* parent = nullptr);

    QRadioButton* rbPDF = nullptr;
    QRadioButton* rbJPEG = nullptr;
    QRadioButton* rbTIFF = nullptr;
    QLineEdit* edFolder = nullptr;
    QLineEdit* edFileName = nullptr;
    QCheckBox* cbOpenAfterExport = nullptr;

    TExportFormat format() const;
    // The checks, the questions and the export; false keeps the dialog open.
    bool okClick();
    // The file written by the last OK.
    QString target() const { return m_target; }

    // Shows the dialog and exports on OK.
    static bool execute(const QString& fileName, TPrepare prepare, TFmInterface* settings, QWidget* parent);
    using TRunner = std::function<bool(TfmPersonalAccountExport&)>;
    static TRunner& runner();
    // How a written file is opened (tests keep the desktop out of it).
    static std::function<void(const QString& path)>& shellOpen();

private:
    void storeSettings();
    void chooseFolder();

    TFmInterface* m_settings;
    TPrepare m_prepare;
    QString m_target;
};

// The pages as one picture, one under the other, at dpi.
QImage StackedReportImage(const TPreparedReport& report, double dpi);
// Writes the report in the format; raises when the file cannot be written.
void WriteReportFile(const TPreparedReport& report, const QString& path, TExportFormat format, double dpi);

} // namespace zx
