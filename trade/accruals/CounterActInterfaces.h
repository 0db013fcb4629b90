#pragma once

#include "framework/base/FmInterface.h"

#include <QObject>
#include <QString>

namespace zx {

class TfmCard;

// "Акты фиксации счётчиков продаж": a client's machines and their sales
// counters for a period, cell by cell, billed at the machine's or the
// contract's prices. An act can start the next period's act, which takes
// over its client, contract, group and machines.
class TCounterActInterfaces : public QObject {
    Q_OBJECT
public:
    explicit TCounterActInterfaces(QObject* owner);

    TFmInterface* fiDocCounterAct = nullptr;
    TFmInterface* fiDocCounterActCard = nullptr;

    static const QString& pageVMs();
    static const QString& pageSales();
    static const QString& actionNextPeriod();
    static const QString& actionAddVMs();
    static const QString& actionSetCounters();
    static const QString& actionContractPrices();

    static void fiDocCounterActFormCreate(TFmCreateArgs& a);
    static void fiDocCounterActActionClick(TFmActionArgs& a);
    static void fiDocCounterActCardFormCreate(TFmCreateArgs& a);
    static void fiDocCounterActCardAfterInsert(TFmTableArgs& a);
    static void fiDocCounterActCardFieldChange(TFmFieldChangeArgs& a);
    static void fiDocCounterActCardBeforePost(TFmTableArgs& a);
    static void fiDocCounterActCardActionClick(TFmActionArgs& a);

    // The previous act named by prev_docCounterAct_id taken over into the
    // card's header and its page "Торговые автоматы".
    static void takeOverPreviousAct(TfmCard& card, qint64 prevId);
    // "Создать акт на следующий период" of the card: saved first (after the
    // question) when it has changes, then the new act is opened from it.
    static void nextPeriodFromCard(TfmCard& card);
};

} // namespace zx
