#pragma once

#include "analysis/reports/UserReportFile.h"
#include "core/data/JTable.h"

#include <QDialog>

#include <functional>

class QCheckBox;
class QLineEdit;
class QToolButton;

namespace zx {

class TJClient;

// "Импорт отчёта": the name, category and public flag of a received report
// before it is inserted as a new report of the importing user.
class TfmUserReportDialogImport : public QDialog {
    Q_OBJECT
public:
    TfmUserReportDialogImport(TJClient* client, const TUserReportFile& report, QWidget* parent = nullptr);

    // The category chooser over the dialog's row; tests answer it.
    static std::function<void(TfmUserReportDialogImport& dialog)>& chooseCategory();

    // Inserts the report; raises what the server says. The new id.
    qint64 insertReport();
    qint64 insertedId() const { return m_insertedId; }
    int categoryId() const;

    // userReportCategory_id and userReportCategory: the chooser writes here.
    TJTable category;
    QLineEdit* edName = nullptr;
    QLineEdit* edCategory = nullptr;
    QToolButton* btCategory = nullptr;
    QCheckBox* chbPublic = nullptr;

protected:
    void done(int result) override;

private:
    TJClient* m_client = nullptr;
    TUserReportFile m_report;
    qint64 m_insertedId = 0;
};

} // namespace zx
