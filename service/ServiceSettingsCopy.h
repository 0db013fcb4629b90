#pragma once

#include <QDateTime>
#include <QString>

namespace zx {

class TDataSet;
class TJClient;
class TfmCard;

// Passing the corrections of a service document on to the machine's later
// documents: after the reload that follows a save, the goods snapshot of the
// load before is compared with the one the save left, and when a later
// service document, placing or removal exists the user is offered to copy
// the new settings into the later service documents (changed settings) or to
// repost them (changed movements only). The copy itself is the card's action
// that sends the later documents to the server's settings run.
class TServiceSettingsCopy {
public:
    static QString copyAction();
    static QString repostAction();

    // Whether the machine has anything after the moment: a later service
    // document, posted or not, or a later posted placing or removal; one
    // value, null when there is none.
    static QString laterDocumentsExistSql(const QDateTime& docDt, qint64 vmId);
    // The later documents of the machine in date order, each id prefixed by
    // its kind: 's' service (posted or not), 'p' placing and 'r' removal
    // (posted ones of the same moment or later).
    static QString laterDocumentsListSql(qint64 docId, qint64 vmId);

    struct TLaterList {
        QString text;     // one id a line, letters kept, in the rows' order
        int services = 0; // the lines of service documents
    };
    static TLaterList laterList(TDataSet& rows);

    // The card's after-refresh check; at most one question per save.
    static void afterRefresh(TfmCard& card, TJClient* client);
    // "Скопировать текущие настройки в последующие обслуживания".
    static void copyToLater(TfmCard& card, TJClient* client);
};

} // namespace zx
