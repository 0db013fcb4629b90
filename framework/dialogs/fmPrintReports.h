#pragma once

#include "core/data/DataSet.h"
#include "framework/dialogs/PrintReports.h"
#include "framework/report/Report.h"

#include <QComboBox>
#include <QDialog>
#include <QLineEdit>
#include <QPointer>

#include <functional>
#include <vector>

class QTableView;

namespace zx {

class DataSetModel;
class TJClient;

// "Создание печатной формы": a name and the print form to start from (none:
// an empty page). OK stores the new print form and holds its id.
class TfmPrintReportCreate : public QDialog {
    Q_OBJECT
public:
    TfmPrintReportCreate(TPrintReports& owner, TDataSet& list, const QString& interfaceName,
                         QWidget* parent = nullptr);

    QLineEdit* edName;
    QComboBox* edTemplate;
    // Loads the chosen print form by id; the print menu's loader unless set.
    std::function<TReport&(int)> LoadReport;
    // The new row's id after OK.
    int newId() const { return m_newId; }
    // OK: raises the name's error; stores the print form.
    void create();
    void accept() override;

private:
    TPrintReports& m_owner;
    QString m_interfaceName;
    TReport m_report;
    int m_newId = 0;
};

// "Наименование печатной формы": a new name for a stored print form.
class TfmPrintReportRename : public QDialog {
    Q_OBJECT
public:
    TfmPrintReportRename(int id, const QString& name, TJClient& client, QWidget* parent = nullptr);

    QLineEdit* edName;
    // OK: raises the name's error; renames on the server.
    void rename();
    void accept() override;
    // The name as stored.
    QString name() const { return m_name; }

private:
    int m_id;
    TJClient& m_client;
    QString m_name;
};

// "Настройка печатных форм": the built-in and stored print forms of one
// entity interface; the user hides them from his own menu, and creates,
// designs, renames and deletes stored ones (his own, or any as Admin).
class TfmPrintReports : public QDialog {
    Q_OBJECT
public:
    TfmPrintReports(TPrintReports& owner, const std::vector<TReport*>& reports, QWidget* form,
                    const QString& interfaceName, TBeforePrintProc beforePrint, QWidget* parent = nullptr);
    ~TfmPrintReports() override;

    // Rows: id, name, sys_user, sys_user_id, hidden.
    TDataSet& list() { return m_list; }
    QTableView* grid() const { return m_grid; }
    // The report the designer edits.
    TReport& report() { return m_report; }

    // Replaceable steps: the designer (true when it changed the report) and
    // the two small dialogs (true on OK).
    std::function<bool(TReport&)> Design;
    std::function<bool(TfmPrintReportCreate&)> ExecCreate;
    std::function<bool(TfmPrintReportRename&)> ExecRename;

    // The commands, on the current row; each raises its errors.
    void createReport();
    void editReport(bool afterCreate = false);
    void renameReport();
    void deleteReport();
    // "Закрыть": stores the hidden marks and closes.
    void closeAndStore();
    // The value stored for the hidden marks now.
    QString hiddenValue();

private:
    bool isAdmin() const;
    void setNamesReadOnly(bool on);
    // Raises the built-in and author errors of one command.
    void check(const char* builtIn, const char* notAuthor);
    TField* f(const char* name) const { return m_list.fieldByName(QString::fromLatin1(name)); }
    bool locateCached(int id);

    TPrintReports& m_owner;
    std::vector<TReport*> m_reports;
    QPointer<QWidget> m_form;
    QString m_interfaceName;
    TBeforePrintProc m_beforePrint;
    TDataSet m_list;
    TReport m_report;
    DataSetModel* m_model;
    QTableView* m_grid;
};

} // namespace zx
