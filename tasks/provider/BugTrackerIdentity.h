#pragma once

#include "tasks/provider/fmBTNewUser.h"

#include <QString>

namespace zx {

class TJClient;
class TJTransport;

// The installation's support identity, kept for the program run.
TBugTrackerInfo& bugTrackerInfo();

// Who this installation is at the support desk. The customer identifier is
// the installation id the application server made with its database, or on
// a server of several customers the account number of the provider's
// billing. The desk's customer row for it is made at the first contact, and
// the person is the desk's user of that customer with the main login, "0"
// when he has not registered. What info already holds is kept; a failure
// raises and leaves info as it was.
void IdentifyBugTrackerCustomer(TJClient& main, TJTransport& support, const QString& mainLogin,
                                TBugTrackerInfo& info);

// The same with the installation's customer identifier already known.
void IdentifyBugTrackerClient(TJTransport& support, const QString& customerName, const QString& mainLogin,
                              TBugTrackerInfo& info);

// The support connection the request windows use: the one a test set, else
// the main window's msJClient. Raises when the program names no support desk.
TJTransport& BugTrackerConnection();
void setBugTrackerConnection(TJTransport* connection);
// The main connection the identity is asked of; the installer sets it.
TJClient* bugTrackerMainClient();
void setBugTrackerMainClient(TJClient* client);
// The identification the windows run while the client id is unknown: over
// the main connection and the support connection.
void IdentifyBugTrackerDefault(TBugTrackerInfo& info);

} // namespace zx
