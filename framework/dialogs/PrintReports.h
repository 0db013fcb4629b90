#pragma once

#include "core/data/JTable.h"
#include "framework/report/Report.h"

#include <QObject>
#include <QPoint>
#include <QPointer>
#include <QString>
#include <QWidget>

#include <functional>
#include <memory>
#include <vector>

class QMenu;

namespace zx {

class TJClient;
class TfmManager;

// Called before a report of a form prints (design false) or opens in the
// designer (design true): binds the form's data to the report data sets; done
// = true stops the printing.
using TBeforePrintProc = std::function<void(QWidget* form, TReport& report, bool design, bool& done)>;

// Where the print menu of a print button pops up: one pixel below the
// button, also when the button is hidden in its tool bar's overflow.
QPoint PrintMenuPosition(QWidget* button);

// A form's built-in print forms as the print menu takes them.
std::vector<TReport*> BuiltInReports(const std::vector<std::shared_ptr<TReport>>& reports);

// The report functions "intInWordsRu" and "moneyInWordsRu"; the form manager
// registers them, so any program with one has them.
void RegisterReportFunctions();

// The print menu of lists and cards, owned by the form manager: the form's
// built-in reports, the stored print forms of its entity interface (a cached
// list read once without bodies), the data sets "table" to "table3" that a
// form binds before printing, and the way to the print-form settings.
class TPrintReports : public QObject {
    Q_OBJECT
public:
    explicit TPrintReports(TfmManager& manager);
    ~TPrintReports() override;

    // The manager's print menu, made on first use.
    static TPrintReports& of(TfmManager& manager);

    TfmManager& manager() const { return m_manager; }
    // The connection of the template list and of the settings dialog.
    TJClient* JClient = nullptr;
    // The main window's connection: JClient, and the default connection of
    // report queries bound to no database object.
    void setMainConnection(TJClient* client);
    TReportComponents& palette() { return m_palette; }

    QMenu* menu() const { return m_menu.get(); }
    // The cached template list (change tracking off).
    TJTable& templates() { return m_templates; }
    // The manager's report object that stored print forms are loaded into.
    TReport& report() { return m_report; }
    TReportDataSource& reportTable(int index) { return m_tables[size_t(index)]; }

    // Shows the preview of a report; the print preview dialog unless replaced.
    std::function<void(TReport&)> ShowPreview;
    // Runs the settings dialog; the dialog unless replaced.
    std::function<void()> OnCustomize;

    // showMenu: a right click, or a left click that should not print at once.
    void showPrintReports(QWidget* button, bool showMenu, const QString& interfaceName, QWidget* form,
                          const std::vector<TReport*>& reports, TBeforePrintProc beforePrint);
    // The menu item with this tag was chosen.
    void printReportClick(int tag);
    // Tag 0, -1, ... : a built-in report by position; otherwise the stored
    // print form with that id, its body read on first use. "Report not found
    // (id = N)." when there is none.
    TReport& getPrintReport(int tag);
    // Variables cleared (but "WAYBILL_PACKET" = ''), the four data sets detached.
    void resetPrintReportTables(TReport& report);
    // rangeBegin 1: from the current row, rangeEnd 1: to the current row.
    void setPrintReportTable(TDataSet* dataSet, int rangeBegin, int rangeEnd);
    void setPrintReportTable1(TDataSet* dataSet);
    void setPrintReportTable2(TDataSet* dataSet);
    void setPrintReportTable3(TDataSet* dataSet);
    // "Настройка...": the print-form settings of the form last shown.
    void customizePrintReports();

    // The hidden print forms of an interface, as stored (";id;...;").
    QString hiddenReports(const QString& interfaceName);
    void setHiddenReports(const QString& interfaceName, const QString& value);
    // Loads the template list unless it is loaded.
    void ensureTemplates();

    // The state of the menu last shown.
    const std::vector<TReport*>& lastReports() const { return m_reports; }
    QWidget* lastForm() const { return m_form; }
    const QString& lastInterfaceName() const { return m_interfaceName; }
    const TBeforePrintProc& lastBeforePrint() const { return m_beforePrint; }

private:
    void bindTable(int index, TDataSet* dataSet, int rangeBegin, int rangeEnd);
    void forgetClosedForm();

    TfmManager& m_manager;
    TReportComponents m_palette;
    std::unique_ptr<QMenu> m_menu;
    TJTable m_templates;
    TReport m_report;
    std::vector<TReportDataSource> m_tables;
    std::vector<TReport*> m_reports;
    QPointer<QWidget> m_form;
    bool m_shownForForm = false;
    QString m_interfaceName;
    TBeforePrintProc m_beforePrint;
};

} // namespace zx
