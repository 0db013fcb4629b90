#pragma once

#include <QtGlobal>

namespace zx {

class TStepRun;

// The loading of an exchange plan's run (task type 13 with "loading"): the
// *.xml messages of the plan's folder of incoming files, in name order, each
// addressed to this plan from its remote node and numbered above the last one
// received. A body element is a record of the loaded element whose template
// has the same root; its fields are read by the template ("#field#" values,
// "#@field#" identifiers kept in tbExchangeID: one not known yet makes a new
// record). With doublePass references are settled after the whole message is
// in; with oneTransaction a message loads whole or not at all, else record by
// record with each failure logged. With ignoreOldDocs, documents dated on or
// before the loading prohibition date (setting 5) are skipped and logged. A
// record loaded is not owed back to the same plan unless it relays. The
// plan's recvNumber becomes the message's number in the message's
// transaction. A message that cannot be read or is not meant for the plan
// stops the run with its reason.
void LoadExchangeMessages(TStepRun& run, qint64 planId);

} // namespace zx
