#pragma once

#include "framework/base/FmInterface.h"

#include <QObject>

namespace zx {

class TJTransport;
class TfmCard;

// Database roll-ups: the document that tells the server which document
// tables to roll up before a date, and shows what the server's run did.
class TDocFurlInterfaces : public QObject {
    Q_OBJECT
public:
    static constexpr int kReadOnlyStatus = 2;

    // The interfaces join the program's registry under owner.
    TDocFurlInterfaces(QObject* owner, TJTransport* connection);

    TFmInterface* fiDocFurl = nullptr;
    TFmInterface* fiDocFurlCard = nullptr;

    static QString pageDocuments();
    static QString pageRegisters();
    static QString applyToAllAction();

    void fiDocFurlFormCreate(TFmCreateArgs& a);
    void fiDocFurlCardFormCreate(TFmCreateArgs& a);
    // A new roll-up lists every document table once, to be rolled up and
    // deleted.
    void fiDocFurlCardAfterInsert(TFmTableArgs& a);
    // Once the server took the roll-up up (status 2 on) it is history.
    void fiDocFurlCardAfterRefresh(TFmTableArgs& a);
    // Documents are never deleted without being rolled up.
    void fiDocFurlCardBeforePost(TFmTableArgs& a);
    void fiDocFurlCardActionClick(TFmActionArgs& a);

    // The options of the current row of "Документы" into every row.
    static void applyCurrentRowToAll(TfmCard& card);

private:
    TJTransport* m_connection;
};

} // namespace zx
