#pragma once

#include "appserver/base/FbDatabase.h"

#include <QDate>
#include <QDateTime>
#include <QString>

#include <cstdint>
#include <utility>

namespace zx {

// A register as the simulator meets it: its tbCashRegister row (the
// server's view of the device, which the lists show) and what
// tbSimCashRegister keeps beside it.
struct TCashRegisterState {
    int id = 0;
    int cashServerId = 0;
    QString cashServerName;
    bool serverOnline = false;
    // 1 ready for registration, 3 fiscal mode, 7 archive closed, 15 its
    // closing document sent; 0 when unknown.
    int stage = 0;
    QString worksNumber;
    QString registrationNumber;
    QString inn;
    QString fnSerialNumber;
    int rewriteCount = 0;
    int rewriteDone = 0;
    bool mockup = false;
    bool shiftOpen = false;
    int shiftReceipts = 0;
    bool paperOut = false;
    // What gets lost between the register and its server: 0 nothing,
    // kAnswerLost its answers (it prints all the same), kCommandLost the
    // commands (it never hears of them).
    int lostAnswer = 0;
    static constexpr int kAnswerLost = 1;
    static constexpr int kCommandLost = 2;
};

// One fiscal document the register made.
struct TFiscalDocument {
    int number = 0;
    qint64 sign = 0;
    QDateTime at;
    // What the register keeps of it besides, and tells when asked for its
    // last document.
    QString kind;
    QString requestTag;
};

// The simulated register itself: its documents and their way to the fiscal
// data operator, its fiscal storage's warnings, and the registers a fiscal
// server makes of the devices on its ports. Every function works in the
// transaction it is given; the request handlers and the device events share
// them.
class TCashRegisterDevice {
public:
    // Documents older than this waiting for the operator are warned of, and
    // so is a fiscal storage this close to the end of its validity.
    static constexpr int kWarningDays = 30;
    // Documents one exchange hands to the operator; the rest go next time.
    static constexpr int kDocumentsPerExchange = 50;

    // The register as a command finds it; refuses one that is not there.
    static TCashRegisterState load(TFbTransaction& tr, int id);
    // The same, refusing a register whose fiscal server is off line or that
    // does not answer; the server and the register are noted as active at.
    static TCashRegisterState reachable(TFbTransaction& tr, int id, const QDateTime& at);
    // A fiscal server a command goes through; refuses one that is not there
    // or is off line, and notes it as active at.
    static QString reachableServer(TFbTransaction& tr, int cashServerId, const QDateTime& at);
    static QString offlineText(const QString& cashServerName);

    // Counts one more fiscal document of kind on the register, queues it for
    // the operator and makes it the register's last one.
    // requestTag is what the server gave with the command, to know the
    // document by when the answer got lost.
    static TFiscalDocument addDocument(TFbTransaction& tr, int id, const char* kind, const QDateTime& at,
                                       const QString& requestTag = QString());
    // The register's last fiscal document, as a server asks for it when the
    // answer to a print never came; number 0 when it made none.
    static TFiscalDocument lastDocument(TFbTransaction& tr, int id);
    // A receipt (or a correction receipt: kind "correction") in the
    // register's shift, which it opens first when it is closed; refuses when
    // the paper ran out. Returns the receipt's document and its number in the
    // shift.
    static std::pair<TFiscalDocument, int> printReceipt(TFbTransaction& tr, const TCashRegisterState& reg,
                                                        const QDateTime& at, const char* kind = "receipt",
                                                        const QString& requestTag = QString());
    // The queue's size, its first document and the fiscal storage's warnings
    // written anew from the documents still waiting.
    static void refreshQueue(TFbTransaction& tr, int id, const QDateTime& at);
    // The register hands its oldest waiting documents to the operator when it
    // knows where the operator is and is not autonomous; the closing
    // document sent ends its archive's phase. Nothing happens while its
    // fiscal server is off line: the server does not hear of it. Returns
    // whether documents are still waiting that it could send.
    static bool exchangeWithOfd(TFbTransaction& tr, int id, const QDateTime& at);
    // Every fiscal server on line reports, and its registers exchange with
    // their operators.
    static void reportServers(TFbTransaction& tr, const QDateTime& at);
    // Whether any fiscal server is on line (a tick has something to report).
    static bool anyServerOnline(TFbTransaction& tr);

    // The device on the server's port becomes a register of the server, in
    // the first phase of its fiscal storage; nothing when the port holds no
    // device, its device has a register already or the code is not its.
    // Returns the new register's id, 0 for none.
    static int connectPortDevice(TFbTransaction& tr, int cashServerId, const QString& code, int port,
                                 const QDateTime& at);
    // A "terminal-fa:tcp:address:port" connection in the server's list
    // becomes the connection of the server's registers at that address and
    // control port.
    static void adoptTcpConnections(TFbTransaction& tr, int cashServerId);

    // ---- What the device computes; pure.
    // The fiscal sign of a document: 32 bits of the register, the number
    // and the moment.
    static qint64 fiscalSign(int cashRegisterId, int number, const QDateTime& at);
    // A registration number holds 16 digits, the last 6 the check of the
    // first 10 with the owner's INN and the factory number.
    static bool registrationNumberFits(const QString& number, const QString& inn, const QString& worksNumber);
    // The fiscal storage's warnings, one a line: documents waiting longer
    // than kWarningDays, a validity ending within them or ended.
    static QString warnings(int queued, const QDateTime& oldestQueued, const QDate& validity, const QDateTime& at);
};

} // namespace zx
