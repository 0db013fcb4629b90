#pragma once

#include <QtGlobal>

#include <memory>

class QWidget;

namespace zx {

class TReport;
struct TFmActionArgs;
struct TFmGridDrawArgs;

// What the operators' goods documents offer the subsystems above stock/;
// they reach it through stock/StockServices.h.

// ---- Goods issued to operators
// What the waybill card of the logistics windows uses to make its issues
// and print them in its document packet.

// The options of the server's forecast of one issue's goods (request 1021).
struct TOperatorGoodsOptions {
    int interval = 30; // days of sales analysed
    int percent = 0;   // the forecast raised by
    bool allNomenclatures = false;
    bool defineKeepingTime = false;
    int keepingTimeShift = 0;
};
// "Заполнение списка товаров" (TfmOperatorGoodsDialog): shown modally with
// the user's last inputs; true on OK, which stores them, with options.
bool executeOperatorGoodsDialog(QWidget* parent, TOperatorGoodsOptions& options);

// The options with which the server creates a waybill's issues (request
// 1022).
struct TEmplDistrsOptions {
    qint64 warehouseId = 0;
    int interval = 30;
    int percent = 0;
    bool allNomenclatures = false;
    bool separateByPoints = true;
    bool skipOnError = false;
    bool isActual = true;
    bool defineKeepingTime = false;
    int keepingTimeShift = 0;
};
// "Создание выдач оператору" (TfmDocEmplDistrDialog): true on OK, which
// demands a warehouse and stores the inputs, with options.
bool executeDocEmplDistrDialog(QWidget* parent, TEmplDistrsOptions& options);

// The print forms of an issue to an operator: the issue
// (frDocEmplDistrCard), its spread over the machines (frDocEmplDistrCardVM)
// and its consignment note (frTTN). Each reads the issue given by the report
// variable ID and prints WAYBILL_PACKET before its page counter.
std::shared_ptr<TReport> emplDistrCardReport();
std::shared_ptr<TReport> emplDistrCardVMReport();
std::shared_ptr<TReport> ttnReport();

// ---- The goods side of the waybill card
// The handlers the waybill card (fiDocWaybillCard) binds. Its action
// "Создать выдачи оператору": saves a changed waybill after the user agreed,
// asks for the options ("Создание выдач оператору") and has the server
// create the round's issues, then reloads the page "Выдачи оператору" and
// tells how many it created with the server's warnings.
void fiDocWaybillCardActionClick(TFmActionArgs& a);
// The footers of planned_delay and real_delay on its page "Маршрут": the
// total delay in hours and minutes ("25:00" for 1500 minutes).
void fiDocWaybillCardGridDrawFooter(TFmGridDrawArgs& a);

} // namespace zx
