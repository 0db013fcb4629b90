#pragma once

#include "appserver/RequestFamily.h"
#include "appserver/ServerJobs.h"

#include <vector>

namespace zx {

// Reposting the documents of a period (kinds 59, 60, 61) and the date from
// which the posting order is broken (kind 74). Kind 59 picks the journal
// rows of the period in posting order; every poll of kind 61 reposts the
// next few of them on the polling connection, each in a transaction of its
// own, and answers the run's record; kind 60 stops the run. Made for one
// request of a batch.
//
// The posting break: a posted document saved while a later one was posted
// adds the date it changed to tbPostingBreak, and the break is the earliest
// of those dates. A run that reposts every posted document (no condition,
// posted ones among its kinds) from a date at or before a break date puts
// the order right up to where it got: break dates from its start up to the
// last document it reposted go (those added while it ran stay: the run may
// have passed them already). When it stopped before the end, by the user or
// on a failure, or when its end date left later posted documents out, the
// order stays broken from the first document it left, which becomes the
// break. A run of unposted documents only, or of a condition's documents,
// changes no break; posting unposted documents of the past breaks the order
// as any save does.
class TRepostingRequests : public TRequestFamily {
public:
    TRepostingRequests(TFbDatabase& db, TTransactionSource transaction, const TStatementLimits& limits)
        : m_db(db), m_transaction(std::move(transaction)), m_limits(limits)
    {
    }

    // The most documents one run takes.
    static constexpr int kMaxDocuments = 1000000;

    std::vector<TJValue> start(const TServerRequest& r);    // 59
    std::vector<TJValue> progress(const TServerRequest& r); // 60, 61
    std::vector<TJValue> breakDate();                       // 74

private:
    TFbTransaction& transaction() { return m_transaction(); }
    // Reposts the documents in order, each in its own transaction; the
    // number reposted, and in error the failure that stopped them.
    int repost(const TServerJobs::TRepostingStep& step, int& done, QString& error);
    // Once a run has ended: the posting break as the run left it.
    void settleBreak(int processId);

    TFbDatabase& m_db;
    TTransactionSource m_transaction;
    TStatementLimits m_limits;
};

} // namespace zx
