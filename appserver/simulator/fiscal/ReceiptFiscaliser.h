#pragma once

#include "appserver/base/FbDatabase.h"
#include "core/wire/JValue.h"

#include <QDateTime>
#include <QString>

#include <functional>

namespace zx {

struct TFiscalServiceSetting;

// The fiscal server's side of a receipt (tbVmSale): it picks the register
// that prints it (the one pinned to the machine, else one of the firm's,
// found by INN, in its fiscal mode and behind a fiscal server on line),
// prints it and writes the fiscal document into the receipt. A register
// that cannot print now leaves an error on the receipt and the receipt is
// tried again on the next pass, for as long as it takes; only a fault of
// the receipt itself (lines that do not make its sum, a wait past the
// setting's delay) makes its creation impossible, and a user may put such a
// receipt back in the queue. When a register's answer gets lost the server
// asks it for its last fiscal document and takes that when it is the
// receipt's: one sale, one document. Setting 1030 chooses the services,
// tried in the order of their bits: the first that can take the receipt's
// firm makes it (the own registers, a Kit Online account of the firm, the
// proprietary server, the firm's Checkbox cashier). The employees the
// setting names are told by SMS and e-mail of each receipt given up and of
// each one our registers printed that has not reached the operator within
// the setting's delay.
class TReceiptFiscaliser {
public:
    enum class TOutcome {
        Printed,
        Failed,     // an error written on the receipt; tried again later
        Impossible, // never tried again
        Skipped,    // printed already, impossible, or not for this service
        Missing,    // no such receipt (yet)
    };

    // A register's shift may stay open this long.
    static constexpr int kShiftHours = 24;
    // Receipts one pass takes at most; the rest wait for the next.
    static constexpr int kReceiptsPerPass = 500;

    // Called with the register after it printed a document, so that it tells
    // the fiscal data operator.
    using TPrinted = std::function<void(int cashRegisterId)>;

    enum class TNotice { NotCreated = 1, NotSent = 2 };

    // Whether setting 1030 names any service (unset: the own registers).
    static bool serviceOn(TFbTransaction& tr);

    static TOutcome fiscalise(TFbTransaction& tr, int receiptId, const QDateTime& at, const TPrinted& printed = {});
    static TOutcome fiscalise(TFbTransaction& tr, const TFiscalServiceSetting& setting, int receiptId,
                              const QDateTime& at, const TPrinted& printed = {});
    // A register's shift open longer than kShiftHours is closed; returns
    // whether it was.
    static bool closeOverdueShift(TFbTransaction& tr, int cashRegisterId, const QDateTime& at);
    // The notice of a receipt to every employee the setting names, by the
    // ways it names, once a receipt and kind; employees without the
    // address are passed by.
    static void notify(TFbTransaction& tr, const TFiscalServiceSetting& setting, int receiptId, TNotice notice,
                       const QDateTime& at);
    // Notices of the receipts still not sent past the delay; returns how
    // many receipts were found.
    static int notifyUnsent(TFbTransaction& tr, const TFiscalServiceSetting& setting, const QDateTime& at);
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
    static QString noAnswerText(int cashRegisterId)
    {
        return QStringLiteral("ККТ № %1 не отвечает.").arg(cashRegisterId);
    }
    static QString sumMismatchText() { return QStringLiteral("Сумма позиций не равна сумме чека."); }
    static QString longShiftText() { return QStringLiteral("Смена открыта более 24 часов."); }
    static QString kitOnlineRefusedText() { return QStringLiteral("Kit Online: неверные учётные данные."); }
    static QString checkboxRefusedText() { return QStringLiteral("Checkbox: неверные учётные данные."); }
    static QString proprietaryDownText() { return QStringLiteral("Проприетарный сервер недоступен."); }
    static QString overdueText(int minutes)
    {
        return QStringLiteral("Чек не сформирован за %1 мин.").arg(minutes);
    }

private:
    static TOutcome printOnRegister(TFbTransaction& tr, const TFiscalServiceSetting& setting, int receiptId, int id,
                                    const QDateTime& at, const TPrinted& printed);
};

} // namespace zx
