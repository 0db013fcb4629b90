#pragma once

#include "core/data/JTable.h"
#include "framework/report/Report.h"

#include <QDateTime>
#include <QDialog>
#include <QString>

#include <functional>
#include <memory>

class QProgressBar;
class QPushButton;

namespace zx {

class TDataSet;
class TJClient;
struct TFmPrintReportArgs;

// The kinds of documents the print dialog puts into the waybill's packet.
struct TWaybillPrintChoice {
    bool emplDistr = false;
    bool vmService = false;
    bool serviceReq = false;
    bool deliveryOrder = false;
    bool ttn = false;

    bool any() const { return emplDistr || vmService || serviceReq || deliveryOrder || ttn; }
};

// The kinds of the packet's items, each printed by its own form.
enum TWaybillPacketItemKind {
    wpkServiceRequest = 1, // frDocServiceRequestCard
    wpkVmService = 2,      // frVMCard_VmService
    wpkDeliveryOrder = 3,  // frDocDeliveryOrderCard
    wpkEmplDistr = 4,      // frDocEmplDistrCard
    wpkTTN = 5,            // frTTN
};

// The packet's items of the waybill (reportType, id, planned_arrival_dt):
// the issues and their notes first, then trip by trip its requests, a
// machine form for every machine standing at a point to be served, and the
// orders loaded or unloaded there; cancelled requests and orders, and rows
// without a status, left out. Empty when nothing is chosen.
QString WaybillPacketItemsSql(qint64 waybillId, const TWaybillPrintChoice& choice);

// A text as the report's expressions read it: in single quotes, those inside
// doubled.
QString QuotedReportText(const QString& text);

// "Пакет документов путевого листа №% от %. ", quoted for the report.
QString WaybillPacketTitle(const QString& docNo, const QDateTime& docDt);

// The form that prints an item of the given kind; any other kind raises
// "Unknown report type (TfmMain.fiDocWaybillCardPrintReport).".
std::shared_ptr<TReport> WaybillPacketReportOf(int kind);

// "Формирование отчёта": makes the packet, the waybill's form first, then
// every item's form with the packet's variables, a step of the bar each; it
// starts by itself once shown. "Отмена" stops it between two items.
// Accepted when the packet is complete; rejected when cancelled or when
// something failed, which is shown as a warning.
class TfmWaybillPacketProgress : public QDialog {
    Q_OBJECT
public:
    // items: the rows of WaybillPacketItemsSql; header: the waybill card's
    // record (id, docNo, docDt, employee); waybillForm: the form printed
    // first.
    TfmWaybillPacketProgress(TDataSet& items, const TDataSet& header, const TReport& waybillForm,
                             QWidget* parent = nullptr);
    ~TfmWaybillPacketProgress() override;

    QProgressBar* pbProgress = nullptr;
    QPushButton* btCancel = nullptr;

    // The pages made, and the packet's name: that of the waybill's form, or
    // "Пакет документов путевого листа" when other documents joined it.
    TPreparedReport packet;
    QString packetName;

    // Called before each item is made, with its number from 0: the tests
    // and the look of the window at work.
    static std::function<void(TfmWaybillPacketProgress&, int item)>& OnItem();

    // Makes the packet; what the timer runs once the window shows.
    void build();

protected:
    void showEvent(QShowEvent* event) override;

private:
    void makePacket();

    TDataSet& m_items;
    const TDataSet& m_header;
    const TReport& m_waybillForm;
    bool m_cancelled = false;
    bool m_started = false;
};

// fiDocWaybillCardPrintReport: the waybill's form printed as its packet,
// the documents chosen in "Печать путевого листа" after it; nothing chosen,
// the form alone the usual way. Other forms are left alone.
void fiDocWaybillCardPrintReport(TFmPrintReportArgs& a);

} // namespace zx
