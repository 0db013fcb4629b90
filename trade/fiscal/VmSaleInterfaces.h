#pragma once

#include "framework/base/FmInterface.h"

#include <QObject>
#include <QString>

namespace zx {

class TDataSet;
class TfmCard;
class TJClient;
class TJTransport;

// Fiscal receipts ("Кассовые чеки"): the machines' sales and the payments
// entered by hand that the server fiscalises. The list and the lines list
// show each receipt's state in colour (bold where duplicates were printed);
// the card shows one receipt with its lines, its fiscal document and its
// duplicates, and is read-only once saved. A new receipt may start from an
// incoming payment order, whose request gives its lines. A receipt the
// server gave up on goes back in its queue by a command of the list.
class TVmSaleInterfaces : public QObject {
    Q_OBJECT
public:
    TVmSaleInterfaces(QObject* owner, TJClient* connection);

    TFmInterface* fiVmSale = nullptr;
    TFmInterface* fiVmSaleCard = nullptr;
    TFmInterface* fiVmSaleDetail = nullptr;

    static QString actionTestReceipt();  // "Тестовый чек"
    static QString actionLines();        // "Товарные позиции кассовых чеков"
    static QString actionRetry();        // "Повторить фискализацию"
    static QString pageGoods();          // "Товары"
    static QString pageFiscalDocument(); // "Фискальный документ"
    static QString pageDuplicates();     // "Задвоенные чеки"

    // The lines list's FROM: the receipts of the period found through the
    // receipt date index and the lines' key, the plan in a Firebird section.
    static QString detailFrom(const QString& dateIndex, const QString& saleKey);

    void fiVmSaleFormCreate(TFmCreateArgs& a);
    static void fiVmSaleActionClick(TFmActionArgs& a);
    static void fiVmSaleGridDrawCell(TFmGridDrawArgs& a);
    // "Повторить фискализацию": the receipt given up on goes back in the
    // server's queue, once what kept it from being made is mended; returns
    // whether it went. A receipt printed or still waiting is refused.
    static bool retryFiscalisation(TJTransport& connection, int receiptId);
    static QString retryRefusedText();
    void fiVmSaleCardFormCreate(TFmCreateArgs& a);
    static void fiVmSaleCardAfterRefresh(TFmTableArgs& a);
    static void fiVmSaleCardCalcFields(TFmTableArgs& a);
    void fiVmSaleCardFieldChange(TFmFieldChangeArgs& a);
    void fiVmSaleDetailFormCreate(TFmCreateArgs& a);
    static void fiVmSaleDetailMenuEdit(TFmMenuArgs& a);
    // "Создать кассовый чек" of an incoming payment order's card.
    void bankIncomeReceiptClick(TFmActionArgs& a);

private:
    TJClient* client() const;
    int tableId(const QString& table) const;
    void fillFromBankIncome(TfmCard& card, int orderId);
    void appendRequestLines(TfmCard& card, int requestId);

    TJClient* m_connection;
};

} // namespace zx
