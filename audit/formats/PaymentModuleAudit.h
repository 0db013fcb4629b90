#pragma once

#include "audit/formats/AuditSheetWriter.h"

#include <QByteArray>
#include <QString>

#include <array>
#include <cstdint>
#include <vector>

namespace zx {

class TAuditSheet;

struct TPaymentModuleProduct {
    int number = 0;
    QString name;
    quint32 standardPrice = 0;
    quint32 standardCounter = 0;
    quint32 discountPrice = 0;
    quint32 discountCounter = 0;
    quint32 card1Price = 0;
    quint32 card1Counter = 0;
    quint32 card2Price = 0;
    quint32 card2Counter = 0;
    quint32 testCounter = 0;
};

// A coin acceptor, bill validator or cashless system as the module names it;
// all texts empty when the audit does not carry it.
struct TPaymentModuleDevice {
    QString manufacturerCode;
    QString serialNumber;
    QString model;
    QString softwareVersion; // eight upper-case hex digits
    bool isEmpty() const
    {
        return manufacturerCode.isEmpty() && serialNumber.isEmpty() && model.isEmpty() && softwareVersion.isEmpty();
    }
};

// The audit a payment module reports of itself: money totals, its devices and
// per-product prices and vend counters. Kept in blocks of a type byte, a
// 16-bit length and the data; the text form ("PM*type*v*v...") converts to it.
class TPaymentModuleAudit {
public:
    static constexpr qint64 kNotCarried = -1;

    // The first line of each type 0-11, in type order; a value that is empty
    // or no 32-bit number is -1. Raises zx::Error naming the type when a line
    // holds more values than a block's length can count.
    static QByteArray textToBinary(const QString& text);
    // Never reads past the data: a block header cut short ends the audit and a
    // value not wholly inside its block is not read.
    void parse(const QByteArray& blocks);

    // In the order of the block: bills received, cash taken out by hand, cash
    // to the cash box, coins to the change tubes, loaded into the tubes by
    // hand, paid out, overpay, card 1 credits and debits, card 2 credits and
    // debits, credit given remotely.
    quint32 billsReceived = 0;
    quint32 cashTakenByHand = 0;
    quint32 cashToCashBox = 0;
    quint32 coinsToTubes = 0;
    quint32 tubesLoadedByHand = 0;
    quint32 cashPaidOut = 0;
    quint32 overpay = 0;
    quint32 card1Credits = 0;
    quint32 card1Debits = 0;
    quint32 card2Credits = 0;
    quint32 card2Debits = 0;
    quint32 remoteCredit = 0;

    // kNotCarried unless the block holds them.
    qint64 coinAcceptorAmount = kNotCarried;
    qint64 recyclerBillsIn = kNotCarried;
    qint64 recyclerBillsOut = kNotCarried;
    qint64 recyclerBillsLoaded = kNotCarried;
    qint64 recyclerBillsTaken = kNotCarried;
    qint64 recyclerAmount = kNotCarried;
    qint64 unrecognisedBills = kNotCarried;
    qint64 unrecognisedCoins = kNotCarried;
    qint64 recognisedBills = kNotCarried;
    qint64 recognisedCoins = kNotCarried;

    // coin acceptor, bill validator, cashless systems 1 and 2
    std::array<TPaymentModuleDevice, 4> devices;
    std::vector<TPaymentModuleProduct> products;

    // Bills received, cash to the cash box and coins to the tubes, which
    // together pass 32 bits.
    qint64 cashReceived() const { return qint64(billsReceived) + cashToCashBox + coinsToTubes; }
};

// Empty for a value with all 32 bits set (no price), else the decimal value.
QString OptionalCounterText(quint32 value);

// The parsed audit as the audit page shows it; location is not shown.
void showPaymentModuleAudit(TAuditSheet& sheet, const QByteArray& blocks, const TAuditRecordTexts& record);

} // namespace zx
