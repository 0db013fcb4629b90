#pragma once

#include "framework/base/FmInterface.h"

#include <QObject>
#include <QString>
#include <QVariantList>

namespace zx {

class TDataSet;
class TJClient;
class TfmCard;
class TfmTable;

// The actions of the service card and list that open what lies around the
// document: the sales since the previous collection or loading, the
// backdated loading document and the cash income order.
class TServiceCardActions : public QObject {
    Q_OBJECT
public:
    // Binds itself before the handlers the interfaces had; those run for
    // every other action.
    TServiceCardActions(QObject* owner, TFmInterface* list, TFmInterface* card, TJClient* connection);

    // The card's actions this binder carries out, and the list's.
    static QStringList cardActions();
    static QStringList listActions();
    static QString cashIncomeAction();

    // What a cash income order made from the document is opened with: its
    // date (the document's when setting 1016 is "1", else now), the link to
    // the document and the collections' cash-flow type of setting 1017.
    static QVariantList cashIncomeValues(TfmCard& card, TJClient& connection, const QDateTime& now);
    // Setting 1017 goes into a statement: only a whole number counts.
    static bool cashFlowTypeId(const QString& setting, qint64& id);

    // The list's documents by date and time (those of one second by their ids
    // compared as texts), as the list's template action sends them.
    static QStringList templateListIds(TDataSet& list);
    // What the card's reposting of later documents asks the server.
    static QString laterDocumentsCountSql(qint64 docId, qint64 vmId);
    static QString repostLaterCondition(qint64 docId, qint64 vmId, int serviceTable, int placingTable,
                                        int removalTable);

    void cardActionClick(TFmActionArgs& a);
    void listActionClick(TFmActionArgs& a);

private:
    void repostLater(TfmCard& card, TJClient* client);
    void applyTemplateToList(TfmTable& list, TJClient* client);
    void cardFormCreate(TFmCreateArgs& a);
    void listFormCreate(TFmCreateArgs& a);

    TJClient* m_connection;
    TFmInterface::TEvent<TFmActionArgs> m_prevCardAction, m_prevListAction;
    TFmInterface::TEvent<TFmCreateArgs> m_prevCardCreate, m_prevListCreate;
};

} // namespace zx
