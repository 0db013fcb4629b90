#pragma once

#include "appserver/RequestFamily.h"
#include "appserver/ServerJobs.h"

#include <vector>

namespace zx {

// Writing new machine settings into stored service documents (kernel kinds
// 1016, 1017, 1018). Kind 1016 takes the documents one id a line, each
// optionally prefixed by its kind ('s' service, the default; 'p' placing;
// 'r' removal), checks them and orders them by date; every poll of kind
// 1017 processes the next document in a transaction of its own: a service
// document gets the chosen parts of the template or source document (cells
// by (cell, isSnack), containers by container_no, missing ones added,
// nothing deleted), its old side taken again from the visit before it, and
// is reposted; a placing or removal is reposted. Kind 1018 stops the run
// between documents. A document deleted or locked meanwhile ends the run
// with an error naming it; the documents done stay done.
class TVmSettingsApplyRequests : public TRequestFamily {
public:
    TVmSettingsApplyRequests(TFbDatabase& db, TTransactionSource transaction)
        : m_db(db), m_transaction(std::move(transaction))
    {
    }

    // The most documents one run takes.
    static constexpr int kMaxDocuments = 100000;

    std::vector<TJValue> start(const TServerRequest& r);    // 1016
    std::vector<TJValue> progress(const TServerRequest& r); // 1017, 1018

    // The documents of a list as kind 1016 reads it; refuses a line it
    // cannot read, naming it.
    static std::vector<TServerJobs::TSettingsApplyDoc> parseDocumentList(const QString& text);

private:
    TFbTransaction& transaction() { return m_transaction(); }
    // One document in tr; throws with the message the run ends with.
    void process(TFbTransaction& tr, const TServerJobs::TSettingsApplyStep& step);
    void applySettings(TFbTransaction& tr, const TServerJobs::TSettingsApplyStep& step, int vmId);
    void deriveOldSide(TFbTransaction& tr, qint64 docId, int vmId, const TJValue& docDt);

    TFbDatabase& m_db;
    TTransactionSource m_transaction;
};

} // namespace zx
