#pragma once

#include "framework/base/FmInterface.h"

#include <QObject>
#include <QString>

namespace zx {

class TJClient;
class TfmTable;

// "Инкассации": per cash collection of a period, what the machine sold since
// its previous collection (before the period too), what was collected and
// handed in to the cash desk, and the shortage or surplus. The window is a
// list of the form class "TfmCollection" whose rows the interface's
// handlers work out of the machines' service documents after every load.
class TfmCollection : public QObject {
    Q_OBJECT
public:
    static constexpr const char* kFormClass = "TfmCollection";
    // The interface joins the program's registry under owner; the windows
    // read through connection.
    TfmCollection(QObject* owner, TJClient& connection);
    static void unregisterClass();

    TFmInterface* fiCollection = nullptr;

    // The statement of the source rows, one piece as the server takes it.
    static QString sourceFrom();

    void fiCollectionFormCreate(TFmCreateArgs& a);
    void fiCollectionAfterRefresh(TFmTableArgs& a);
    void fiCollectionMenuEdit(TFmMenuArgs& a);

private:
    TJClient* m_connection;
};

} // namespace zx
