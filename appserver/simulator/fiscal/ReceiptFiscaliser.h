#pragma once

#include "appserver/base/FbDatabase.h"
#include "core/wire/JValue.h"

#include <QDateTime>
#include <QString>

#include <functional>

namespace zx {

// The fiscal server's side of a receipt (tbVmSale): it picks the register
// that prints it (the one pinned to the machine, else one of the firm's,
// found by INN, in its fiscal mode and behind a fiscal server on line),
// prints it and writes the fiscal document into the receipt. A register
// that cannot print now leaves an error on the receipt and the receipt is
// tried again on the next pass; the fifth error, or lines that do not make
// the receipt's sum, make its creation impossible. A register whose answer
// gets lost prints the receipt twice: the first document is kept as a
// duplicate.
class TReceiptFiscaliser {
public:
    enum class TOutcome {
        Printed,
        Failed,     // an error written on the receipt; tried again later
        Impossible, // never tried again
        Skipped,    // printed already, impossible, or not for this service
        Missing,    // no such receipt (yet)
    };

    // Errors a receipt takes before its creation becomes impossible.
    static constexpr int kMaxErrors = 5;
    // A register's shift may stay open this long.
    static constexpr int kShiftHours = 24;
    // Receipts one pass takes at most; the rest wait for the next.
    static constexpr int kReceiptsPerPass = 500;

    // Called with the register after it printed a document, so that it tells
    // the fiscal data operator.
    using TPrinted = std::function<void(int cashRegisterId)>;

    // Receipts saved without a fiscal document are fiscalised by this
    // server when setting 1030 holds bit 1 (-1 counts as 1; unset too).
    static bool serviceOn(TFbTransaction& tr);

    static TOutcome fiscalise(TFbTransaction& tr, int receiptId, const QDateTime& at, const TPrinted& printed = {});
    // Every receipt that waits, oldest first; returns how many were printed.
    static int pass(TFbTransaction& tr, const QDateTime& at, const TPrinted& printed = {});

    // A receipt of the machine's sale: its firm, point, address, place and
    // serial number, a sale ("Приход"), paid as given; at is a timestamp the
    // statement casts. Without a machine, a receipt of no one's. Returns its id.
    static int insertMachineReceipt(TFbTransaction& tr, const TJValue& vmId, const TJValue& at, double cash,
                                    double cashless);
    // One line; a nomenclature id the catalogue does not know is left out.
    static void insertLine(TFbTransaction& tr, int receiptId, const TJValue& nomenclatureId, const QString& name,
                           double quantity, double price, int paymentMode, int subjectSign);

    static QString noRegisterText() { return QStringLiteral("Нет доступной ККТ организации."); }
    static QString sumMismatchText() { return QStringLiteral("Сумма позиций не равна сумме чека."); }
    static QString longShiftText() { return QStringLiteral("Смена открыта более 24 часов."); }
};

} // namespace zx
