/*
 * Turns typed method calls into numbered requests and unpacks their positional answers into plain
 * structures. A method lays its arguments out in a fixed order; call sends them through the bound
 * client as a batch of one request and throws when the batch carries an error code, and the method
 * then reads the results by index or one after another through nextResult. The client's batch is
 * shared state, so send empties it before adding a request and again when sending fails. Some
 * operations first name an action on the access validator and hand that validator over with the
 * request. The order of parameters and results is an agreement with the receiving side and cannot
 * be changed here alone.
 */
#include "core/services/KernelAPI.h"

#include "core/connection/AccessValidator.h"
#include "core/connection/JClient.h"
#include "core/text/CodePage.h"
#include "core/text/Error.h"
#include "core/text/TextHelpers.h"
#include "core/text/Translate.h"
#include "core/wire/Clock.h"
#include "core/wire/JValue.h"
#include "core/wire/Request.h"

#include <cmath>

namespace zx {

using namespace kernel;

namespace {

// A byte parameter goes as an ordinary integer: the wire picks the width by
// value, and a narrowing to int8 would turn 200 into -56.
TJValue byteParam(unsigned v)
{
    // The mask keeps the low eight bits, so the result lies between 0 and 255: 200 stays 200,
    // while 256 becomes 0.
    return TJValue(int(v & 0xFF));
}

// Flags that travel as integers (bytes or ints alike) rather than booleans.
TJValue oneOrZero(bool v)
{
    return TJValue(v ? 1 : 0);
}

TJValue text(const QString& v)
{
    return TJValue(v);
}

// fillWorkdays and runAuditScript pass their dates as plain doubles instead. Keep the form that a
// given request already uses.
TJValue dateTime(double days)
{
    return TJValue::fromDays(days);
}

// Money in hundredths, rounded half to even as the rest of the system rounds.
qint64 hundredths(double amount)
{
    // nearbyint follows the current rounding mode, which is half to even by default: 0.125 gives
    // 12.5 and then 12, while 0.375 gives 37.5 and then 38.
    const double scaled = std::nearbyint(amount * 100.0);
    // Checked before the cast, because converting NaN, an infinity or a value beyond the range of
    // qint64 is undefined. The limit sits just under the largest qint64, about 9.223e18.
    if (!std::isfinite(scaled) || std::fabs(scaled) >= 9.2e18)
        throw Error(QStringLiteral("Amount %1 is out of range (TKernelAPI.makeSaleCheck).").arg(amount));
    return qint64(scaled);
}

// Moves the request's read position on by one, so the order of these calls is the order of the
// results. Keep each call in a statement of its own: within one expression the order of evaluation
// may not be fixed.
const TJValue& nextResult(TRequest& r)
{
    return r.nextResultParam();
}

// "Equals 1" as a variant compares: a number by value, a text by its digits.
bool isRowMark(const TJValue& v)
{
    // A null ends a table just as any other value that is not the mark does.
    if (v.isNull())
        return false;
    // Blanks around the digits are ignored, but the digits themselves must match exactly: " 1 " is
    // a mark, "01" is not.
    if (v.isText())
        return v.bytes().trimmed() == QByteArray::number(kEmplDistrRowMark);
    return v.toDouble() == double(kEmplDistrRowMark);
}

// Reads the columns that both tables of fillEmplDistr begin with. withNames must be the flag that
// was sent with the request: the name columns are present only then, and a wrong flag would shift
// all the reads that follow.
void readGoodsPart(TRequest& r, TEmplDistrGoodsRow& row, bool withNames)
{
    row.nomenclatureId = nextResult(r).toInt();
    if (withNames)
        row.nomenclature = nextResult(r).toString();
    row.quantity = nextResult(r).toDouble();
    row.okeiId = nextResult(r).toInt();
    if (withNames)
        row.okei = nextResult(r).toString();
    row.keepingTime = nextResult(r).toDays();
}

} // namespace

// ---- Binding -----------------------------------------------------------------------

TJClient& TKernelAPI::client() const
{
    // A client must be bound before any request is made. Failing here leaves nothing half built,
    // since send asks for the client first.
    if (!m_client)
        throw Error(QStringLiteral("Property \"JClient\" is not defined (TKernelAPI)."));
    return *m_client;
}

TAccessValidator& TKernelAPI::validator() const
{
    // A validator set on this object wins; otherwise the shared one is used. The caller gets a
    // reference and does not own it.
    return m_validator ? *m_validator : zx::accessValidator();
}

// Sends one request and returns the batch even when it carries an error code, so that a caller
// such as requestSimBalance can look at the message itself. Most callers want call, which turns
// that code into an exception.
std::unique_ptr<TRequestBatch> TKernelAPI::send(uint16_t kind, const std::vector<TJValue>& params, int timeoutSec,
                                                TCustomAccessValidator* validator)
{
    TJClient& c = client();
    // Drops whatever was added to the client earlier. The new request is then the only one in the
    // batch, which is why callers can read their answer from request(0).
    c.clearBatch();
    try {
        TRequest* request = c.addRequest(kind);
        for (const TJValue& p : params)
            request->addParam(p);
        return c.executeBatch(timeoutSec, validator);
    } catch (...) {
        // A request that was only partly filled or could not be sent must not stay with the
        // client. The exception itself goes on unchanged.
        c.clearBatch();
        throw;
    }
}

// The returned batch owns the request that the results are read from, so a caller has to keep the
// batch alive while it holds a reference to request(0).
std::unique_ptr<TRequestBatch> TKernelAPI::call(uint16_t kind, const std::vector<TJValue>& params, int timeoutSec,
                                                TCustomAccessValidator* validator)
{
    std::unique_ptr<TRequestBatch> batch = send(kind, params, timeoutSec, validator);
    // Past this check a caller knows that the error code was zero, but not how many results came
    // back.
    if (batch->errorCode != 0)
        throw Error(batch->message, batch->errorCode);
    return batch;
}

// For requests whose whole answer is one text. The temporary batch lives until the end of the full
// expression, so the text is taken out before the batch is destroyed.
QString TKernelAPI::callForText(uint16_t kind, const std::vector<TJValue>& params, int timeoutSec)
{
    return call(kind, params, timeoutSec)->request(0)->resultParam(0).toString();
}

// Same as callForText, but the first result is returned as raw bytes, without a conversion to
// QString that could alter binary data.
QByteArray TKernelAPI::callForBytes(uint16_t kind, const std::vector<TJValue>& params, int timeoutSec)
{
    return call(kind, params, timeoutSec)->request(0)->resultParam(0).bytes();
}

// Shared by the query and the cancel request, whose answers have the same eight results in the
// same order.
TApplyVmStgInfo TKernelAPI::callForApplyInfo(uint16_t kind, int processId)
{
    auto batch = call(kind, {TJValue(processId)}, kShortTimeoutSec);
    TRequest& r = *batch->request(0);
    TApplyVmStgInfo info;
    // The answer does not repeat the process number, so it is filled in from the argument.
    info.processId = processId;
    info.docCount = nextResult(r).toInt();
    info.processedCount = nextResult(r).toInt();
    info.currentDocId = nextResult(r).toInt();
    info.currentDocNo = nextResult(r).toString();
    info.currentDocDate = nextResult(r).toDays();
    info.startTime = nextResult(r).toDays();
    info.endTime = nextResult(r).toDays();
    info.errorText = nextResult(r).toString();
    return info;
}

// ---- Helpers --------------------------------------------------------------------------

int TKernelAPI::bitSet(const QList<int>& options)
{
    // Options 0, 2 and 5 give 1 + 4 + 32 = 37. An empty list gives 0, and a repeated option
    // changes nothing because the bits are joined with OR.
    uint32_t bits = 0;
    for (int option : options) {
        // Shifting a 32-bit value by a negative count or by 32 and more is undefined, so such
        // options are refused rather than dropped.
        if (option < 0 || option > 31)
            throw Error(QStringLiteral("Option number %1 does not fit a bit set (TKernelAPI.bitSet).").arg(option));
        bits |= uint32_t(1) << option;
    }
    // Option 31 sets the sign bit, so the int comes out negative. The bit pattern is what counts,
    // not the number's sign.
    return int(bits);
}

// Builds the binary form of a sale position: four bytes of nomenclature number, lowest byte first,
// then the product name in the OEM code page. Number 258 starts with the bytes 2, 1, 0, 0.
QByteArray TKernelAPI::salePositionText(const TSaleReportPosition& position)
{
    // Unsigned, so that the shifts below work on the plain bit pattern whatever the sign of the
    // number.
    const auto id = uint32_t(position.nomenclatureId);
    QByteArray bytes;
    bytes.reserve(4 + position.product.size());
    for (int shift = 0; shift < 32; shift += 8)
        bytes.append(char((id >> shift) & 0xFF));
    // The name has no length or terminator of its own: it runs to the end of the byte block.
    bytes.append(AnsiToOem(position.product));
    return bytes;
}

// Builds three settings, version, host and port, each ended by a carriage return, the last one
// included. An empty host is refused like one with forbidden characters.
QString TKernelAPI::terminalServerSettings(const QString& host, int port)
{
    // The host becomes a line of the terminal's settings: a line break would
    // start a setting of its own, a blank ends the name for the terminal.
    bool valid = !host.isEmpty();
    // The numeric tests catch the ASCII controls, the blank and DEL. isSpace adds the wider
    // Unicode spaces, such as the no-break space, and the category test adds the remaining control
    // characters.
    for (const QChar ch : host)
        if (ch.unicode() <= 0x20 || ch.unicode() == 0x7F || ch.isSpace() || ch.category() == QChar::Other_Control)
            valid = false;
    if (!valid)
        RaiseErrorFmt(QStringLiteral("Неверное имя хоста: %."), {host});
    return QStringLiteral("version=0\rhost=") + host + QStringLiteral("\rport=") + QString::number(port)
           + QStringLiteral("\r");
}

QString TKernelAPI::cashServerTcpConnection(const QString& address, int port)
{
    // The prefix is taken with its explicit length, so it need not end with a zero character. The
    // result is prefix, address, colon and port, with no check of the address.
    return QString::fromLatin1(kCashServerTcpPrefix.data(), qsizetype(kCashServerTcpPrefix.size())) + address
           + QLatin1Char(':') + QString::number(port);
}

// ---- Machines and terminals -----------------------------------------------------------

void TKernelAPI::fillWorkdays(double firstDate, double lastDate)
{
    // The answer is dropped, as in the other methods without a return value: the absence of an
    // exception is the sign of success.
    call(kFillWorkdays, {TJValue(firstDate), TJValue(lastDate)}, kWorkdaysTimeoutSec);
}

QString TKernelAPI::refreshVmState(int vmId, int timeoutSec)
{
    return callForText(kRefreshVmState, {TJValue(vmId)}, timeoutSec);
}

void TKernelAPI::restartVmSoftware(int vmId, int timeoutSec)
{
    call(kRestartVmSoftware, {TJValue(vmId)}, timeoutSec);
}

void TKernelAPI::resetVmErrorAndRestart(int vmId, int timeoutSec)
{
    call(kResetVmErrorAndRestart, {TJValue(vmId)}, timeoutSec);
}

void TKernelAPI::runVmMotor(int vmId, int motorNo, int timeoutSec)
{
    // Resetting the motors' errors moves nothing; running one is a right.
    if (motorNo == 0) {
        // Motor 0 stands for the reset, so this request goes without the validator and names no
        // action.
        call(kRunVmMotor, {TJValue(vmId), TJValue(motorNo)}, timeoutSec);
        return;
    }
    // The action has to be named before the request is sent, because the same validator object
    // travels with the call and must already know what it is asked about.
    TAccessValidator& v = validator();
    v.forAction(QStringLiteral("RUN_SNACK_MOTOR"));
    call(kRunVmMotor, {TJValue(vmId), TJValue(motorNo)}, timeoutSec, &v);
}

QString TKernelAPI::runVmAuditProgram(int vmId, const QString& program, bool deferredDelivery, int timeoutSec)
{
    return callForText(kRunVmAuditProgram, {TJValue(vmId), text(program), oneOrZero(deferredDelivery)}, timeoutSec);
}

QString TKernelAPI::exchangeVmParameters(int vmId, const QString& script, int timeoutSec)
{
    return callForText(kExchangeVmParameters, {TJValue(vmId), text(script)}, timeoutSec);
}

void TKernelAPI::rebootTerminal(int terminalId, int timeoutSec)
{
    call(kRebootTerminal, {TJValue(terminalId)}, timeoutSec);
}

void TKernelAPI::rebootVm(int vmId, int timeoutSec)
{
    call(kRebootVm, {TJValue(vmId)}, timeoutSec);
}

void TKernelAPI::switchOffVmPaymentPower(int vmId, int timeoutSec)
{
    call(kSwitchOffVmPaymentPower, {TJValue(vmId)}, timeoutSec);
}

void TKernelAPI::switchOnVmPaymentPower(int vmId, int timeoutSec)
{
    call(kSwitchOnVmPaymentPower, {TJValue(vmId)}, timeoutSec);
}

void TKernelAPI::switchOnTerminalPaymentPower(int terminalId, int timeoutSec)
{
    call(kSwitchOnTerminalPaymentPower, {TJValue(terminalId)}, timeoutSec);
}

// Returns the balance text, or an empty string when the request succeeded but brought no result
// yet.
QString TKernelAPI::requestSimBalance(int terminalId, int timeoutSec)
{
    // Uses send instead of call, because the error message has to be examined before it is turned
    // into an exception.
    auto batch = send(kRequestSimBalance, {TJValue(terminalId)}, timeoutSec);
    if (batch->errorCode != 0) {
        const QString marker = QString::fromLatin1(kSimBalanceNoProfileMarker.data(),
                                                   qsizetype(kSimBalanceNoProfileMarker.size()));
        // This case is recognised by a piece of the message text, not by the error code. If the
        // wording changes on the other side, the marker must change too, or the user gets the raw
        // message.
        if (batch->message.contains(marker))
            RaiseError(QStringLiteral("Профиль соединения не содержит параметров запроса баланса."));
        throw Error(batch->message, batch->errorCode);
    }
    TRequest& r = *batch->request(0);
    // The terminal delivers the balance later when it cannot answer at once.
    if (r.resultParamCount() == 0)
        return QString();
    return r.resultParam(0).toString();
}

void TKernelAPI::sendSmsToServerModem(int terminalId, int timeoutSec)
{
    call(kSendSmsToServerModem, {TJValue(terminalId)}, timeoutSec);
}

int TKernelAPI::createServiceDocByAudit(int auditId)
{
    return call(kCreateServiceDocByAudit, {TJValue(auditId)}, kShortTimeoutSec)->request(0)->resultParam(0).toInt();
}

int TKernelAPI::startVmSettingsApply(int templateId, int sourceDocId, const QString& docIds,
                                     const TVmSettingsApplyFlags& flags)
{
    // The document numbers go as one text, unparsed. The five flags are told apart only by their
    // place: nomenclature, filler, receipt, price, token price.
    auto batch = call(kStartVmSettingsApply,
                      {TJValue(templateId), TJValue(sourceDocId), text(docIds), oneOrZero(flags.nomenclature),
                       oneOrZero(flags.filler), oneOrZero(flags.receipt), oneOrZero(flags.price),
                       oneOrZero(flags.tokenPrice)},
                      kShortTimeoutSec);
    return batch->request(0)->resultParam(0).toInt();
}

TApplyVmStgInfo TKernelAPI::getVmSettingsApplyInfo(int processId)
{
    return callForApplyInfo(kGetVmSettingsApplyInfo, processId);
}

TApplyVmStgInfo TKernelAPI::cancelVmSettingsApply(int processId)
{
    // A cancel request answers with the state of the process too, so the caller can show how far
    // it got without a second query.
    return callForApplyInfo(kCancelVmSettingsApply, processId);
}

TMergeVmsResult TKernelAPI::mergeVms(const TVmMergeParams& p, int timeoutSec)
{
    // A maintenance time that is not set goes as an empty value instead of being left out.
    // Otherwise the recycler flag after it would move up into its place.
    auto batch = call(kMergeVms,
                      {TJValue(p.firstVmId), TJValue(p.secondVmId), TJValue(p.modelId), text(p.serialNumber),
                       text(p.protocolSerialNumber), TJValue(p.protocolId),
                       p.maintenanceTime ? TJValue(*p.maintenanceTime) : TJValue(),
                       oneOrZero(p.hasRecycler)},
                      timeoutSec);
    TRequest& r = *batch->request(0);
    TMergeVmsResult result;
    result.vmId = r.resultParam(0).toInt();
    result.message = r.resultParam(1).toString();
    return result;
}

void TKernelAPI::unloadVmAuditFiles(double startDate, double endDate, int timeoutSec)
{
    call(kUnloadVmAuditFiles, {TJValue(startDate), TJValue(endDate)}, timeoutSec);
}

// Needs the CSD_CALL right, named on the validator before the request is sent with it. The first
// result is returned as a number.
int TKernelAPI::connectCsd(const QString& phone, int delaySec, int timeoutSec)
{
    TAccessValidator& v = validator();
    v.forAction(QStringLiteral("CSD_CALL"));
    auto batch = call(kConnectCsd, {text(phone), TJValue(delaySec)}, timeoutSec, &v);
    return batch->request(0)->resultParam(0).toInt();
}

TCsdConnectionInfo TKernelAPI::getCsdConnectionInfo(int connectionId, int timeoutSec)
{
    auto batch = call(kGetCsdConnectionInfo, {TJValue(connectionId)}, timeoutSec);
    TRequest& r = *batch->request(0);
    // An answer without results means that the connection is not known. The check has to come
    // before the first nextResult, which relies on there being something to read.
    if (r.resultParamCount() == 0)
        RaiseError(QStringLiteral("Thread not found."));
    TCsdConnectionInfo info;
    info.duration = nextResult(r).toInt64();
    info.idleTime = nextResult(r).toInt64();
    info.flag = nextResult(r).toBool();
    info.statusText = nextResult(r).toString();
    info.endText = nextResult(r).toString();
    info.endTime = nextResult(r).toDays();
    // These two values are passed on as they come. They must be read even if nobody uses them, or
    // the two counts after them would take their values.
    info.value7 = nextResult(r).toInt();
    info.value8 = nextResult(r).toInt();
    info.auditFileCount = nextResult(r).toInt();
    info.logRecordCount = nextResult(r).toInt();
    return info;
}

void TKernelAPI::disconnectCsd(int connectionId, int timeoutSec)
{
    call(kDisconnectCsd, {TJValue(connectionId)}, timeoutSec);
}

void TKernelAPI::markVmOperable(int vmId, int timeoutSec)
{
    call(kMarkVmOperable, {TJValue(vmId)}, timeoutSec);
}

void TKernelAPI::resetVmError(int vmId, int timeoutSec)
{
    call(kResetVmError, {TJValue(vmId)}, timeoutSec);
}

void TKernelAPI::rebootPaymentModule(int terminalId, int timeoutSec)
{
    call(kRebootPaymentModule, {TJValue(terminalId)}, timeoutSec);
}

void TKernelAPI::requestPointVmAudits(int pointId, int timeoutSec)
{
    call(kRequestPointVmAudits, {TJValue(pointId)}, timeoutSec);
}

void TKernelAPI::addVmCredit(int vmId, double amount, int timeoutSec)
{
    // The number is a fixed prefix plus fourteen digits, from year down to second. The time comes
    // from the client's clock, not directly from this computer's. Asking for the client here also
    // means that a missing one is reported before the validator is involved.
    const QString txnId = QString::fromLatin1(kTestCreditPrefix.data(), qsizetype(kTestCreditPrefix.size()))
                          + client().clock().now().toString(QStringLiteral("yyyyMMddHHmmss"));
    TAccessValidator& v = validator();
    v.forAction(QStringLiteral("VM_CREDIT"));
    // The third value is a zero built as currency. It has to be there so that the transaction
    // number stays in fourth place.
    call(kAddVmCredit, {TJValue(vmId), TJValue(amount), TJValue::fromCurrency(0), text(txnId)}, timeoutSec, &v);
}

// Takes the cell as text and demands the same right as runVmMotor, but has no reset case: the
// right is always required.
void TKernelAPI::runVmMotorByCode(int vmId, const QString& cellCode, int timeoutSec)
{
    TAccessValidator& v = validator();
    v.forAction(QStringLiteral("RUN_SNACK_MOTOR"));
    call(kRunVmMotorByCode, {TJValue(vmId), text(cellCode)}, timeoutSec, &v);
}

void TKernelAPI::refundWebMoney(const QString& paymentRef, double amount, int timeoutSec)
{
    // The amount goes as a plain number, not in hundredths as the totals of makeSaleCheck do.
    call(kRefundWebMoney, {text(paymentRef), TJValue(amount)}, timeoutSec);
}

void TKernelAPI::sendTerminalToServer(int terminalId, const QString& host, int port, int timeoutSec)
{
    // The settings text is built while the parameter list is put together, so a bad host name
    // raises its error before anything is sent.
    call(kSendTerminalToServer, {TJValue(terminalId), text(terminalServerSettings(host, port))}, timeoutSec);
}

QString TKernelAPI::runAuditScript(int vmId, double auditDate, const QString& auditText, const QString& scriptText)
{
    return callForText(kRunAuditScript, {TJValue(vmId), TJValue(auditDate), text(auditText), text(scriptText)},
                       kShortTimeoutSec);
}

void TKernelAPI::requestAllVmAudits(int timeoutSec)
{
    // The empty list is intentional: the request is complete with its kind alone.
    call(kRequestAllVmAudits, {}, timeoutSec);
}

void TKernelAPI::rebootNuovaSimonelliControl(int terminalId, int timeoutSec)
{
    call(kRebootNuovaSimonelliControl, {TJValue(terminalId)}, timeoutSec);
}

QByteArray TKernelAPI::readTalentoState(int terminalId, int timeoutSec)
{
    return callForBytes(kReadTalentoState, {TJValue(terminalId)}, timeoutSec);
}

QByteArray TKernelAPI::readTalentoSettings(int terminalId, int timeoutSec)
{
    return callForBytes(kReadTalentoSettings, {TJValue(terminalId)}, timeoutSec);
}

QByteArray TKernelAPI::writeTalentoSettings(int terminalId, const QByteArray& block, int timeoutSec)
{
    // The block is wrapped with fromBytes so that it goes as binary data. Unlike most commands,
    // the two write methods also return the first result of the answer as bytes.
    return callForBytes(kWriteTalentoSettings, {TJValue(terminalId), TJValue::fromBytes(block)}, timeoutSec);
}

QByteArray TKernelAPI::readTalentoRecipes(int terminalId, int timeoutSec)
{
    return callForBytes(kReadTalentoRecipes, {TJValue(terminalId)}, timeoutSec);
}

QByteArray TKernelAPI::writeTalentoRecipes(int terminalId, const QByteArray& block, int timeoutSec)
{
    return callForBytes(kWriteTalentoRecipes, {TJValue(terminalId), TJValue::fromBytes(block)}, timeoutSec);
}

void TKernelAPI::resetVmCredit(int vmId, int timeoutSec)
{
    call(kResetVmCredit, {TJValue(vmId)}, timeoutSec);
}

void TKernelAPI::dispenseVmCash(int vmId, double amount, int timeoutSec)
{
    call(kDispenseVmCash, {TJValue(vmId), TJValue(amount)}, timeoutSec);
}

void TKernelAPI::blockVm(int vmId, int timeoutSec)
{
    call(kBlockVm, {TJValue(vmId)}, timeoutSec);
}

void TKernelAPI::unblockVm(int vmId, int timeoutSec)
{
    call(kUnblockVm, {TJValue(vmId)}, timeoutSec);
}

void TKernelAPI::reconcileBankTerminal(int terminalId, int systemNo, int timeoutSec)
{
    call(kReconcileBankTerminal, {TJValue(terminalId), TJValue(systemNo)}, timeoutSec);
}

void TKernelAPI::rebootQrDisplay(int terminalId, int timeoutSec)
{
    call(kRebootQrDisplay, {TJValue(terminalId)}, timeoutSec);
}

void TKernelAPI::rebootVmPaymentSystems(int vmId, int timeoutSec)
{
    call(kRebootVmPaymentSystems, {TJValue(vmId)}, timeoutSec);
}

void TKernelAPI::switchOffPosTerminalPower(int terminalId, int timeoutSec)
{
    call(kSwitchOffPosTerminalPower, {TJValue(terminalId)}, timeoutSec);
}

void TKernelAPI::switchOnPosTerminalPower(int terminalId, int timeoutSec)
{
    call(kSwitchOnPosTerminalPower, {TJValue(terminalId)}, timeoutSec);
}

void TKernelAPI::rebootCellVm(int terminalId, int timeoutSec)
{
    call(kRebootCellVm, {TJValue(terminalId)}, timeoutSec);
}

void TKernelAPI::loadCellVmGoods(int terminalId, int quantity, int timeoutSec)
{
    call(kLoadCellVmGoods, {TJValue(terminalId), TJValue(quantity)}, timeoutSec);
}

// ---- Goods ------------------------------------------------------------------------------

TEmplDistr TKernelAPI::fillEmplDistr(const TEmplDistrParams& p)
{
    // The flags go here as they are, not through oneOrZero. withNames also decides the layout of
    // the answer, so the value sent and the value used for reading must be the same.
    auto batch = call(kFillEmplDistr,
                      {TJValue(p.waybillId), TJValue(p.pointId), TJValue(p.plannedArrival), TJValue(p.interval),
                       TJValue(p.allNomenclatures), TJValue(p.percent), TJValue(p.withNames),
                       TJValue(p.defineKeepingTime), TJValue(p.keepingTimeShift)},
                      kEmplDistrTimeoutSec);
    TRequest& r = *batch->request(0);
    TEmplDistr result;
    // Each row is preceded by a mark, and a value that is not the mark ends the table. The test
    // itself consumes that value, so an answer of mark, row, mark, row, end gives two rows and
    // leaves the reading position at the start of the second table.
    while (isRowMark(nextResult(r))) {
        TEmplDistrGoodsRow row;
        readGoodsPart(r, row, p.withNames);
        result.goods.push_back(std::move(row));
    }
    // The second table works the same way; if it is empty, the first read here already meets its
    // end value.
    while (isRowMark(nextResult(r))) {
        TEmplDistrVmRow row;
        readGoodsPart(r, row, p.withNames);
        // The names are interleaved with the numbers, not gathered at the end: machine, its name,
        // point, its name, quantity.
        row.vmId = nextResult(r).toInt();
        if (p.withNames)
            row.vm = nextResult(r).toString();
        row.pointId = nextResult(r).toInt();
        if (p.withNames)
            row.point = nextResult(r).toString();
        row.outQuantity = nextResult(r).toDouble();
        result.vms.push_back(std::move(row));
    }
    // The loop above has consumed the end value of the second table, so the next result is the
    // message.
    result.message = nextResult(r).toString();
    return result;
}

TCreateEmplDistrsResult TKernelAPI::createEmplDistrs(const TCreateEmplDistrsParams& p)
{
    auto batch = call(kCreateEmplDistrs,
                      {TJValue(p.waybillId), TJValue(p.warehouseId), TJValue(p.interval), TJValue(p.percent),
                       TJValue(p.allNomenclatures), TJValue(p.separateByPoints), TJValue(p.actual),
                       TJValue(p.skipOnError), TJValue(p.defineKeepingTime), TJValue(p.keepingTimeShift)},
                      kEmplDistrTimeoutSec);
    TRequest& r = *batch->request(0);
    TCreateEmplDistrsResult result;
    // Here the message comes first and the count second, and both are read by index.
    result.message = r.resultParam(0).toString();
    result.docCount = r.resultParam(1).toInt();
    return result;
}

void TKernelAPI::setNomenclaturePrices(const TNomenclaturePrices& prices,
                                       const std::vector<TNomenclaturePriceRow>& rows)
{
    // Four leading values that apply to the whole list, followed by three values for each checked
    // row. With three rows of which one is unchecked, 4 + 2 * 3 = 10 parameters are sent.
    std::vector<TJValue> params{TJValue(prices.date), TJValue(prices.priceKindId), TJValue(prices.currencyId),
                                TJValue(prices.clientId)};
    for (const TNomenclaturePriceRow& row : rows) {
        // An unchecked row is left out completely; no placeholder marks its place.
        if (!row.checked)
            continue;
        params.emplace_back(row.nomenclatureId);
        params.emplace_back(row.okeiId);
        params.emplace_back(row.price);
    }
    // No row count is sent, so the number of rows follows from the number of parameters. The time
    // limit is worked out from the full list, unchecked rows included. With nothing checked, the
    // request still goes out with its four leading values.
    call(kSetNomenclaturePrices, params, NomenclaturePricesTimeoutSec(int(rows.size())));
}

// ---- Provider account ---------------------------------------------------------------------

QString TKernelAPI::getAccountInfo(bool flagA, bool flagB, const TAccountPeriods& periods, int timeoutSec)
{
    // After the two flags come four periods, each as start and then end: invoices, acts, balance,
    // SMS. All eight are plain values, so swapping two of them would go unnoticed here.
    return callForText(kGetAccountInfo,
                       {TJValue(flagA), TJValue(flagB), TJValue(periods.invoicesFrom), TJValue(periods.invoicesTo),
                        TJValue(periods.actsFrom), TJValue(periods.actsTo), TJValue(periods.balanceFrom),
                        TJValue(periods.balanceTo), TJValue(periods.smsFrom), TJValue(periods.smsTo)},
                       timeoutSec);
}

void TKernelAPI::saveAccountSettings(const QString& xml, int timeoutSec)
{
    call(kSaveAccountSettings, {text(xml)}, timeoutSec);
}

TDocInvoiceInfo TKernelAPI::createAccountInvoice(double amount, int timeoutSec)
{
    auto batch = call(kCreateAccountInvoice, {TJValue(amount)}, timeoutSec);
    TRequest& r = *batch->request(0);
    TDocInvoiceInfo info;
    info.id = nextResult(r).toInt();
    info.date = nextResult(r).toDays();
    info.number = nextResult(r).toString();
    return info;
}

QString TKernelAPI::getAccountActVms(int actId, int timeoutSec)
{
    return callForText(kGetAccountActVms, {TJValue(actId)}, timeoutSec);
}

QString TKernelAPI::getAccountPayments(int docId, int timeoutSec)
{
    return callForText(kGetAccountPayments, {TJValue(docId)}, timeoutSec);
}

// ---- Cash registers -----------------------------------------------------------------------

QString TKernelAPI::findCashRegisters(int cashServerId, int timeoutSec)
{
    auto batch = call(kFindCashRegisters, {TJValue(cashServerId)}, timeoutSec);
    const TRequest& r = *batch->request(0);
    QString found;
    // The number of results is not fixed, so the loop goes by their count. Each entry is followed
    // by a carriage return, the last one too, and an answer without results gives an empty string.
    for (int i = 0; i < r.resultParamCount(); ++i)
        found += r.resultParam(i).toString() + QLatin1Char('\r');
    return found;
}

void TKernelAPI::addCashServerConnections(int cashServerId, const QStringList& connections, int timeoutSec)
{
    // The number of the cash server comes first, then one parameter for each connection in the
    // order of the list.
    std::vector<TJValue> params{TJValue(cashServerId)};
    for (const QString& c : connections)
        params.push_back(text(c));
    call(kAddCashServerConnections, params, timeoutSec);
}

void TKernelAPI::setCashRegisterOfd(int cashRegisterId, const QString& ofdHost, const QString& ofdIpAddress,
                                    int ofdPort, int ofdPeriod, int timeoutSec)
{
    call(kSetCashRegisterOfd,
         {TJValue(cashRegisterId), text(ofdHost), text(ofdIpAddress), TJValue(ofdPort), TJValue(ofdPeriod)},
         timeoutSec);
}

void TKernelAPI::setCashRegisterNetwork(int cashRegisterId, bool useDhcp, const QString& ipAddress,
                                        const QString& mask, const QString& gateway, int timeoutSec)
{
    // The address, mask and gateway are sent even when DHCP is on, so that the request keeps its
    // five places.
    call(kSetCashRegisterNetwork,
         {TJValue(cashRegisterId), oneOrZero(useDhcp), text(ipAddress), text(mask), text(gateway)}, timeoutSec);
}

void TKernelAPI::setCashRegisterControlPort(int cashRegisterId, int controlPlug, int controlTcpPort, int timeoutSec)
{
    call(kSetCashRegisterControlPort, {TJValue(cashRegisterId), TJValue(controlPlug), TJValue(controlTcpPort)},
         timeoutSec);
}

TCashRegistrationInfo TKernelAPI::registerCashRegister(const TCashRegistration& reg, int timeoutSec)
{
    // The bit sets first: an option out of range must fail before anything is sent.
    const int taxation = bitSet(reg.taxationModes);
    // Work modes and agent kinds follow the same rule as the taxation modes: each list of option
    // numbers becomes one integer, and an empty list becomes 0.
    const int modes = bitSet(reg.workModes);
    const int agents = bitSet(reg.agentKinds);
    auto batch = call(kRegisterCashRegister,
                      {TJValue(reg.cashRegisterId), TJValue(reg.registrationType), text(reg.registrationNumber),
                       text(reg.organisationName), text(reg.inn), text(reg.settlementAddress),
                       text(reg.settlementPlace), text(reg.authorisedPerson), text(reg.senderEmail),
                       text(reg.automaticDeviceNo), text(reg.ofdName), text(reg.ofdInn), TJValue(taxation),
                       TJValue(modes), TJValue(agents), TJValue(reg.reregistrationReason)},
                      timeoutSec);
    const TRequest& r = *batch->request(0);
    TCashRegistrationInfo info;
    // Read as 64 bits, since an int could not hold values above 2147483647.
    info.fiscalDocNumber = r.resultParam(0).toInt64();
    info.fiscalSign = r.resultParam(1).toInt64();
    info.docDateTime = r.resultParam(2).toDays();
    return info;
}

// Sends eight leading values and then three for each position, so two positions make 8 + 2 * 3 =
// 14 parameters. An amount out of range throws while the list is built, before anything is sent.
TCheckInfo TKernelAPI::makeSaleCheck(const TSaleCheck& check, int timeoutSec)
{
    // An invalid time is replaced by the client's current time, and a missing machine number by an
    // empty text, so the places stay filled. The last value is the number of positions, which
    // tells the receiver how many groups of three follow.
    std::vector<TJValue> params{
        byteParam(1),
        TJValue(DateTimeToDays(check.at.isValid() ? check.at : client().clock().now())),
        TJValue::fromUInt32(0),
        text(check.vmId ? QString::number(*check.vmId) : QString()),
        TJValue(qint64(check.firmSetting)),
        TJValue(hundredths(check.cashAmount)),
        TJValue(hundredths(check.cashlessAmount)),
        TJValue(int(check.positions.size())),
    };
    for (const TSaleReportPosition& p : check.positions) {
        params.push_back(TJValue::fromBytes(salePositionText(p)));
        // The price is scaled to hundredths but stays a floating point number: 12.5 goes as
        // 1250.0. The two totals above go as whole numbers through hundredths instead.
        params.emplace_back(p.price * 100.0);
        params.emplace_back(p.quantity);
    }
    auto batch = call(kMakeSaleCheck, params, timeoutSec);
    TRequest& r = *batch->request(0);
    TCheckInfo info;
    info.id = nextResult(r).toInt();
    // The fields named by number are filled by their place in the answer. Leaving out one of these
    // reads would move the date and the text to the wrong results.
    info.value2 = nextResult(r).toInt64();
    info.value3 = nextResult(r).toInt64();
    info.dateTime = nextResult(r).toDays();
    info.value5 = nextResult(r).toInt();
    info.value6 = nextResult(r).toInt();
    info.text = nextResult(r).toString();
    return info;
}

void TKernelAPI::resetFnMockup(int cashRegisterId, int timeoutSec)
{
    call(kResetFnMockup, {TJValue(cashRegisterId)}, timeoutSec);
}

TCorrectionCheckInfo TKernelAPI::makeCorrectionCheck(const QString& inn, const QString& kpp,
                                                     const TCorrectionData& d, int timeoutSec)
{
    // Twenty-four parameters, told apart by place alone. The amounts go unscaled, not in
    // hundredths as in makeSaleCheck. The three values sent through byteParam keep only their low
    // eight bits.
    auto batch = call(kMakeCorrectionCheck,
                      {text(inn),
                       text(kpp),
                       text(d.authorisedPerson),
                       text(d.authorisedPersonInn),
                       byteParam(d.correctionType),
                       byteParam(d.taxationSystem),
                       TJValue(d.cashAmount),
                       TJValue(d.cashlessAmount),
                       TJValue(d.prepaymentAmount),
                       TJValue(d.postpaymentAmount),
                       TJValue(d.counterProvisionAmount),
                       TJValue(d.vatFullAmount),
                       TJValue(d.vatReducedAmount),
                       TJValue(d.vatZeroAmount),
                       TJValue(d.noVatAmount),
                       TJValue(d.vatFullCalcAmount),
                       TJValue(d.vatReducedCalcAmount),
                       text(d.baseDocName),
                       dateTime(d.baseDocDate),
                       text(d.baseDocNo),
                       byteParam(d.paymentType),
                       text(d.automaticDeviceNo),
                       text(d.settlementAddress),
                       text(d.settlementPlace)},
                      timeoutSec);
    TRequest& r = *batch->request(0);
    TCorrectionCheckInfo info;
    // The first two results are read as int, the two fiscal numbers as 64 bits and the two serial
    // texts last, in the order of the answer.
    info.cashRegisterId = nextResult(r).toInt();
    info.checkNumber = nextResult(r).toInt();
    info.fiscalDocNumber = nextResult(r).toInt64();
    info.fiscalSign = nextResult(r).toInt64();
    info.fnSerialNumber = nextResult(r).toString();
    info.registrationNumber = nextResult(r).toString();
    return info;
}

// Reads 25 results in one pass: two texts, four numbers, seventeen address parts and the two
// coordinates.
TAddressInfo TKernelAPI::decodeAddress(const QString& address, int timeoutSec)
{
    auto batch = call(kDecodeAddress, {text(address)}, timeoutSec);
    TRequest& r = *batch->request(0);
    TAddressInfo a;
    a.sourceAddress = nextResult(r).toString();
    a.unrecognisedParts = nextResult(r).toString();
    a.addressQuality = nextResult(r).toInt();
    a.result3 = nextResult(r).toInt();
    a.result4 = nextResult(r).toInt();
    a.houseQuality = nextResult(r).toInt();
    // The order of this list is the order of the results. All the parts are texts, so a misplaced
    // entry would raise no error and would simply fill the wrong fields.
    for (QString* part : {&a.postalCode, &a.region, &a.regionCode, &a.area, &a.areaType, &a.city, &a.cityType,
                          &a.settlement, &a.settlementType, &a.street, &a.streetType, &a.house, &a.houseType,
                          &a.block, &a.blockType, &a.flat, &a.flatType})
        *part = nextResult(r).toString();
    a.latitude = nextResult(r).toDouble();
    a.longitude = nextResult(r).toDouble();
    return a;
}

void TKernelAPI::closeFnArchive(int cashRegisterId, const QString& authorisedPerson, const QString& inn,
                                int timeoutSec)
{
    // The tax number goes as text, which keeps leading zeros that a number would lose.
    call(kCloseFnArchive, {TJValue(cashRegisterId), text(authorisedPerson), text(inn)}, timeoutSec);
}

} // namespace zx
