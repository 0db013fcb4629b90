#pragma once

// The kernel requests as both ends see them: kinds, what each sends and reads,
// and the time-outs the callers give. The client (TKernelAPI) and the
// development server's simulator both take their layouts from here, so the two
// cannot drift apart.

#include <cstdint>
#include <string_view>

namespace zx {

namespace kernel {

// ---- Kinds -------------------------------------------------------------------

constexpr uint16_t kFillWorkdays = 1001;
constexpr uint16_t kRefreshVmState = 1002;
constexpr uint16_t kRestartVmSoftware = 1003;
constexpr uint16_t kResetVmErrorAndRestart = 1004;
constexpr uint16_t kRunVmMotor = 1005;
constexpr uint16_t kRunVmAuditProgram = 1006;
constexpr uint16_t kExchangeVmParameters = 1007;
constexpr uint16_t kRebootTerminal = 1008;
constexpr uint16_t kRebootVm = 1009;
constexpr uint16_t kSwitchOffVmPaymentPower = 1010;
constexpr uint16_t kSwitchOnVmPaymentPower = 1011;
constexpr uint16_t kSwitchOnTerminalPaymentPower = 1012;
constexpr uint16_t kRequestSimBalance = 1013;
constexpr uint16_t kSendSmsToServerModem = 1014;
constexpr uint16_t kCreateServiceDocByAudit = 1015;
constexpr uint16_t kStartVmSettingsApply = 1016;
constexpr uint16_t kGetVmSettingsApplyInfo = 1017;
constexpr uint16_t kCancelVmSettingsApply = 1018;
constexpr uint16_t kMergeVms = 1019;
constexpr uint16_t kUnloadVmAuditFiles = 1020;
constexpr uint16_t kFillEmplDistr = 1021;
constexpr uint16_t kCreateEmplDistrs = 1022;
constexpr uint16_t kConnectCsd = 1023;
constexpr uint16_t kGetCsdConnectionInfo = 1024;
constexpr uint16_t kDisconnectCsd = 1025;
constexpr uint16_t kSetNomenclaturePrices = 1026;
constexpr uint16_t kMarkVmOperable = 1027;
constexpr uint16_t kResetVmError = 1028;
constexpr uint16_t kRebootPaymentModule = 1029;
constexpr uint16_t kRequestPointVmAudits = 1030;
constexpr uint16_t kAddVmCredit = 1032;
constexpr uint16_t kRunVmMotorByCode = 1033;
constexpr uint16_t kRefundWebMoney = 1034;
constexpr uint16_t kSendTerminalToServer = 1035;
constexpr uint16_t kRunAuditScript = 1036;
constexpr uint16_t kRequestAllVmAudits = 1037;
constexpr uint16_t kGetAccountInfo = 1038;
constexpr uint16_t kSaveAccountSettings = 1039;
constexpr uint16_t kCreateAccountInvoice = 1040;
constexpr uint16_t kRebootNuovaSimonelliControl = 1041;
constexpr uint16_t kGetAccountActVms = 1042;
constexpr uint16_t kGetAccountPayments = 1043;
constexpr uint16_t kReadTalentoState = 1044;
constexpr uint16_t kReadTalentoSettings = 1045;
constexpr uint16_t kWriteTalentoSettings = 1046;
constexpr uint16_t kReadTalentoRecipes = 1047;
constexpr uint16_t kWriteTalentoRecipes = 1048;
constexpr uint16_t kFindCashRegisters = 1052;
constexpr uint16_t kAddCashServerConnections = 1053;
constexpr uint16_t kSetCashRegisterOfd = 1054;
constexpr uint16_t kSetCashRegisterNetwork = 1055;
constexpr uint16_t kSetCashRegisterControlPort = 1066;
constexpr uint16_t kRegisterCashRegister = 1067;
constexpr uint16_t kMakeSaleCheck = 1068;
constexpr uint16_t kResetFnMockup = 1069;
constexpr uint16_t kMakeCorrectionCheck = 1071;
constexpr uint16_t kResetVmCredit = 1072;
constexpr uint16_t kDispenseVmCash = 1073;
constexpr uint16_t kBlockVm = 1074;
constexpr uint16_t kUnblockVm = 1075;
constexpr uint16_t kDecodeAddress = 1076;
constexpr uint16_t kCloseFnArchive = 1077;
constexpr uint16_t kReconcileBankTerminal = 1079;
constexpr uint16_t kRebootQrDisplay = 1080;
constexpr uint16_t kRebootVmPaymentSystems = 1083;
constexpr uint16_t kSwitchOffPosTerminalPower = 1084;
constexpr uint16_t kSwitchOnPosTerminalPower = 1085;
constexpr uint16_t kRebootCellVm = 1090;
constexpr uint16_t kLoadCellVmGoods = 1091;

// ---- Time-outs (seconds) -----------------------------------------------------

// Commands carried out on a device through its terminal.
constexpr int kDeviceTimeoutSec = 180;
// Restarts and motor runs answer sooner.
constexpr int kRestartTimeoutSec = 120;
// Reading or writing a machine's parameters walks them one by one.
constexpr int kParametersTimeoutSec = 300;
// The fiscal server searches its ports.
constexpr int kCashRegisterSearchTimeoutSec = 90;
constexpr int kWorkdaysTimeoutSec = 60;
constexpr int kEmplDistrTimeoutSec = 120;
constexpr int kShortTimeoutSec = 30;

// ---- Outside services ----------------------------------------------------------

// The address register service the server asks for 1076. When the server
// cannot reach it, the request fails with exactly this host name as its
// text, which the client recognises and words for the user.
inline constexpr char kAddressServiceHost[] = "fias.zorvix.ru";

// Setting prices waits 3 s for every row of the caller's table (checked or
// not), on top of 30 s.
constexpr int NomenclaturePricesTimeoutSec(int tableRowCount)
{
    return tableRowCount * 3 + kShortTimeoutSec;
}

// ---- Layouts -----------------------------------------------------------------
//
// Parameters and results as letters, in wire order:
//   i  32-bit integer
//   y  byte: an integer 0..255 (flags as 1 / 0); the wire narrows it like any integer
//   o  boolean
//   d  floating point (day numbers marked "double" too)
//   c  currency (a floating-point value on the wire)
//   t  date-time
//   l  64-bit integer
//   u  unsigned 32-bit integer (64-bit on the wire)
//   s  text (also a block of raw bytes)
//   [..] a group repeated any number of times; always last
// A result list starting with "?" may also come back empty. "*" marks the
// employee distribution stream (see kEmplDistr*Fields below).

struct TKernelKindInfo {
    uint16_t kind;
    std::string_view operation; // the TKernelAPI method
    int timeoutSec;             // what the callers pass (or the formula's base)
    bool fixedTimeout;          // the operation takes no time-out from its caller
    std::string_view params;
    std::string_view results;
};

inline constexpr TKernelKindInfo kKernelKinds[] = {
    {kFillWorkdays, "fillWorkdays", kWorkdaysTimeoutSec, true, "dd", ""},
    {kRefreshVmState, "refreshVmState", kDeviceTimeoutSec, false, "i", "s"},
    {kRestartVmSoftware, "restartVmSoftware", kRestartTimeoutSec, false, "i", ""},
    {kResetVmErrorAndRestart, "resetVmErrorAndRestart", kRestartTimeoutSec, false, "i", ""},
    {kRunVmMotor, "runVmMotor", kRestartTimeoutSec, false, "ii", ""},
    {kRunVmAuditProgram, "runVmAuditProgram", kDeviceTimeoutSec, false, "isi", "s"},
    {kExchangeVmParameters, "exchangeVmParameters", kParametersTimeoutSec, false, "is", "s"},
    {kRebootTerminal, "rebootTerminal", kDeviceTimeoutSec, false, "i", ""},
    {kRebootVm, "rebootVm", kDeviceTimeoutSec, false, "i", ""},
    {kSwitchOffVmPaymentPower, "switchOffVmPaymentPower", kDeviceTimeoutSec, false, "i", ""},
    {kSwitchOnVmPaymentPower, "switchOnVmPaymentPower", kDeviceTimeoutSec, false, "i", ""},
    {kSwitchOnTerminalPaymentPower, "switchOnTerminalPaymentPower", kDeviceTimeoutSec, false, "i", ""},
    {kRequestSimBalance, "requestSimBalance", kDeviceTimeoutSec, false, "i", "?s"},
    {kSendSmsToServerModem, "sendSmsToServerModem", kDeviceTimeoutSec, false, "i", ""},
    {kCreateServiceDocByAudit, "createServiceDocByAudit", kShortTimeoutSec, true, "i", "i"},
    {kStartVmSettingsApply, "startVmSettingsApply", kShortTimeoutSec, true, "iisyyyyy", "i"},
    {kGetVmSettingsApplyInfo, "getVmSettingsApplyInfo", kShortTimeoutSec, true, "i", "iiisttts"},
    {kCancelVmSettingsApply, "cancelVmSettingsApply", kShortTimeoutSec, true, "i", "iiisttts"},
    {kMergeVms, "mergeVms", kDeviceTimeoutSec, false, "iiissiii", "is"},
    {kUnloadVmAuditFiles, "unloadVmAuditFiles", kDeviceTimeoutSec, false, "dd", ""},
    {kFillEmplDistr, "fillEmplDistr", kEmplDistrTimeoutSec, true, "iidioiooi", "*"},
    {kCreateEmplDistrs, "createEmplDistrs", kEmplDistrTimeoutSec, true, "iiiiooooo" "i", "si"},
    {kConnectCsd, "connectCsd", kDeviceTimeoutSec, false, "si", "i"},
    {kGetCsdConnectionInfo, "getCsdConnectionInfo", kShortTimeoutSec, false, "i", "?llossdiiii"},
    {kDisconnectCsd, "disconnectCsd", kShortTimeoutSec, false, "i", ""},
    {kSetNomenclaturePrices, "setNomenclaturePrices", kShortTimeoutSec, true, "diii[iid]", ""},
    {kMarkVmOperable, "markVmOperable", kDeviceTimeoutSec, false, "i", ""},
    {kResetVmError, "resetVmError", kDeviceTimeoutSec, false, "i", ""},
    {kRebootPaymentModule, "rebootPaymentModule", kDeviceTimeoutSec, false, "i", ""},
    {kRequestPointVmAudits, "requestPointVmAudits", kDeviceTimeoutSec, false, "i", ""},
    {kAddVmCredit, "addVmCredit", kDeviceTimeoutSec, false, "idcs", ""},
    {kRunVmMotorByCode, "runVmMotorByCode", kDeviceTimeoutSec, false, "is", ""},
    {kRefundWebMoney, "refundWebMoney", kDeviceTimeoutSec, false, "sd", ""},
    {kSendTerminalToServer, "sendTerminalToServer", kDeviceTimeoutSec, false, "is", ""},
    {kRunAuditScript, "runAuditScript", kShortTimeoutSec, true, "idss", "s"},
    {kRequestAllVmAudits, "requestAllVmAudits", kDeviceTimeoutSec, false, "", ""},
    {kGetAccountInfo, "getAccountInfo", kShortTimeoutSec, false, "oodddddddd", "s"},
    {kSaveAccountSettings, "saveAccountSettings", kShortTimeoutSec, false, "s", ""},
    {kCreateAccountInvoice, "createAccountInvoice", kShortTimeoutSec, false, "d", "its"},
    {kRebootNuovaSimonelliControl, "rebootNuovaSimonelliControl", kDeviceTimeoutSec, false, "i", ""},
    {kGetAccountActVms, "getAccountActVms", kShortTimeoutSec, false, "i", "s"},
    {kGetAccountPayments, "getAccountPayments", kShortTimeoutSec, false, "i", "s"},
    {kReadTalentoState, "readTalentoState", kDeviceTimeoutSec, false, "i", "s"},
    {kReadTalentoSettings, "readTalentoSettings", kDeviceTimeoutSec, false, "i", "s"},
    {kWriteTalentoSettings, "writeTalentoSettings", kDeviceTimeoutSec, false, "is", "s"},
    {kReadTalentoRecipes, "readTalentoRecipes", kDeviceTimeoutSec, false, "i", "s"},
    {kWriteTalentoRecipes, "writeTalentoRecipes", kDeviceTimeoutSec, false, "is", "s"},
    {kFindCashRegisters, "findCashRegisters", kCashRegisterSearchTimeoutSec, false, "i", "[s]"},
    {kAddCashServerConnections, "addCashServerConnections", kShortTimeoutSec, false, "i[s]", ""},
    {kSetCashRegisterOfd, "setCashRegisterOfd", kShortTimeoutSec, false, "issii", ""},
    {kSetCashRegisterNetwork, "setCashRegisterNetwork", kShortTimeoutSec, false, "iisss", ""},
    {kSetCashRegisterControlPort, "setCashRegisterControlPort", kShortTimeoutSec, false, "iii", ""},
    {kRegisterCashRegister, "registerCashRegister", kShortTimeoutSec, false, "ii" "ssssssssss" "iiii", "lld"},
    {kMakeSaleCheck, "makeSaleCheck", kShortTimeoutSec, false, "ydusllli[sdi]", "illdiis"},
    {kResetFnMockup, "resetFnMockup", kShortTimeoutSec, false, "i", ""},
    {kMakeCorrectionCheck, "makeCorrectionCheck", kShortTimeoutSec, false,
     "ss" "ssyy" "ddddddddddd" "sts" "y" "sss", "iillss"},
    {kResetVmCredit, "resetVmCredit", kDeviceTimeoutSec, false, "i", ""},
    {kDispenseVmCash, "dispenseVmCash", kDeviceTimeoutSec, false, "id", ""},
    {kBlockVm, "blockVm", kDeviceTimeoutSec, false, "i", ""},
    {kUnblockVm, "unblockVm", kDeviceTimeoutSec, false, "i", ""},
    {kDecodeAddress, "decodeAddress", kShortTimeoutSec, false, "s", "ssyyyy" "sssssssssssssssss" "dd"},
    {kCloseFnArchive, "closeFnArchive", kShortTimeoutSec, false, "iss", ""},
    {kReconcileBankTerminal, "reconcileBankTerminal", kDeviceTimeoutSec, false, "ii", ""},
    {kRebootQrDisplay, "rebootQrDisplay", kDeviceTimeoutSec, false, "i", ""},
    {kRebootVmPaymentSystems, "rebootVmPaymentSystems", kDeviceTimeoutSec, false, "i", ""},
    {kSwitchOffPosTerminalPower, "switchOffPosTerminalPower", kDeviceTimeoutSec, false, "i", ""},
    {kSwitchOnPosTerminalPower, "switchOnPosTerminalPower", kDeviceTimeoutSec, false, "i", ""},
    {kRebootCellVm, "rebootCellVm", kDeviceTimeoutSec, false, "i", ""},
    {kLoadCellVmGoods, "loadCellVmGoods", kDeviceTimeoutSec, false, "ii", ""},
};

// nullptr for a kind that is not a kernel request.
constexpr const TKernelKindInfo* FindKernelKind(uint16_t kind)
{
    for (const TKernelKindInfo& info : kKernelKinds)
        if (info.kind == kind)
            return &info;
    return nullptr;
}

// ---- Fixed result orders -------------------------------------------------------

// The progress record of applying machine settings (1017, 1018); the process
// id itself is not among the results.
enum TApplyVmStgResult {
    avsDocCount,
    avsProcessedCount,
    avsCurrentDocId,
    avsCurrentDocNo,
    avsCurrentDocDate,
    avsStartTime,
    avsEndTime,
    avsErrorText,
    avsResultCount
};

// The state of a data call (1024).
enum TCsdInfoResult {
    csdDuration,
    csdIdleTime,
    csdFlag,
    csdStatusText,
    csdEndText,
    csdEndTime,
    csdValue7,
    csdValue8,
    csdAuditFileCount,
    csdLogRecordCount,
    csdResultCount
};

// A receipt printed by 1068.
enum TCheckInfoResult {
    chkId,
    chkValue2,
    chkValue3,
    chkDateTime,
    chkValue5,
    chkValue6,
    chkText,
    chkResultCount
};

// A correction receipt printed by 1071.
enum TCorrectionCheckResult {
    corCashRegisterId,
    corCheckNumber,
    corFiscalDocNumber,
    corFiscalSign,
    corFnSerialNumber,
    corRegistrationNumber,
    corResultCount
};

// A decoded address (1076): two texts, four integers (the last the quality
// code), seventeen address parts, latitude and longitude.
constexpr int kAddressResultCount = 25;
constexpr int kAddressQualityCodeIndex = 5;

// ---- The employee distribution stream (1021) --------------------------------------
//
// Two row lists, then the message text. Every row is announced by the value
// kEmplDistrRowMark followed by its values in field order; the first value
// that is not the mark ends the list. Fields marked namesOnly travel only when
// the request asked for names.

constexpr int kEmplDistrRowMark = 1;

enum class TKernelFieldType : uint8_t { Integer, String, Float, DateTime };

struct TKernelField {
    std::string_view name;
    TKernelFieldType type;
    int size;       // strings only
    bool namesOnly;
};

inline constexpr TKernelField kEmplDistrGoodsFields[] = {
    {"nomenclature_id", TKernelFieldType::Integer, 0, false},
    {"nomenclature", TKernelFieldType::String, 200, true},
    {"quantity", TKernelFieldType::Float, 0, false},
    {"okei_id", TKernelFieldType::Integer, 0, false},
    {"okei", TKernelFieldType::String, 30, true},
    {"keepingTime", TKernelFieldType::DateTime, 0, false},
};

inline constexpr TKernelField kEmplDistrVmFields[] = {
    {"nomenclature_id", TKernelFieldType::Integer, 0, false},
    {"nomenclature", TKernelFieldType::String, 200, true},
    {"quantity", TKernelFieldType::Float, 0, false},
    {"okei_id", TKernelFieldType::Integer, 0, false},
    {"okei", TKernelFieldType::String, 30, true},
    {"keepingTime", TKernelFieldType::DateTime, 0, false},
    {"vm_id", TKernelFieldType::Integer, 0, false},
    {"vm", TKernelFieldType::String, 200, true},
    {"point_id", TKernelFieldType::Integer, 0, false},
    {"point", TKernelFieldType::String, 200, true},
    {"out_quantity", TKernelFieldType::Float, 0, false},
};

// ---- Other fixed texts ---------------------------------------------------------

// A SIM balance refusal containing this means the connection profile has no
// balance query.
inline constexpr std::string_view kSimBalanceNoProfileMarker = "Terminal error 3.";
// The prefix of a test credit's transaction id, before the local time.
inline constexpr std::string_view kTestCreditPrefix = "tst";
// A fiscal server's connection to a register reached over the network.
inline constexpr std::string_view kCashServerTcpPrefix = "terminal-fa:tcp:";

} // namespace kernel

} // namespace zx
