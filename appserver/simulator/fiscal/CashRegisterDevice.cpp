#include "appserver/simulator/fiscal/CashRegisterDevice.h"

#include "appserver/simulator/SimulatorRows.h"
#include "core/services/KernelKinds.h"
#include "core/text/CodePage.h"
#include "core/text/Hashes.h"
#include "core/wire/JValue.h"

#include <QByteArray>
#include <QStringList>

#include <vector>

namespace zx {

using namespace sim;

namespace {

TJValue moment(const QDateTime& at)
{
    return T(DateTimeToDays(at));
}

// What a model reports of itself when its fiscal server first connects it:
// its software, the fiscal document format's configuration, the fiscal
// storage's software.
struct TModelFirmware {
    const char* code;
    const char* version;
    const char* configVersion;
    const char* fnSoftware;
};

const TModelFirmware kFirmware[] = {
    {"terminal-fa", "3.1.2", "1.0.25.3", "fn v 2.13"},
    {"kkt1", "1.4.0", "1.0.25.1", "fn v 2.11"},
    {"vending-f2", "2.1.0", "1.0.25.2", "fn v 2.13"},
};
const TModelFirmware kOtherFirmware = {"", "1.0.0", "1.0.25.0", "fn v 2.0"};

const TModelFirmware& firmwareOf(const QString& code)
{
    for (const TModelFirmware& f : kFirmware)
        if (code.compare(QLatin1String(f.code), Qt::CaseInsensitive) == 0)
            return f;
    return kOtherFirmware;
}

// How many times a fiscal storage can be registered again.
constexpr int kFnRewrites = 30;

} // namespace

QString TCashRegisterDevice::offlineText(const QString& cashServerName)
{
    return QStringLiteral("Фискальный сервер «%1» не на связи.").arg(cashServerName);
}

TCashRegisterState TCashRegisterDevice::load(TFbTransaction& tr, int id)
{
    const std::vector<TFbRow> rows = tr.database().select(
        tr,
        "select r.id, r.cashServer_id, s.name, coalesce(ss.isOnline, 1), coalesce(r.fnLifeStage, 0), r.worksNumber, "
        "r.regNumber, r.inn, r.fnSerialNumber, coalesce(r.fnRewriteCount, 0), coalesce(r.fnRewriteDone, 0), "
        "(select count(*) from tbSimCashServerPort p where p.cashRegister_id = r.id and p.fnMockup = 1), "
        "coalesce(x.isShiftOpen, 0), coalesce(x.shiftReceipts, 0), coalesce(x.paperOut, 0), coalesce(x.lostAnswer, 0) "
        "from tbCashRegister r left join tbCashServer s on s.id = r.cashServer_id "
        "left join tbSimCashServer ss on ss.id = r.cashServer_id left join tbSimCashRegister x on x.id = r.id "
        "where r.id = ?",
        {I(id)});
    if (rows.empty())
        refuse(QStringLiteral("ККТ № %1 не найдена.").arg(id));
    const TFbRow& r = rows.front();
    TCashRegisterState s;
    s.id = r[0].toInt();
    s.cashServerId = r[1].toInt();
    s.cashServerName = r[2].toString();
    s.serverOnline = r[3].toInt() != 0;
    s.stage = r[4].toInt();
    s.worksNumber = r[5].toString().trimmed();
    s.registrationNumber = r[6].toString().trimmed();
    s.inn = r[7].toString().trimmed();
    s.fnSerialNumber = r[8].toString().trimmed();
    s.rewriteCount = r[9].toInt();
    s.rewriteDone = r[10].toInt();
    s.mockup = r[11].toInt() > 0;
    s.shiftOpen = r[12].toInt() != 0;
    s.shiftReceipts = r[13].toInt();
    s.paperOut = r[14].toInt() != 0;
    s.lostAnswer = r[15].toInt();
    return s;
}

TCashRegisterState TCashRegisterDevice::reachable(TFbTransaction& tr, int id, const QDateTime& at)
{
    const TCashRegisterState s = load(tr, id);
    if (s.cashServerId == 0)
        refuse(QStringLiteral("ККТ № %1 не подключена к фискальному серверу.").arg(id));
    if (!s.serverOnline)
        refuse(offlineText(s.cashServerName));
    if (s.lostAnswer)
        refuse(QStringLiteral("ККТ № %1 не отвечает.").arg(id));
    ensureSimRow(tr, "tbSimCashRegister", id);
    tr.database().execute(tr, "update tbCashServer set last_activity_dt = ? where id = ?", {moment(at), I(s.cashServerId)});
    tr.database().execute(tr, "update tbCashRegister set last_activity_dt = ? where id = ?", {moment(at), I(id)});
    return s;
}

QString TCashRegisterDevice::reachableServer(TFbTransaction& tr, int cashServerId, const QDateTime& at)
{
    const std::vector<TFbRow> rows = tr.database().select(
        tr,
        "select s.name, coalesce(ss.isOnline, 1) from tbCashServer s left join tbSimCashServer ss on ss.id = s.id "
        "where s.id = ?",
        {I(cashServerId)});
    if (rows.empty())
        refuse(QStringLiteral("Фискальный сервер № %1 не найден.").arg(cashServerId));
    const QString name = rows.front()[0].toString();
    if (rows.front()[1].toInt() == 0)
        refuse(offlineText(name));
    tr.database().execute(tr, "update tbCashServer set last_activity_dt = ? where id = ?", {moment(at), I(cashServerId)});
    return name;
}

TFiscalDocument TCashRegisterDevice::addDocument(TFbTransaction& tr, int id, const char* kind, const QDateTime& at,
                                                 const QString& requestTag)
{
    TFbDatabase& db = tr.database();
    ensureSimRow(tr, "tbSimCashRegister", id);
    TFiscalDocument doc;
    doc.number = db.selectValue(tr, "select fiscalDocNumber from tbSimCashRegister where id = ?", {I(id)}).toInt() + 1;
    doc.at = at;
    doc.sign = fiscalSign(id, doc.number, at);
    doc.kind = QLatin1String(kind);
    doc.requestTag = requestTag;
    db.execute(tr, "update tbSimCashRegister set fiscalDocNumber = ? where id = ?", {I(doc.number), I(id)});
    db.execute(tr,
               "insert into tbSimFiscalDocument (cashRegister_id, fiscalDocNumber, kind, docDt, fiscalSign, requestTag) "
               "values (?, ?, ?, ?, ?, ?)",
               {I(id), I(doc.number), S(doc.kind), moment(at), L(doc.sign),
                requestTag.isEmpty() ? TJValue() : S(requestTag.left(40))});
    db.execute(tr, "update tbCashRegister set last_fd = ?, last_fd_dt = ?, last_fd_fp = ? where id = ?",
               {I(doc.number), moment(at), L(doc.sign), I(id)});
    refreshQueue(tr, id, at);
    return doc;
}

TFiscalDocument TCashRegisterDevice::lastDocument(TFbTransaction& tr, int id)
{
    const std::vector<TFbRow> rows = tr.database().select(
        tr,
        "select first 1 fiscalDocNumber, fiscalSign, docDt, kind, coalesce(requestTag, '') from tbSimFiscalDocument "
        "where cashRegister_id = ? order by fiscalDocNumber desc",
        {I(id)});
    TFiscalDocument doc;
    if (rows.empty())
        return doc;
    const TFbRow& r = rows.front();
    doc.number = r[0].toInt();
    doc.sign = r[1].isNull() ? 0 : r[1].toInt64();
    doc.at = DaysToDateTime(r[2].toDays());
    doc.kind = r[3].toString().trimmed();
    doc.requestTag = r[4].toString().trimmed();
    return doc;
}

std::pair<TFiscalDocument, int> TCashRegisterDevice::printReceipt(TFbTransaction& tr, const TCashRegisterState& reg,
                                                                 const QDateTime& at, const char* kind,
                                                                 const QString& requestTag)
{
    if (reg.paperOut)
        refuse(QStringLiteral("В ККТ № %1 закончилась бумага.").arg(reg.id));
    TFbDatabase& db = tr.database();
    if (!reg.shiftOpen) {
        addDocument(tr, reg.id, "shiftOpen", at);
        db.execute(tr,
                   "update tbSimCashRegister set isShiftOpen = 1, shiftOpenedAt = ?, shiftNumber = shiftNumber + 1, "
                   "shiftReceipts = 0 where id = ?",
                   {moment(at), I(reg.id)});
    }
    const int receipt = (reg.shiftOpen ? reg.shiftReceipts : 0) + 1;
    db.execute(tr, "update tbSimCashRegister set shiftReceipts = ? where id = ?", {I(receipt), I(reg.id)});
    return {addDocument(tr, reg.id, kind, at, requestTag), receipt};
}

void TCashRegisterDevice::refreshQueue(TFbTransaction& tr, int id, const QDateTime& at)
{
    TFbDatabase& db = tr.database();
    const std::vector<TFbRow> queue = db.select(
        tr,
        "select count(*), min(fiscalDocNumber), min(docDt) from tbSimFiscalDocument "
        "where cashRegister_id = ? and sentAt is null",
        {I(id)});
    const TJValue validity = db.selectValue(tr, "select fnValidityDate from tbCashRegister where id = ?", {I(id)});
    const int queued = queue.front()[0].toInt();
    const QDateTime oldest = queued > 0 ? DaysToDateTime(queue.front()[2].toDays()) : QDateTime();
    const QDate validUntil = validity.isNull() ? QDate() : DaysToDateTime(validity.toDays()).date();
    const QString text = warnings(queued, oldest, validUntil, at);
    db.execute(tr,
               "update tbCashRegister set ofd_exch_queue_size = ?, ofd_exch_first_fd = ?, ofd_exch_first_fd_dt = ?, "
               "fnWarningsDescr = ? where id = ?",
               {I(queued), queued > 0 ? queue.front()[1] : TJValue(), queued > 0 ? queue.front()[2] : TJValue(),
                text.isEmpty() ? TJValue() : S(text), I(id)});
}

bool TCashRegisterDevice::exchangeWithOfd(TFbTransaction& tr, int id, const QDateTime& at)
{
    TFbDatabase& db = tr.database();
    const std::vector<TFbRow> rows = db.select(
        tr,
        "select coalesce(trim(r.ofdHost), '') || coalesce(trim(r.ofdIpAddress), ''), coalesce(r.ofdPort, 0), "
        "coalesce(r.mode, 0), coalesce(r.fnLifeStage, 0), r.cashServer_id, coalesce(ss.isOnline, 1) "
        "from tbCashRegister r left join tbSimCashServer ss on ss.id = r.cashServer_id where r.id = ?",
        {I(id)});
    if (rows.empty() || rows.front()[4].isNull() || rows.front()[5].toInt() == 0)
        return false;
    const TFbRow& r = rows.front();
    db.execute(tr, "update tbCashServer set last_activity_dt = ? where id = ?", {moment(at), r[4]});
    db.execute(tr, "update tbCashRegister set last_activity_dt = ? where id = ?", {moment(at), I(id)});
    // Bit 2 of the mode is the autonomous mode: the register keeps its
    // documents to itself.
    const bool canSend = !r[0].toString().isEmpty() && r[1].toInt() >= 1 && r[1].toInt() <= 65535
                         && (r[2].toInt() & 2) == 0;
    bool more = false;
    if (canSend) {
        const std::vector<TFbRow> docs = db.select(
            tr,
            QByteArray("select first ") + QByteArray::number(kDocumentsPerExchange + 1)
                + " id, kind, fiscalDocNumber from tbSimFiscalDocument where cashRegister_id = ? and sentAt is null "
                  "order by fiscalDocNumber",
            {I(id)});
        for (size_t n = 0; n < docs.size() && n < size_t(kDocumentsPerExchange); ++n) {
            db.execute(tr, "update tbSimFiscalDocument set sentAt = ? where id = ?", {moment(at), docs[n][0]});
            // The receipt the document was printed for has reached the operator.
            if (docs[n][1].toString() == QLatin1String("receipt"))
                db.execute(tr, "update tbVmSale set sent_to_ofd = 1 where cashRegister_id = ? and fd = ?",
                           {I(id), docs[n][2]});
            if (docs[n][1].toString() == QLatin1String("archiveClose"))
                db.execute(tr, "update tbCashRegister set fnLifeStage = 15 where id = ? and fnLifeStage = 7", {I(id)});
        }
        more = docs.size() > size_t(kDocumentsPerExchange);
    }
    refreshQueue(tr, id, at);
    return more;
}

bool TCashRegisterDevice::anyServerOnline(TFbTransaction& tr)
{
    return !tr.database()
                .selectValue(tr, "select first 1 1 from tbCashServer s left join tbSimCashServer ss on ss.id = s.id "
                                 "where s.isDeleted = 0 and coalesce(ss.isOnline, 1) = 1")
                .isNull();
}

void TCashRegisterDevice::reportServers(TFbTransaction& tr, const QDateTime& at)
{
    TFbDatabase& db = tr.database();
    const std::vector<TFbRow> servers = db.select(
        tr,
        "select s.id from tbCashServer s left join tbSimCashServer ss on ss.id = s.id "
        "where s.isDeleted = 0 and coalesce(ss.isOnline, 1) = 1 order by s.id");
    for (const TFbRow& s : servers) {
        db.execute(tr, "update tbCashServer set last_activity_dt = ? where id = ?", {moment(at), s[0]});
        for (const TFbRow& r : db.select(tr,
                                         "select r.id from tbCashRegister r left join tbSimCashRegister x on x.id = r.id "
                                         "where r.cashServer_id = ? and r.isDeleted = 0 and coalesce(x.lostAnswer, 0) = 0 "
                                         "order by r.id",
                                         {s[0]}))
            exchangeWithOfd(tr, r[0].toInt(), at);
    }
}

int TCashRegisterDevice::connectPortDevice(TFbTransaction& tr, int cashServerId, const QString& code, int port,
                                           const QDateTime& at)
{
    TFbDatabase& db = tr.database();
    const std::vector<TFbRow> rows = db.select(
        tr,
        "select p.id, p.code, p.worksNumber, p.fnSerialNumber, p.fnModel, p.fnValidityDate, p.cashRegister_id, "
        "coalesce(ss.isOnline, 1) from tbSimCashServerPort p left join tbSimCashServer ss on ss.id = p.cashServer_id "
        "where p.cashServer_id = ? and p.port = ?",
        {I(cashServerId), I(port)});
    if (rows.empty())
        return 0;
    const TFbRow& p = rows.front();
    // Told to connect, the server may have gone off line or another request
    // may have connected the device meanwhile.
    if (!p[6].isNull() || p[7].toInt() == 0 || p[1].toString().compare(code, Qt::CaseInsensitive) != 0)
        return 0;
    const QString deviceCode = p[1].toString();
    const TModelFirmware& firmware = firmwareOf(deviceCode);
    const TJValue model = db.selectValue(
        tr, "select first 1 id from tbCashRegisterModel where lower(code) = lower(?) and isDeleted = 0 order by id",
        {S(deviceCode)});
    TFbRow out;
    db.prepare(tr,
               "insert into tbCashRegister (cashRegisterModel_id, worksNumber, cashServer_id, version, configVersion, "
               "connectionStr, last_activity_dt, fnSerialNumber, fnModel, fnLifeStage, fnValidityDate, fnRewriteCount, "
               "fnRewriteDone, fnSoftwareVersion, controlPlug, useDHCP, ofd_exch_queue_size) "
               "values (?, ?, ?, ?, ?, ?, ?, ?, ?, 1, ?, ?, 0, ?, 2, 1, 0) returning id")
        ->execute(tr,
                  {model, p[2], I(cashServerId), S(QLatin1String(firmware.version)),
                   S(QLatin1String(firmware.configVersion)),
                   S(deviceCode + QStringLiteral(":com:") + QString::number(port)), moment(at), p[3], p[4], p[5],
                   I(kFnRewrites), S(QLatin1String(firmware.fnSoftware))},
                  &out);
    const int id = out.front().toInt();
    db.execute(tr, "insert into tbSimCashRegister (id) values (?)", {I(id)});
    db.execute(tr, "update tbSimCashServerPort set cashRegister_id = ? where id = ?", {I(id), p[0]});
    db.execute(tr, "update tbCashServer set last_activity_dt = ? where id = ?", {moment(at), I(cashServerId)});
    refreshQueue(tr, id, at);
    return id;
}

void TCashRegisterDevice::adoptTcpConnections(TFbTransaction& tr, int cashServerId)
{
    const QString prefix = QString::fromLatin1(kernel::kCashServerTcpPrefix.data(),
                                               qsizetype(kernel::kCashServerTcpPrefix.size()));
    tr.database().execute(
        tr,
        "update tbCashRegister r set r.connectionStr = cast(? as varchar(50)) || trim(r.ipAddress) || ':' || r.controlTcpPort "
        "where r.cashServer_id = ? and r.ipAddress is not null and r.controlTcpPort is not null "
        "and exists (select 1 from tbSimCashServerConnection c where c.cashServer_id = r.cashServer_id "
        "and c.connection = cast(? as varchar(50)) || trim(r.ipAddress) || ':' || r.controlTcpPort)",
        {S(prefix), I(cashServerId), S(prefix)});
}

qint64 TCashRegisterDevice::fiscalSign(int cashRegisterId, int number, const QDateTime& at)
{
    const QByteArray text = QByteArray::number(cashRegisterId) + ':' + QByteArray::number(number) + ':'
                            + at.toString(QStringLiteral("yyyyMMddhhmmss")).toLatin1();
    return qint64(CalcCRC32(text));
}

bool TCashRegisterDevice::registrationNumberFits(const QString& number, const QString& inn, const QString& worksNumber)
{
    if (number.size() != 16)
        return false;
    for (const QChar ch : number)
        if (ch < QLatin1Char('0') || ch > QLatin1Char('9'))
            return false;
    const QString checked = number.left(10) + inn.trimmed().rightJustified(12, QLatin1Char('0'))
                            + worksNumber.trimmed().rightJustified(20, QLatin1Char('0'));
    const QString check = QString::number(CalcCRC16CCITT(toCp1251(checked))).rightJustified(6, QLatin1Char('0'));
    return number.right(6) == check;
}

QString TCashRegisterDevice::warnings(int queued, const QDateTime& oldestQueued, const QDate& validity,
                                      const QDateTime& at)
{
    QStringList lines;
    if (queued > 0 && oldestQueued.isValid() && oldestQueued.daysTo(at) > kWarningDays)
        lines << QStringLiteral("Документы не передавались в ОФД более %1 дней (в очереди: %2).")
                     .arg(kWarningDays)
                     .arg(queued);
    if (validity.isValid()) {
        const qint64 left = at.date().daysTo(validity);
        if (left < 0)
            lines << QStringLiteral("Срок действия ФН истёк %1.").arg(validity.toString(QStringLiteral("dd.MM.yyyy")));
        else if (left <= kWarningDays)
            lines << QStringLiteral("Срок действия ФН истекает %1 (осталось дней: %2).")
                         .arg(validity.toString(QStringLiteral("dd.MM.yyyy")))
                         .arg(left);
    }
    return lines.join(QStringLiteral("\r\n"));
}

} // namespace zx
