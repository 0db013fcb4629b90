#pragma once

#include "framework/base/FmInterface.h"

#include <QObject>

namespace zx {

class TJTransport;
class TfmTable;

// The journal of all documents (the server's tbDocJourn, one row per
// document of any table) and the list of the database's tables it picks
// document types from. The journal only reads: its rows open, are created
// and are deleted through the documents' own cards and tables.
class TDocJournInterfaces : public QObject {
    Q_OBJECT
public:
    // The interfaces join the program's registry under owner.
    TDocJournInterfaces(QObject* owner, TJTransport* connection);

    TFmInterface* fiDocJourn = nullptr;
    TFmInterface* fiTable = nullptr;

    static const QString& actionReposting();
    static const QString& chooserCaption();
    static const QString& deleteQuestion();

    void fiDocJournFormCreate(TFmCreateArgs& a);
    void fiDocJournActionClick(TFmActionArgs& a);
    void fiDocJournMenuEdit(TFmMenuArgs& a);
    void fiDocJournMenuInsert(TFmMenuArgs& a);
    void fiDocJournMenuDelete(TFmMenuArgs& a);
    void fiTableFormCreate(TFmCreateArgs& a);

    // What every journal over tbDocJourn does with its rows, connection
    // standing in when the form has none: the row's document opens in its
    // card; it is deleted from its own table when the user may delete it
    // there and says so. Both always report the command done.
    static void editRow(TFmMenuArgs& a, TJTransport* connection);
    static void deleteRow(TFmMenuArgs& a, TJTransport* connection);

private:
    TJTransport* m_connection;
};

} // namespace zx
