#pragma once

#include "framework/base/FmInterface.h"

#include <QObject>
#include <QString>

namespace zx {

class TfmCard;

// "Начисление арендной платы": a month's rent per machine and point, owed to
// the place's owner under his contract and paid by cash expense orders and
// outgoing payment orders made from the accrual per landlord and contract.
class TRentInterfaces : public QObject {
    Q_OBJECT
public:
    explicit TRentInterfaces(QObject* owner);

    TFmInterface* fiDocRent = nullptr;
    TFmInterface* fiDocRentCard = nullptr;

    static QString pageVMs();
    static QString pagePayments();
    static QString actionFill();
    static QString actionCashExpense();
    static QString actionBankExpense();

    static void fiDocRentFormCreate(TFmCreateArgs& a);
    static void fiDocRentCardFormCreate(TFmCreateArgs& a);
    static void fiDocRentCardAfterInsert(TFmTableArgs& a);
    static void fiDocRentCardAfterRefresh(TFmTableArgs& a);
    static void fiDocRentCardBeforePost(TFmTableArgs& a);
    static void fiDocRentCardFieldChange(TFmFieldChangeArgs& a);
    static void fiDocRentCardActionClick(TFmActionArgs& a);
    static void fiDocRentCardButtonColumnClick(TFmButtonColumnArgs& a);
    static void fiDocRentCardGridDrawCell(TFmGridDrawArgs& a);

    // "Заполнить список ТА": the machines and points of the month with their
    // days and last month's amounts, where the page has no such line yet.
    static void fill(TfmCard& card);
    // Where the line's machine stood in the document's month: point,
    // landlord, contract and days.
    static void lookUpPlacement(TfmCard& card, TDataSet& line);
    // The payments page re-read for the card's record.
    static void loadPayments(TfmCard& card);
};

} // namespace zx
