#pragma once

#include "appserver/RequestHandlers.h"
#include "appserver/base/FbDatabase.h"
#include "core/wire/JValue.h"

#include <QString>

#include <cstdint>
#include <functional>

namespace zx {

// What the families of system requests share: the kinds they answer and how
// a request's parameters are read. A family answers a group of kinds for
// TRequestHandlers, which decodes the batch and writes the answers.
class TRequestFamily {
public:
    // The batch's transaction, started by the first request that needs it, so
    // that a batch touching no table starts none.
    using TTransactionSource = std::function<TFbTransaction&()>;

    enum TKind : uint16_t {
        kLogout = 0,
        kSelect = 1,
        kExecSql = 2,
        kServerInfo = 4,
        kPrepare = 12,
        kMaintenance = 36,
        kSchemaXml = 52,
        kGetConsts = 53,
        kSetConsts = 54,
        kTableVersions = 56,
        kCheckUpdate = 58,
        kSelectByVersion = 64,
        kStartStep = 5,
        kFileList = 6,
        kRecordOperation = 7,
        kPostArray = 8,
        kChangePassword = 10,
        kDeleteRecord = 13,
        kStopStep = 16,
        kUploadFile = 30,
        kLogRefresh = 37,
        kLogOlder = 38,
        kLogNewer = 39,
        kLogOldest = 40,
        kStepParamValues = 41,
        kEvaluate = 42,
        kDeletedMark = 44,
        kMoveToFolder = 45,
        kDownloadFile = 46,
        kServerThreads = 47,
        kGetExchangePlan = 48,
        kSetExchangePlan = 49,
        kSendSms = 55,
        kDownloadUpdate = 57,
        kStartReposting = 59,
        kCancelReposting = 60,
        kRepostingInfo = 61,
        kSendUssd = 62,
        kRestoreDatabase = 63,
        kStartMerge = 65,
        kMergeInfo = 66,
        kCancelMerge = 67,
        kDocSubordination = 70,
        kInterruptThread = 71,
        kDeleteServerFile = 72,
        kApkInfo = 73,
        kRepostingBadDate = 74,
        kSendTestEmail = 75,
        kDbStatistics = 76,
        kDbQueries = 77,
        kGetUrl = 79,
    };

    static constexpr int kMaxCount = 65535; // counts of the response are two bytes

    [[noreturn]] static void badParameters(const TServerRequest& r, const QString& what);
    static const TJValue& param(const TServerRequest& r, int index);
    // A table or field name that goes into a statement's text: plain
    // identifiers only, so a name can never carry SQL of its own.
    static QString identifier(const TServerRequest& r, int index);
};

} // namespace zx
