#include "appserver/simulator/fiscal/ReceiptFiscaliser.h"

#include "core/text/Error.h"
#include "appserver/simulator/SimulatorRows.h"
#include "appserver/simulator/fiscal/CashRegisterDevice.h"
#include "appserver/simulator/fiscal/FiscalServiceSetting.h"
#include "core/wire/JValue.h"

#include <QByteArray>
#include <QStringList>

#include <algorithm>
#include <cmath>
#include <vector>

namespace zx {

using namespace sim;

namespace {

// The fiscal server type this simulator stands for (tbFiscalServerType).
constexpr int kOwnFiscalServer = 1;

TJValue at_(const QDateTime& at)
{
    return T(DateTimeToDays(at));
}

qint64 kopecks(const TJValue& v)
{
    return v.isNull() ? 0 : qint64(std::llround(v.toDouble() * 100));
}

int coalesceInt(const TJValue& v)
{
    return v.isNull() ? 0 : v.toInt();
}

// Only a fault of the receipt itself gives it up: a register out of paper
// or off line, a line down, a service refusing the firm's credentials are
// mended sooner or later, and the receipt waits for that however many passes
// it takes. Returns whether the error made the receipt's creation impossible
// just now.
bool recordError(TFbTransaction& tr, int receiptId, const QString& text, const QDateTime& at, bool receiptFault)
{
    TFbRow out;
    tr.database()
        .prepare(tr,
                 "update tbVmSale set cashRegisterError = ?, cashRegisterError_dt = ?, "
                 "cashRegisterError_cnt = coalesce(cashRegisterError_cnt, 0) + 1, "
                 "creationIsImpossible = case when ? = 1 then 1 else coalesce(creationIsImpossible, 0) end "
                 "where id = ? returning old.creationIsImpossible, new.creationIsImpossible")
        ->execute(tr, {S(text.left(1000)), at_(at), I(receiptFault ? 1 : 0), I(receiptId)}, &out);
    return out.size() == 2 && coalesceInt(out[0]) == 0 && out[1].toInt() == 1;
}

// The request tag the server prints a receipt with, which the register keeps
// with the document.
QString receiptTag(int receiptId)
{
    return QStringLiteral("vmSale:%1").arg(receiptId);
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

// ---- The outside services

namespace {

// A cloud service's document: numbered by the account that made it, signed
// as a register would sign it.
void cloudDocument(TFbTransaction& tr, int receiptId, const char* accounts, int accountId, int service,
                   const QDateTime& at)
{
    TFbDatabase& db = tr.database();
    TFbRow out;
    db.prepare(tr, QByteArray("update ") + accounts
                       + " set fiscalDocNumber = fiscalDocNumber + 1 where id = ? returning fiscalDocNumber")
        ->execute(tr, {I(accountId)}, &out);
    const int number = out.empty() ? 1 : out[0].toInt();
    // The service hands the document to the operator itself: it counts as sent.
    db.execute(tr,
               "update tbVmSale set fd = ?, fp = ?, cashRegister_dt = ?, checkCreation_dt = ?, cashRegister_id = null, "
               "fiscalServer = ?, sent_to_ofd = 1, cashRegisterError = null, cashRegisterError_dt = null where id = ?",
               {I(number), L(TCashRegisterDevice::fiscalSign(-service * 100000 - accountId, number, at)), at_(at),
                at_(at), I(service), I(receiptId)});
}

} // namespace

bool TReceiptFiscaliser::serviceOn(TFbTransaction& tr)
{
    return TFiscalServiceSetting::read(tr).services != 0;
}

TReceiptFiscaliser::TOutcome TReceiptFiscaliser::fiscalise(TFbTransaction& tr, int receiptId, const QDateTime& at,
                                                           const TPrinted& printed)
{
    return fiscalise(tr, TFiscalServiceSetting::read(tr), receiptId, at, printed);
}

TReceiptFiscaliser::TOutcome TReceiptFiscaliser::fiscalise(TFbTransaction& tr, const TFiscalServiceSetting& setting,
                                                           int receiptId, const QDateTime& at, const TPrinted& printed)
{
    TFbDatabase& db = tr.database();
    // A receipt put back in the queue by hand waits from then on.
    const std::vector<TFbRow> rows = db.select(
        tr,
        "select S.vm_id, coalesce(nullif(trim(S.inn), ''), trim(F.inn)), S.fd, coalesce(S.creationIsImpossible, 0), "
        "S.amount, S.cash_amount, S.cashless_amount, S.prepayment, S.postpayment, S.oppositePayment, S.isDeleted, "
        "S.firm_id, iif(Q.requeuedAt > S.terminal_dt, Q.requeuedAt, S.terminal_dt) from tbVmSale S "
        "left join tbFirm F on F.id = S.firm_id left join tbSimFiscalRequeue Q on Q.vmSale_id = S.id where S.id = ?",
        {I(receiptId)});
    if (rows.empty())
        return TOutcome::Missing;
    const TFbRow& r = rows.front();
    if (!r[2].isNull() || r[3].toInt() != 0 || r[10].toInt() != 0)
        return TOutcome::Skipped;
    const auto giveUp = [&](const QString& text) {
        if (recordError(tr, receiptId, text, at, true))
            notify(tr, setting, receiptId, TNotice::NotCreated, at);
        return TOutcome::Impossible;
    };
    // A fault of the register, the line or the service: the receipt waits.
    const auto failed = [&](const QString& text) {
        if (recordError(tr, receiptId, text, at, false))
            notify(tr, setting, receiptId, TNotice::NotCreated, at);
        return TOutcome::Failed;
    };

    // A receipt that waited longer than the setting allows is not made any more.
    if (setting.maxDelay > 0 && !r[12].isNull()
        && DaysToDateTime(r[12].toDays()).secsTo(at) > qint64(setting.maxDelay) * 60)
        return giveUp(overdueText(setting.maxDelay));
    if (setting.services == 0)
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
        || lines.front()[3].toDouble() <= 0)
        return giveUp(sumMismatchText());

    // The services in the order of their bits: the first that can take the
    // receipt's firm makes it or says why not.
    const QString inn = r[1].toString().trimmed();
    const int firmId = r[11].isNull() ? 0 : r[11].toInt();
    if (setting.uses(TFiscalServiceSetting::kOwnServers)) {
        const int id = registerFor(tr, r[0], inn);
        if (id != 0)
            return printOnRegister(tr, setting, receiptId, id, at, printed);
    }
    if (setting.uses(TFiscalServiceSetting::kKitOnline) && firmId > 0) {
        if (const auto* account = setting.kitOnlineAccount(firmId)) {
            const TJValue known = db.selectValue(
                tr,
                "select first 1 id from tbSimKitOnlineAccount where companyID = ? and login = ? and password = ? "
                "and inn = ? order by id",
                {L(account->companyId), S(account->login), S(account->password), S(inn)});
            if (known.isNull())
                return failed(kitOnlineRefusedText());
            cloudDocument(tr, receiptId, "tbSimKitOnlineAccount", known.toInt(), TFiscalServiceSetting::kKitOnline, at);
            return TOutcome::Printed;
        }
    }
    if (setting.uses(TFiscalServiceSetting::kProprietary))
        // Nothing of ours listens at the connection the setting gives.
        return failed(proprietaryDownText());
    if (setting.uses(TFiscalServiceSetting::kCheckbox) && firmId > 0) {
        const std::vector<TFbRow> firm = db.select(
            tr,
            "select trim(coalesce(checkbox_login, '')), trim(coalesce(checkbox_password, '')), "
            "trim(coalesce(checkbox_license_key, '')) from tbFirm where id = ?",
            {I(firmId)});
        if (!firm.empty() && !firm.front()[0].toString().isEmpty()) {
            const TJValue known = db.selectValue(
                tr,
                "select first 1 id from tbSimCheckboxAccount where login = ? and password = ? and license_key = ? "
                "order by id",
                {firm.front()[0], firm.front()[1], firm.front()[2]});
            if (known.isNull())
                return failed(checkboxRefusedText());
            cloudDocument(tr, receiptId, "tbSimCheckboxAccount", known.toInt(), TFiscalServiceSetting::kCheckbox, at);
            return TOutcome::Printed;
        }
    }
    return failed(noRegisterText());
}

TReceiptFiscaliser::TOutcome TReceiptFiscaliser::printOnRegister(TFbTransaction& tr,
                                                                 const TFiscalServiceSetting& setting, int receiptId,
                                                                 int id, const QDateTime& at, const TPrinted& printed)
{
    TFbDatabase& db = tr.database();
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
        if (closeOverdueShift(tr, id, at)) {
            if (printed)
                printed(id);
            refuse(longShiftText());
        }
        const QString tag = receiptTag(receiptId);
        TFiscalDocument doc;
        if (reg.lostAnswer != 0) {
            // The answer to the print never came. Printing again would make
            // a second fiscal document of one sale: the register is asked
            // for its last document instead, which is the receipt when the
            // print reached it; else the receipt waits for the next pass.
            if (reg.lostAnswer == TCashRegisterState::kAnswerLost)
                TCashRegisterDevice::printReceipt(tr, reg, at, "receipt", tag);
            doc = TCashRegisterDevice::lastDocument(tr, id);
            if (doc.number == 0 || doc.kind != QLatin1String("receipt") || doc.requestTag != tag)
                refuse(noAnswerText(id));
        } else {
            doc = TCashRegisterDevice::printReceipt(tr, reg, at, "receipt", tag).first;
        }
        // The receipt is made: whatever kept it waiting before is over.
        db.execute(tr,
                   "update tbVmSale set fd = ?, fp = ?, cashRegister_dt = ?, checkCreation_dt = ?, cashRegister_id = ?, "
                   "fiscalServer = ?, cashRegisterError = null, cashRegisterError_dt = null where id = ?",
                   {I(doc.number), L(doc.sign), at_(doc.at), at_(at), I(id), I(kOwnFiscalServer), I(receiptId)});
        if (printed)
            printed(id);
        return TOutcome::Printed;
    } catch (const Error& e) {
        // The register's refusal; the receipt keeps it and is tried again.
        if (recordError(tr, receiptId, e.message(), at, false))
            notify(tr, setting, receiptId, TNotice::NotCreated, at);
        return TOutcome::Failed;
    }
}

bool TReceiptFiscaliser::closeOverdueShift(TFbTransaction& tr, int cashRegisterId, const QDateTime& at)
{
    TFbDatabase& db = tr.database();
    const TJValue openedAt = db.selectValue(
        tr, "select shiftOpenedAt from tbSimCashRegister where id = ? and isShiftOpen = 1", {I(cashRegisterId)});
    if (openedAt.isNull() || DaysToDateTime(openedAt.toDays()).secsTo(at) <= qint64(kShiftHours) * 3600)
        return false;
    TCashRegisterDevice::addDocument(tr, cashRegisterId, "shiftClose", at);
    db.execute(tr, "update tbSimCashRegister set isShiftOpen = 0 where id = ?", {I(cashRegisterId)});
    return true;
}

// ---- Notices

void TReceiptFiscaliser::notify(TFbTransaction& tr, const TFiscalServiceSetting& setting, int receiptId,
                                TNotice notice, const QDateTime& at)
{
    if ((!setting.notifyByMail && !setting.notifyBySms) || setting.notifiedEmployeeIds.isEmpty())
        return;
    TFbDatabase& db = tr.database();
    // Once a receipt and kind.
    if (!db.selectValue(tr, "select 1 from tbSimFiscalNotice where vmSale_id = ? and kind = ?",
                        {I(receiptId), I(int(notice))})
             .isNull())
        return;
    db.execute(tr, "insert into tbSimFiscalNotice (vmSale_id, kind, ins_dt) values (?, ?, ?)",
               {I(receiptId), I(int(notice)), at_(at)});
    const std::vector<TFbRow> receipt = db.select(
        tr,
        "select S.terminal_dt, coalesce(S.cashRegisterError, ''), coalesce(F.name, ''), S.amount from tbVmSale S "
        "left join tbFirm F on F.id = S.firm_id where S.id = ?",
        {I(receiptId)});
    if (receipt.empty())
        return;
    const TFbRow& r = receipt.front();
    const QString when =
        r[0].isNull() ? QString() : DaysToDateTime(r[0].toDays()).toString(QStringLiteral("dd.MM.yyyy hh:mm"));
    const QString subject = notice == TNotice::NotCreated
                                ? QStringLiteral("Кассовый чек № %1 не сформирован").arg(receiptId)
                                : QStringLiteral("Кассовый чек № %1 не отправлен в ОФД").arg(receiptId);
    QString text = subject + QStringLiteral(": ") + r[2].toString() + QStringLiteral(", ") + when
                   + QStringLiteral(", ") + number2(r[3].isNull() ? 0 : r[3].toDouble()) + QStringLiteral(" руб.");
    if (notice == TNotice::NotCreated && !r[1].toString().isEmpty())
        text += QStringLiteral(" ") + r[1].toString();
    // The ids are whole numbers: the list is made of numbers, never of the
    // setting's text.
    QStringList ids;
    for (int id : setting.notifiedEmployeeIds)
        ids << QString::number(id);
    const std::vector<TFbRow> employees = db.select(
        tr, QByteArray("select name, trim(coalesce(mobilePhone, '')), trim(coalesce(mail, '')) from tbEmployee "
                       "where isDeleted = 0 and id in (")
                + ids.join(QLatin1Char(',')).toLatin1() + ") order by name");
    for (const TFbRow& e : employees) {
        if (setting.notifyBySms && !e[1].toString().isEmpty())
            db.execute(tr, "insert into tbSMS (isIncoming, phone, smsText, note) values (0, ?, ?, ?)",
                       {e[1], S(text.left(2000)), S(e[0].toString().left(1000))});
        if (setting.notifyByMail && !e[2].toString().isEmpty())
            db.execute(tr, "insert into tbMailMessage (recipients, msgSubject, msgText, note) values (?, ?, ?, ?)",
                       {e[2], S(subject), S(text), S(e[0].toString().left(1000))});
    }
}

int TReceiptFiscaliser::notifyUnsent(TFbTransaction& tr, const TFiscalServiceSetting& setting, const QDateTime& at)
{
    if (setting.maxDelay <= 0 || (!setting.notifyByMail && !setting.notifyBySms)
        || setting.notifiedEmployeeIds.isEmpty())
        return 0;
    // Receipts our registers printed that still wait for the operator; the
    // clouds hand theirs over themselves.
    const std::vector<TFbRow> late = tr.database().select(
        tr,
        QByteArray("select first ") + QByteArray::number(kReceiptsPerPass)
            + " S.id from tbVmSale S where S.fd is not null and coalesce(S.sent_to_ofd, 0) = 0 "
              "and coalesce(S.fiscalServer, 1) = 1 and S.isDeleted = 0 and S.terminal_dt < ? "
              "and not exists (select 1 from tbSimFiscalNotice N where N.vmSale_id = S.id and N.kind = 2) "
              "order by S.id",
        {at_(at.addSecs(-qint64(setting.maxDelay) * 60))});
    for (const TFbRow& l : late)
        notify(tr, setting, l[0].toInt(), TNotice::NotSent, at);
    return int(late.size());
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
    const TFiscalServiceSetting setting = TFiscalServiceSetting::read(tr);
    int done = 0;
    if (setting.services != 0 || setting.maxDelay > 0) {
        const std::vector<TFbRow> waiting = tr.database().select(
            tr,
            QByteArray("select first ") + QByteArray::number(kReceiptsPerPass)
                + " id from tbVmSale where fd is null and coalesce(creationIsImpossible, 0) = 0 and isDeleted = 0 "
                  // Waiting receipts are never given up on: those tried
                  // longest ago go first, so that a crowd waiting for one
                  // register does not keep the others' from their turn.
                  "order by cashRegisterError_dt nulls first, id");
        for (const TFbRow& w : waiting)
            if (fiscalise(tr, setting, w[0].toInt(), at, printed) == TOutcome::Printed)
                ++done;
    }
    notifyUnsent(tr, setting, at);
    return done;
}

} // namespace zx
