#pragma once

#include <QDateTime>

namespace zx {

class TFbDatabase;

// The support desk's staff at work (zx-server --support): every new request
// (status 1) made before olderThan, and not answered yet, gets an answer
// from one of the staff and moves on to "В работе" (2). The one who answers
// follows from the request's id, so a run is the same every time. Returns
// how many were answered.
int AnswerNewSupportRequests(TFbDatabase& db, const QDateTime& olderThan);

} // namespace zx
