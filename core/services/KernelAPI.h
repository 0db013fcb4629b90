#pragma once

#include "core/services/KernelKinds.h"

#include <QByteArray>
#include <QDateTime>
#include <QList>
#include <QString>
#include <QStringList>

#include <cstdint>
#include <memory>
#include <optional>
#include <vector>

namespace zx {

class TAccessValidator;
class TCustomAccessValidator;
class TJClient;
class TJValue;
class TRequestBatch;

// Dates and times below are day numbers since 30 December 1899 with the time
// of day as the fraction, as the server keeps them; 0 means none.

// ---- Result records ------------------------------------------------------------

// Progress of applying machine settings to service documents.
struct TApplyVmStgInfo {
    int processId = 0; // the one asked about
    int docCount = 0;
    int processedCount = 0;
    int currentDocId = 0;
    QString currentDocNo;
    double currentDocDate = 0;
    double startTime = 0;
    double endTime = 0; // above 0 once the run has finished
    QString errorText;  // not empty when the run failed
};

// State of a CSD data call.
struct TCsdConnectionInfo {
    qint64 duration = 0; // milliseconds
    qint64 idleTime = 0; // milliseconds since the last exchange
    bool flag = false;
    QString statusText;
    QString endText;
    double endTime = 0; // not 0 once the call has ended
    int value7 = 0;
    int value8 = 0;
    int auditFileCount = 0;
    int logRecordCount = 0;
};

// An invoice made by the provider's account service.
struct TDocInvoiceInfo {
    int id = 0;
    double date = 0;
    QString number;
};

// One line of a test sale receipt.
struct TSaleReportPosition {
    int nomenclatureId = 0;
    QString product;
    double price = 0;
    int quantity = 0;
};

// A receipt printed by makeSaleCheck; the client itself needs only the id.
struct TCheckInfo {
    int id = 0;
    qint64 value2 = 0;
    qint64 value3 = 0;
    double dateTime = 0;
    int value5 = 0;
    int value6 = 0;
    QString text;
};

// A correction receipt to print. The full and reduced VAT rates were 18 % and
// 10 % when the layout was fixed; the fields keep their places whatever the
// rates are now.
struct TCorrectionData {
    QString authorisedPerson;
    QString authorisedPersonInn;
    uint8_t correctionType = 0;
    uint8_t taxationSystem = 0;
    double cashAmount = 0;
    double cashlessAmount = 0;
    double prepaymentAmount = 0;
    double postpaymentAmount = 0;
    double counterProvisionAmount = 0;
    double vatFullAmount = 0;
    double vatReducedAmount = 0;
    double vatZeroAmount = 0;
    double noVatAmount = 0;
    double vatFullCalcAmount = 0;    // 18/118
    double vatReducedCalcAmount = 0; // 10/110
    QString baseDocName;
    double baseDocDate = 0;
    QString baseDocNo;
    uint8_t paymentType = 0;
    QString automaticDeviceNo;
    QString settlementAddress;
    QString settlementPlace;
};

struct TCorrectionCheckInfo {
    int cashRegisterId = 0;
    int checkNumber = 0; // in the shift
    qint64 fiscalDocNumber = 0;
    qint64 fiscalSign = 0;
    QString fnSerialNumber;
    QString registrationNumber;
};

// An address as the server's address service recognised it.
struct TAddressInfo {
    QString sourceAddress;
    // The words of the text the register did not find, as they were typed.
    QString unrecognisedParts;
    // 0 every part found; 1 some words not (unrecognisedParts); 2 no street;
    // 3 the street of several towns, none of them named.
    int addressQuality = 0;
    int result3 = 0; // not used
    int result4 = 0; // not used
    // 0 and 5 the house is in the register; 10 it is not; anything else
    // leaves the answer to addressQuality.
    int houseQuality = 0;
    QString postalCode;
    QString region;
    QString regionCode;
    QString area;
    QString areaType;
    QString city;
    QString cityType;
    QString settlement;
    QString settlementType;
    QString street;
    QString streetType;
    QString house;
    QString houseType;
    QString block;
    QString blockType;
    QString flat;
    QString flatType;
    double latitude = 0;
    double longitude = 0;
};

struct TMergeVmsResult {
    int vmId = 0;
    QString message; // shown when not empty
};

struct TCreateEmplDistrsResult {
    QString message;
    int docCount = 0;
};

// The registration report of a cash register.
struct TCashRegistrationInfo {
    qint64 fiscalDocNumber = 0;
    qint64 fiscalSign = 0;
    double docDateTime = 0;
};

// One goods row of an employee distribution; the names come only when asked
// for.
struct TEmplDistrGoodsRow {
    int nomenclatureId = 0;
    QString nomenclature;
    double quantity = 0;
    int okeiId = 0;
    QString okei;
    double keepingTime = 0;
};

struct TEmplDistrVmRow : TEmplDistrGoodsRow {
    int vmId = 0;
    QString vm;
    int pointId = 0;
    QString point;
    double outQuantity = 0;
};

struct TEmplDistr {
    std::vector<TEmplDistrGoodsRow> goods;
    std::vector<TEmplDistrVmRow> vms;
    QString message;
};

// ---- Parameter records -----------------------------------------------------------

// What is copied from the source of a settings application.
struct TVmSettingsApplyFlags {
    bool nomenclature = false;
    bool filler = false;
    bool receipt = false;
    bool price = false;
    bool tokenPrice = false;
};

struct TVmMergeParams {
    int firstVmId = 0;
    int secondVmId = 0;
    int modelId = 0;
    QString serialNumber;
    QString protocolSerialNumber;
    int protocolId = 0;
    // Empty when neither machine has one: the merged machine then has none.
    std::optional<int> maintenanceTime;
    bool hasRecycler = false;
};

struct TEmplDistrParams {
    int waybillId = 0;
    int pointId = 0;
    double plannedArrival = 0;
    int interval = 0; // days of sales analysed
    bool allNomenclatures = false;
    int percent = 0;
    bool withNames = false;
    bool defineKeepingTime = false;
    int keepingTimeShift = 0;
};

struct TCreateEmplDistrsParams {
    int waybillId = 0;
    int warehouseId = 0;
    int interval = 0;
    int percent = 0;
    bool allNomenclatures = false;
    bool separateByPoints = false;
    bool actual = false;
    bool skipOnError = false;
    bool defineKeepingTime = false;
    int keepingTimeShift = 0;
};

struct TNomenclaturePrices {
    double date = 0;
    int priceKindId = 0; // 0: none
    int currencyId = 0;
    int clientId = 0;    // 0: none
};

// A row of the caller's price table; only checked rows are sent, but every
// row counts towards the time-out.
struct TNomenclaturePriceRow {
    bool checked = false;
    int nomenclatureId = 0;
    int okeiId = 0;
    double price = 0;
};

// The eight periods of the account document; 0 for a section not wanted.
struct TAccountPeriods {
    double invoicesFrom = 0;
    double invoicesTo = 0;
    double actsFrom = 0;
    double actsTo = 0;
    double balanceFrom = 0;
    double balanceTo = 0;
    double smsFrom = 0;
    double smsTo = 0;
};

struct TCashRegistration {
    int cashRegisterId = 0;
    int registrationType = 0;
    QString registrationNumber;
    QString organisationName;
    QString inn;
    QString settlementAddress;
    QString settlementPlace;
    QString authorisedPerson;
    QString senderEmail;
    QString automaticDeviceNo;
    QString ofdName;
    QString ofdInn;
    // The numbers of the checked options (the suffixes of the dialog's rows).
    QList<int> taxationModes;
    QList<int> workModes;
    QList<int> agentKinds;
    int reregistrationReason = 0;
};

struct TSaleCheck {
    // The sale's moment; a request sent again after its answer got lost
    // carries the first one's, by which the server knows it. Invalid: the
    // connection clock's now.
    QDateTime at;
    std::optional<int> vmId; // none: no machine chosen
    qint64 firmSetting = 0;  // the value of server setting 1002
    double cashAmount = 0;
    double cashlessAmount = 0;
    std::vector<TSaleReportPosition> positions;
};

// ---- The kernel requests -------------------------------------------------------------

// The client side of the operations the application server performs itself or
// relays to machines, terminals, cash registers and outside services. Every
// operation sends exactly one request in a batch of its own over the bound
// connection and returns the typed results; a server refusal raises the
// server's text as it came. Used only by the thread that owns the connection.
class TKernelAPI {
public:
    TKernelAPI() = default;
    explicit TKernelAPI(TJClient* client) : m_client(client) {}

    // Not owned.
    TJClient* JClient() const { return m_client; }
    void setJClient(TJClient* client) { m_client = client; }

    // The checker prepared for the data call right; the process's one checker
    // unless set.
    TAccessValidator& validator() const;
    void setValidator(TAccessValidator* validator) { m_validator = validator; }

    // Sum of 2 to the power of each option's number. Raises for a number
    // outside 0..31, which an integer bit set cannot hold.
    static int bitSet(const QList<int>& options);
    // The text of a sale receipt line: the id's four bytes, least significant
    // first, then the name in the OEM code page.
    static QByteArray salePositionText(const TSaleReportPosition& position);
    // The settings text that sends a terminal to another server; an empty
    // host, or one with a blank or a control character, is refused.
    static QString terminalServerSettings(const QString& host, int port);
    // A fiscal server's connection to a register reached over TCP.
    static QString cashServerTcpConnection(const QString& address, int port);

    // ---- Machines and terminals ----
    void fillWorkdays(double firstDate, double lastDate);
    QString refreshVmState(int vmId, int timeoutSec = kernel::kDeviceTimeoutSec);
    void restartVmSoftware(int vmId, int timeoutSec = kernel::kRestartTimeoutSec);
    void resetVmErrorAndRestart(int vmId, int timeoutSec = kernel::kRestartTimeoutSec);
    // Motor 0 resets the errors of all motors. Running a motor, as the two
    // calls by code and the credit, needs its action right (RUN_SNACK_MOTOR,
    // VM_CREDIT); a refusal sends nothing.
    void runVmMotor(int vmId, int motorNo, int timeoutSec = kernel::kRestartTimeoutSec);
    QString runVmAuditProgram(int vmId, const QString& program, bool deferredDelivery,
                              int timeoutSec = kernel::kDeviceTimeoutSec);
    // The script: a line "R" (read) or "W" (write), then a line per parameter.
    QString exchangeVmParameters(int vmId, const QString& script, int timeoutSec = kernel::kParametersTimeoutSec);
    void rebootTerminal(int terminalId, int timeoutSec = kernel::kDeviceTimeoutSec);
    void rebootVm(int vmId, int timeoutSec = kernel::kDeviceTimeoutSec);
    void switchOffVmPaymentPower(int vmId, int timeoutSec = kernel::kDeviceTimeoutSec);
    void switchOnVmPaymentPower(int vmId, int timeoutSec = kernel::kDeviceTimeoutSec);
    void switchOnTerminalPaymentPower(int terminalId, int timeoutSec = kernel::kDeviceTimeoutSec);
    // Empty when the answer is to arrive later.
    QString requestSimBalance(int terminalId, int timeoutSec = kernel::kDeviceTimeoutSec);
    void sendSmsToServerModem(int terminalId, int timeoutSec = kernel::kDeviceTimeoutSec);
    int createServiceDocByAudit(int auditId);
    // templateId 0 when a document is the source, sourceDocId 0 when a
    // template is. Returns the process id.
    int startVmSettingsApply(int templateId, int sourceDocId, const QString& docIds,
                             const TVmSettingsApplyFlags& flags);
    TApplyVmStgInfo getVmSettingsApplyInfo(int processId);
    TApplyVmStgInfo cancelVmSettingsApply(int processId);
    TMergeVmsResult mergeVms(const TVmMergeParams& params, int timeoutSec = kernel::kDeviceTimeoutSec);
    void unloadVmAuditFiles(double startDate, double endDate, int timeoutSec = kernel::kDeviceTimeoutSec);
    // Delay 0: hang up when idle. Checks the data call right before sending.
    int connectCsd(const QString& phone, int delaySec, int timeoutSec = kernel::kDeviceTimeoutSec);
    // Raises "Thread not found." when the server knows no such call.
    TCsdConnectionInfo getCsdConnectionInfo(int connectionId, int timeoutSec = kernel::kShortTimeoutSec);
    void disconnectCsd(int connectionId, int timeoutSec = kernel::kShortTimeoutSec);
    void markVmOperable(int vmId, int timeoutSec = kernel::kDeviceTimeoutSec);
    void resetVmError(int vmId, int timeoutSec = kernel::kDeviceTimeoutSec);
    void rebootPaymentModule(int terminalId, int timeoutSec = kernel::kDeviceTimeoutSec);
    void requestPointVmAudits(int pointId, int timeoutSec = kernel::kDeviceTimeoutSec);
    // The transaction id is "tst" and the connection clock's local time.
    void addVmCredit(int vmId, double amount, int timeoutSec = kernel::kDeviceTimeoutSec);
    void runVmMotorByCode(int vmId, const QString& cellCode, int timeoutSec = kernel::kDeviceTimeoutSec);
    void refundWebMoney(const QString& paymentRef, double amount, int timeoutSec = kernel::kDeviceTimeoutSec);
    void sendTerminalToServer(int terminalId, const QString& host, int port,
                              int timeoutSec = kernel::kDeviceTimeoutSec);
    QString runAuditScript(int vmId, double auditDate, const QString& auditText, const QString& scriptText);
    void requestAllVmAudits(int timeoutSec = kernel::kDeviceTimeoutSec);
    void rebootNuovaSimonelliControl(int terminalId, int timeoutSec = kernel::kDeviceTimeoutSec);
    QByteArray readTalentoState(int terminalId, int timeoutSec = kernel::kDeviceTimeoutSec);
    QByteArray readTalentoSettings(int terminalId, int timeoutSec = kernel::kDeviceTimeoutSec);
    // Returns the block the machine holds afterwards.
    QByteArray writeTalentoSettings(int terminalId, const QByteArray& block, int timeoutSec = kernel::kDeviceTimeoutSec);
    QByteArray readTalentoRecipes(int terminalId, int timeoutSec = kernel::kDeviceTimeoutSec);
    QByteArray writeTalentoRecipes(int terminalId, const QByteArray& block, int timeoutSec = kernel::kDeviceTimeoutSec);
    void resetVmCredit(int vmId, int timeoutSec = kernel::kDeviceTimeoutSec);
    void dispenseVmCash(int vmId, double amount, int timeoutSec = kernel::kDeviceTimeoutSec);
    void blockVm(int vmId, int timeoutSec = kernel::kDeviceTimeoutSec);
    void unblockVm(int vmId, int timeoutSec = kernel::kDeviceTimeoutSec);
    // systemNo: the cashless system, 1 or 2.
    void reconcileBankTerminal(int terminalId, int systemNo, int timeoutSec = kernel::kDeviceTimeoutSec);
    void rebootQrDisplay(int terminalId, int timeoutSec = kernel::kDeviceTimeoutSec);
    void rebootVmPaymentSystems(int vmId, int timeoutSec = kernel::kDeviceTimeoutSec);
    void switchOffPosTerminalPower(int terminalId, int timeoutSec = kernel::kDeviceTimeoutSec);
    void switchOnPosTerminalPower(int terminalId, int timeoutSec = kernel::kDeviceTimeoutSec);
    // The parcel locker the terminal drives.
    void rebootCellVm(int terminalId, int timeoutSec = kernel::kDeviceTimeoutSec);
    void loadCellVmGoods(int terminalId, int quantity, int timeoutSec = kernel::kDeviceTimeoutSec);

    // ---- Goods ----
    // The rows come in the layouts of kernel::kEmplDistrGoodsFields and
    // kEmplDistrVmFields; names only when asked for.
    TEmplDistr fillEmplDistr(const TEmplDistrParams& params);
    TCreateEmplDistrsResult createEmplDistrs(const TCreateEmplDistrsParams& params);
    // Sends the checked rows; waits 3 s per row of the whole table plus 30 s.
    void setNomenclaturePrices(const TNomenclaturePrices& prices, const std::vector<TNomenclaturePriceRow>& rows);

    // ---- Provider account ----
    QString getAccountInfo(bool flagA, bool flagB, const TAccountPeriods& periods,
                           int timeoutSec = kernel::kShortTimeoutSec);
    void saveAccountSettings(const QString& xml, int timeoutSec = kernel::kShortTimeoutSec);
    TDocInvoiceInfo createAccountInvoice(double amount, int timeoutSec = kernel::kShortTimeoutSec);
    QString getAccountActVms(int actId, int timeoutSec = kernel::kShortTimeoutSec);
    QString getAccountPayments(int docId, int timeoutSec = kernel::kShortTimeoutSec);

    // ---- Cash registers ----
    // Every value found, as text, each followed by CR.
    QString findCashRegisters(int cashServerId, int timeoutSec = kernel::kCashRegisterSearchTimeoutSec);
    void addCashServerConnections(int cashServerId, const QStringList& connections,
                                  int timeoutSec = kernel::kShortTimeoutSec);
    void setCashRegisterOfd(int cashRegisterId, const QString& ofdHost, const QString& ofdIpAddress, int ofdPort,
                            int ofdPeriod, int timeoutSec = kernel::kShortTimeoutSec);
    void setCashRegisterNetwork(int cashRegisterId, bool useDhcp, const QString& ipAddress, const QString& mask,
                                const QString& gateway, int timeoutSec = kernel::kShortTimeoutSec);
    void setCashRegisterControlPort(int cashRegisterId, int controlPlug, int controlTcpPort,
                                    int timeoutSec = kernel::kShortTimeoutSec);
    TCashRegistrationInfo registerCashRegister(const TCashRegistration& registration,
                                               int timeoutSec = kernel::kShortTimeoutSec);
    // Stamped with the connection clock's local time.
    TCheckInfo makeSaleCheck(const TSaleCheck& check, int timeoutSec = kernel::kShortTimeoutSec);
    void resetFnMockup(int cashRegisterId, int timeoutSec = kernel::kShortTimeoutSec);
    TCorrectionCheckInfo makeCorrectionCheck(const QString& inn, const QString& kpp, const TCorrectionData& data,
                                             int timeoutSec = kernel::kShortTimeoutSec);
    TAddressInfo decodeAddress(const QString& address, int timeoutSec = kernel::kShortTimeoutSec);
    void closeFnArchive(int cashRegisterId, const QString& authorisedPerson, const QString& inn,
                        int timeoutSec = kernel::kShortTimeoutSec);

private:
    TJClient& client() const;
    // Builds the request and executes it; a server error stays in the batch.
    std::unique_ptr<TRequestBatch> send(uint16_t kind, const std::vector<TJValue>& params, int timeoutSec,
                                        TCustomAccessValidator* validator = nullptr);
    // send, raising a server error with the server's text.
    std::unique_ptr<TRequestBatch> call(uint16_t kind, const std::vector<TJValue>& params, int timeoutSec,
                                        TCustomAccessValidator* validator = nullptr);
    QString callForText(uint16_t kind, const std::vector<TJValue>& params, int timeoutSec);
    QByteArray callForBytes(uint16_t kind, const std::vector<TJValue>& params, int timeoutSec);
    TApplyVmStgInfo callForApplyInfo(uint16_t kind, int processId);

    TJClient* m_client = nullptr;
    TAccessValidator* m_validator = nullptr;
};

} // namespace zx
