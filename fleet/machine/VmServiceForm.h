#pragma once

#include <QString>

#include <memory>

namespace zx {

class TReport;
struct TReportTemplate;

// The paper form an operator takes to a machine and fills in by hand: the
// machine, what its last service left in each cell and container, the drinks
// and prices of its last posted service, with blank columns for what he
// loads, takes out and counts. The report reads the machine by its variable
// "ID"; "docWaybill_id", "DOC_DATE", "OPERATOR" and "WAYBILL_PACKET" are set by
// whoever prints it (the machine card: 0 and empty texts).
class TVmServiceForm {
public:
    static const QString& reportName(); // "Бланк обслуживания ТА"

    // The data sets, by the names the template's bands walk.
    static QString mainSql();   // tbMain: one row, the ID in its one parameter
    static QString snackSql();  // tbSnack: the snack cells of tbVM.last_docVmService_id
    static QString fillerSql(); // tbFiller: the containers of that document
    static QString drinkSql();  // tbDrink: the drink cells of the latest posted document

    static TReportTemplate reportTemplate();
    static std::shared_ptr<TReport> report();
    // What the machine card sets before it prints the form.
    static void setCardVariables(TReport& report);
};

} // namespace zx
