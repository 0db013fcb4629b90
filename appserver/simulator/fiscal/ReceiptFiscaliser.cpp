#include "appserver/simulator/fiscal/ReceiptFiscaliser.h"

#include "core/text/Error.h"
#include "appserver/simulator/SimulatorRows.h"
#include "appserver/simulator/fiscal/CashRegisterDevice.h"
#include "core/wire/JValue.h"

#include <QByteArray>

#include <algorithm>
#include <cmath>
#include <vector>

namespace zx {

using namespace sim;

namespace {

// The fiscal server type this simulator stands for (tbFiscalServerType).
constexpr int kOwnFiscalServer = 1;
constexpr int kFiscalServiceSetting = 1030;

TJValue at_(const QDateTime& at)
{
    return T(DateTimeToDays(at));
}

qint64 kopecks(const TJValue& v)
{
    return v.isNull() ? 0 : qint64(std::llround(v.toDouble() * 100));
}

void recordError(TFbTransaction& tr, int receiptId, const QString& text, const QDateTime& at, bool impossible)
{
    tr.database().execute(
        tr,
        "update tbVmSale set cashRegisterError = ?, cashRegisterError_dt = ?, "
        "cashRegisterError_cnt = coalesce(cashRegisterError_cnt, 0) + 1, "
        "creationIsImpossible = case when ? = 1 or coalesce(cashRegisterError_cnt, 0) + 1 >= ? then 1 "
        "else coalesce(creationIsImpossible, 0) end where id = ?",
        {S(text.left(1000)), at_(at), I(impossible ? 1 : 0), I(TReceiptFiscaliser::kMaxErrors), I(receiptId)});
}

// The register that prints the receipt: the machine's own, else the first of
// the firm's that can.
int registerFor(TFbTransaction& tr, const TJValue& vmId, const QString& inn)
{
    TFbDatabase& db = tr.database();
    if (!vmId.isNull()) {
        const TJValue pinned = db.selectValue(tr,
                                              "select first 1 s.id from tbSimCashRegister s join tbCashRegister r on "
                                              "r.id = s.id where s.vm_id = ? and r.isDeleted = 0 order by s.id",
                                              {vmId});
        if (!pinned.isNull())
            return pinned.toInt();
    }
    if (inn.isEmpty())
        return 0;
    const TJValue own = db.selectValue(
        tr,
        "select first 1 r.id from tbCashRegister r left join tbSimCashServer ss on ss.id = r.cashServer_id "
        "where r.inn = ? and r.isDeleted = 0 and r.fnLifeStage = 3 and r.cashServer_id is not null "
        "and coalesce(ss.isOnline, 1) = 1 order by r.id",
        {S(inn)});
    return own.isNull() ? 0 : own.toInt();
}

} // namespace

bool TReceiptFiscaliser::serviceOn(TFbTransaction& tr)
{
    const TJValue v = tr.database().selectValue(tr, "select constValue from tbConst where constType = ?",
                                                {I(kFiscalServiceSetting)});
    const QString text = v.isNull() ? QString() : v.toString().trimmed();
    if (text.isEmpty())
        return true;
    bool ok = false;
    qint64 mask = text.toLongLong(&ok);
    if (!ok)
        return false;
    if (mask == -1)
        mask = 1;
    return (mask & 1) != 0;
}

TReceiptFiscaliser::TOutcome TReceiptFiscaliser::fiscalise(TFbTransaction& tr, int receiptId, const QDateTime& at,
                                                           const TPrinted& printed)
{
    TFbDatabase& db = tr.database();
    const std::vector<TFbRow> rows = db.select(
        tr,
        "select S.vm_id, coalesce(nullif(trim(S.inn), ''), trim(F.inn)), S.fd, coalesce(S.creationIsImpossible, 0), "
        "S.amount, S.cash_amount, S.cashless_amount, S.prepayment, S.postpayment, S.oppositePayment, S.isDeleted "
        "from tbVmSale S left join tbFirm F on F.id = S.firm_id where S.id = ?",
        {I(receiptId)});
    if (rows.empty())
        return TOutcome::Missing;
    const TFbRow& r = rows.front();
    if (!r[2].isNull() || r[3].toInt() != 0 || r[10].toInt() != 0 || !serviceOn(tr))
        return TOutcome::Skipped;

    // The payments must make the lines' sum; cash, when not given, is what
    // the other payments leave of it.
    const std::vector<TFbRow> lines = db.select(
        tr, "select count(*), coalesce(sum(round(price * quantity, 2)), 0), min(price), min(quantity) "
            "from tbVmSaleDetail where vmSale_id = ?",
        {I(receiptId)});
    const qint64 linesSum = kopecks(lines.front()[1]);
    const qint64 others = kopecks(r[6]) + kopecks(r[7]) + kopecks(r[8]) + kopecks(r[9]);
    const qint64 paid = r[5].isNull() ? std::max(linesSum, others) : kopecks(r[5]) + others;
    if (lines.front()[0].toInt() == 0 || linesSum <= 0 || paid != linesSum || lines.front()[2].toDouble() < 0
        || lines.front()[3].toDouble() <= 0) {
        recordError(tr, receiptId, sumMismatchText(), at, true);
        return TOutcome::Impossible;
    }

    const int id = registerFor(tr, r[0], r[1].toString().trimmed());
    if (id == 0) {
        recordError(tr, receiptId, noRegisterText(), at, false);
        return TOutcome::Failed;
    }
    try {
        TCashRegisterState reg = TCashRegisterDevice::load(tr, id);
        if (reg.cashServerId == 0 || !reg.serverOnline)
            refuse(TCashRegisterDevice::offlineText(reg.cashServerName));
        if (reg.stage == 7 || reg.stage == 15)
            refuse(QStringLiteral("Архив фискального накопителя кассы %1 закрыт.").arg(id));
        if (reg.stage != 3)
            refuse(QStringLiteral("ККТ № %1 не зарегистрирована.").arg(id));
        if (reg.paperOut)
            refuse(QStringLiteral("В ККТ № %1 закончилась бумага.").arg(id));
        // A shift may not outlast a day: the register refuses the receipt and
        // the server closes the shift, so that the next try opens a new one.
        const TJValue openedAt = db.selectValue(
            tr, "select shiftOpenedAt from tbSimCashRegister where id = ? and isShiftOpen = 1", {I(id)});
        if (reg.shiftOpen && !openedAt.isNull()
            && DaysToDateTime(openedAt.toDays()).secsTo(at) > qint64(kShiftHours) * 3600) {
            TCashRegisterDevice::addDocument(tr, id, "shiftClose", at);
            db.execute(tr, "update tbSimCashRegister set isShiftOpen = 0 where id = ?", {I(id)});
            if (printed)
                printed(id);
            refuse(longShiftText());
        }
        if (reg.lostAnswer) {
            // The register printed, the answer never came, the server asked
            // again: the first document stays with the receipt as a duplicate.
            const auto [first, number] = TCashRegisterDevice::printReceipt(tr, reg, at);
            db.execute(tr,
                       "insert into tbVmSaleDuplicate (vmSale_id, cashRegister_id, regNumber, fd, fp, cashRegister_dt, "
                       "checkCreation_dt) values (?, ?, ?, ?, ?, ?, ?)",
                       {I(receiptId), I(id), S(reg.registrationNumber), I(first.number), L(first.sign),
                        at_(first.at), at_(at)});
            db.execute(tr, "update tbVmSale set duplicate_cnt = coalesce(duplicate_cnt, 0) + 1 where id = ?",
                       {I(receiptId)});
            reg.shiftOpen = true;
            reg.shiftReceipts = number;
        }
        const auto [doc, number] = TCashRegisterDevice::printReceipt(tr, reg, at);
        db.execute(tr,
                   "update tbVmSale set fd = ?, fp = ?, cashRegister_dt = ?, checkCreation_dt = ?, cashRegister_id = ?, "
                   "fiscalServer = ? where id = ?",
                   {I(doc.number), L(doc.sign), at_(doc.at), at_(at), I(id), I(kOwnFiscalServer), I(receiptId)});
        if (printed)
            printed(id);
        return TOutcome::Printed;
    } catch (const Error& e) {
        // The register's refusal; the receipt keeps it and is tried again.
        recordError(tr, receiptId, e.message(), at, false);
        return TOutcome::Failed;
    }
}

int TReceiptFiscaliser::insertMachineReceipt(TFbTransaction& tr, const TJValue& vmId, const TJValue& at, double cash,
                                             double cashless)
{
    TFbRow out;
    tr.database()
        .prepare(tr,
                 "insert into tbVmSale (terminal_dt, isOnline, vm_id, point_id, terminal_id, firm_id, inn, kpp, "
                 "taxationModeCode, paymentType_id, cash_amount, cashless_amount, address, place, serialNumber) "
                 "select cast(? as timestamp), 1, V.id, V.point_id, V.terminal_id, F.id, F.inn, F.kpp, "
                 "TM.cashRegisterCode, 1, ?, ?, P.address, V.location, V.serialNumber from rdb$database "
                 "left join tbVM V on V.id = ? left join tbPoint P on P.id = V.point_id "
                 "left join tbSubdivision SD on SD.id = P.subdivision_id "
                 "left join tbFirm F on F.id = coalesce(V.firm_id, SD.firm_id) "
                 "left join tbTaxationMode TM on TM.id = F.taxationMode_id returning id")
        ->execute(tr, {at, D(cash), D(cashless), vmId}, &out);
    return out.empty() ? 0 : out[0].toInt();
}

void TReceiptFiscaliser::insertLine(TFbTransaction& tr, int receiptId, const TJValue& nomenclatureId,
                                    const QString& name, double quantity, double price, int paymentMode,
                                    int subjectSign)
{
    tr.database().execute(tr,
                          "insert into tbVmSaleDetail (vmSale_id, nomenclature_id, nomenclature_name, quantity, price, "
                          "paymentMode_id, paymentSubjectSign_id) "
                          "select ?, (select id from tbNomenclature where id = ?), ?, ?, ?, ?, ? from rdb$database",
                          {I(receiptId), nomenclatureId, S(name.left(200)), D(quantity), D(price), I(paymentMode),
                           I(subjectSign)});
}

int TReceiptFiscaliser::pass(TFbTransaction& tr, const QDateTime& at, const TPrinted& printed)
{
    if (!serviceOn(tr))
        return 0;
    const std::vector<TFbRow> waiting = tr.database().select(
        tr,
        QByteArray("select first ") + QByteArray::number(kReceiptsPerPass)
            + " id from tbVmSale where fd is null and coalesce(creationIsImpossible, 0) = 0 and isDeleted = 0 "
              "order by id");
    int done = 0;
    for (const TFbRow& w : waiting)
        if (fiscalise(tr, w[0].toInt(), at, printed) == TOutcome::Printed)
            ++done;
    return done;
}

} // namespace zx
