#pragma once

#include "core/wire/JValue.h"

#include <QDateTime>
#include <QString>
#include <QStringList>

#include <vector>

namespace zx {

class TCustomAccessValidator;
class TJTransport;
class TMemoryTable;
class TQueryDataset;
class TRequest;
class TResultSetSink;
struct TAppServerInfo;

// ---- Progress records of long server jobs -----------------------------------
// Date-times are day counts since 1899-12-30 as the server sends them; a finish
// time above 0 means the run has ended.

// Re-posting of documents (kinds 60, 61).
struct TReactulizationInfo {
    int processId = 0;
    int docsToPost = 0;
    int docsPosted = 0;
    int tableId = 0; // of the document being posted
    int value5 = 0;
    QString docNo;
    double docDate = 0;
    double date2 = 0;
    double finishTime = 0;
    QString errorText; // not empty when the run failed

    static constexpr int kValueCount = 9;
    void read(TRequest& request);
    bool isFinished() const { return finishTime > 0; }
};

// Merging two records (kinds 66, 67).
struct TMergeInfo {
    int processId = 0;
    QString status;
    int refsToReplace = 0;
    int refsReplaced = 0;
    int tableId = 0; // of the object being processed
    QString objectName; // number or name
    double objectDate = 0; // above 0 for documents
    double date2 = 0;
    double finishTime = 0;
    QString errorText;

    static constexpr int kValueCount = 9;
    void read(TRequest& request);
    bool isFinished() const { return finishTime > 0; }
};

// Kind 76.
struct TDbStatistics {
    int sweepInterval = 0;
    qint64 oldestTransaction = 0;
    qint64 nextTransaction = 0;
    QString attributes;
    qint64 sizeBytes = 0;
    // The server's clock in milliseconds when it read the others: the growth
    // of the next transaction between two readings over this one's is the
    // transaction rate.
    qint64 counter = 0;

    static constexpr int kValueCount = 6;
    void read(TRequest& request);
};

// Kind 73: the mobile application package the server holds.
struct TAndroidApkInfo {
    QString version;  // empty when the server has none
    QString filePath; // on the server, fetched with downloadFile
    int value3 = 0;

    static constexpr int kValueCount = 3;
    void read(TRequest& request);
};

// The system requests: the fixed request kinds of the application server,
// each one batch over the connection it is given. Cheap to make: it holds
// only the connection.
class TSystemRequests {
public:
    explicit TSystemRequests(TJTransport& connection) : m_connection(connection) {}

    TJTransport& connection() const { return m_connection; }

    // Kind 1: the first field of the first row; null when there is no row.
    TJValue selectValue(const QString& sql, int timeoutSec = 30);
    // The values go with their type numbers, in marker order.
    TJValue selectValueWithParams(const QString& sql, const std::vector<TJValue>& values, int timeoutSec = 30);
    void selectIntoTable(TResultSetSink& table, const QString& sql, int timeoutSec = 30);
    // One request per dataset in one batch; the datasets' change tracking is
    // off while they load and their change records are dropped afterwards.
    void selectTables(const std::vector<TQueryDataset*>& datasets, int timeoutSec = 30,
                      TCustomAccessValidator* validator = nullptr);
    // Kind 64: rows come only for datasets whose data changed since the
    // version they hold.
    void selectTablesByVersion(const std::vector<TQueryDataset*>& datasets, int timeoutSec = 30,
                               TCustomAccessValidator* validator = nullptr);
    void execSQL(const QString& sql, int timeoutSec = 30);
    void getAppServerInfo(TAppServerInfo& info, int timeoutSec = 30);
    // The current record of the dataset, by its key field; an empty key sends
    // nothing and counts as one record deleted.
    int deleteRecord(const TMemoryTable& dataset, const QString& tableName, TCustomAccessValidator* validator,
                     int timeoutSec, const QString& keyField, const QString& keyColumn);
    QString getStepLastMessage(int taskId);
    QString getStepParamValues(int taskId, int timeoutSec = 30);
    TJValue evaluateExpression(const QString& expression, int timeoutSec = 30);
    // Rebuilds the table (id, class, name, priority, isCurrent, loading) and
    // keeps the selected thread selected.
    void getServerThreads(TMemoryTable& table, int timeoutSec = 30);
    QString getExchangePlanXML(int planId, int timeoutSec = 30);
    void setExchangePlanXML(int planId, const QString& xml, int timeoutSec = 30);
    QString getDatabaseStructureXML(int timeoutSec = 30);
    QString getConst(int number, int timeoutSec = 30);
    QStringList getConsts(const std::vector<int>& numbers, int timeoutSec = 30);
    void setConst(int number, const QString& value, int timeoutSec = 30);
    void setConsts(const std::vector<int>& numbers, const QStringList& values, int timeoutSec = 30);
    int sendSMS(const QString& phone, const QString& text, TCustomAccessValidator* validator, int timeoutSec,
                bool flag1, bool flag2, bool flag3);
    qint64 getTableVersion(const QString& tableName, int timeoutSec = 30);
    std::vector<qint64> getTableVersions(const QStringList& tableNames, int timeoutSec = 30);
    // One number per line.
    QString getTableVersionsText(const QStringList& tableNames, int timeoutSec = 30);
    QString checkUpdate(int timeoutSec = 30);
    int startReactualization(int startMode, int endMode, int timeoutSec, const QString& condition, int selection,
                             const QDateTime& endDate, const QDateTime& startDate);
    void cancelReactualization(int processId, TReactulizationInfo& info);
    void getReactualizationInfo(int processId, TReactulizationInfo& info);
    QString sendUSSD(const QString& command, int timeoutSec = 30);
    void restoreDatabase(const QString& folder, const QString& file, int timeoutSec = 600);
    int startMerge(int tableId, qint64 firstId, qint64 secondId, int timeoutSec = 30);
    void getMergeInfo(int processId, int timeoutSec, TMergeInfo& info);
    void cancelMerge(int processId, int timeoutSec, TMergeInfo& info);
    // Rebuilds the table (id, parent_id, tableCaption, docNo, docDt, isActual,
    // amount, client) and keeps the selected document selected.
    void getDocSubordination(TMemoryTable& table, const QString& documentId, const QStringList& texts, int value,
                             int timeoutSec = 30);
    void interruptServerThread(qint64 threadId, const QString& threadName, int timeoutSec = 30);
    void deleteServerFile(const QString& serverPath, int timeoutSec = 30);
    // Invalid when the posting order is not broken.
    QDateTime getReactualizationBadDate(int timeoutSec = 30);
    void sendTestEmail(const QString& host, int port, bool sslRequired, const QString& login,
                       const QString& password, const QString& senderAddress, const QString& senderName,
                       const QString& recipient, const QString& subject, const QString& text, int timeoutSec = 30);
    void getDbStatistics(int timeoutSec, TDbStatistics& statistics);
    QString getDbQueries(int timeoutSec = 30);
    QString getURL(const QString& address, int timeoutSec = 30);

    // The text from the 1-based position up to the next separator; the
    // position moves past the separator, or past the end without one.
    static QString NextToken(const QString& text, int& position, QChar separator);

    // ---- Requests of a logged-in user
    void startStep(int taskId, const QString& paramXml, bool flag, int timeoutSec = 30);
    // Returns the new task's id.
    int startStepByType(int taskTypeId, const QString& name, const QString& definitionsXml,
                        const QString& valuesXml, bool flag, int timeoutSec = 30);
    QString getFileList(const QString& serverFolder, const QString& fileMask, int timeoutSec = 30);
    // fieldNames: one text, names separated by ";", "," or line breaks; the
    // first is the key field, the others take the values in order. Returns
    // the new record's id.
    qint64 insertRec(const QString& tableName, const QString& fieldNames, const std::vector<TJValue>& values,
                     int timeoutSec = 30);
    qint64 insertRec(const QString& tableName, const QString& fieldNames, const TJValue& value, int timeoutSec = 30);
    // values[0] is the key of the record; one value per name.
    int updateRec(const QString& tableName, const QString& fieldNames, const std::vector<TJValue>& values,
                  int timeoutSec = 30);
    void changePassword(const QString& login, const QString& newPassword, int timeoutSec = 30);
    int deleteRec(const QString& tableName, const QString& keyColumn, const TJValue& id, int timeoutSec = 30);
    void stopStep(int taskId, int timeoutSec = 30);
    void getAndroidApkInfo(const QString& packageName, int timeoutSec, TAndroidApkInfo& info);

private:
    TJTransport& m_connection;
};

// A request of kind 36; the server's message is raised as it came.
void ExecRequest36(TJTransport& connection, int timeoutSec);

} // namespace zx
