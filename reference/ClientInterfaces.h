#pragma once

#include "framework/base/FmInterface.h"

#include <QObject>
#include <QString>

namespace zx {

class TJTransport;
class TfmCard;

// The counterparties: a folder tree of clients, prospective ones hidden until
// asked for, and the client card that gathers the client's requisites,
// accounts, contracts, contact persons, documents and CRM tasks on its pages.
class TClientInterfaces : public QObject {
    Q_OBJECT
public:
    // The interfaces join the program's registry under owner.
    TClientInterfaces(QObject* owner, TJTransport* connection);

    TFmInterface* fiClient = nullptr;
    TFmInterface* fiClientCard = nullptr;

    // The check box of the list and the fixed condition it drives.
    static const QString& prospectiveFilterCaption();
    static const QString& prospectiveCondition();
    // The card's action and pages.
    static const QString& actionCreateTask();
    static const QString& pageRequisites();
    static const QString& pageAccounts();
    static const QString& pageContracts();
    static const QString& pageContactPersons();
    static const QString& pageDocuments();
    static const QString& pageTasks();

    // The condition of the page "Задачи" for the client clientId seen by the
    // user userId; ?dt0_1 and ?dt0_2 are the bounds of the page's period.
    static QString TasksCondition(const QString& clientId, int userId);

    void fiClientFormCreate(TFmCreateArgs& a);
    // The list opens with the prospective clients hidden, whatever the box
    // showed when it was closed last.
    void fiClientBeforeRefresh(TFmTableArgs& a);
    void fiClientCardFormCreate(TFmCreateArgs& a);
    void fiClientCardBeforePost(TFmTableArgs& a);
    void fiClientCardMenuInsert(TFmMenuArgs& a);
    void fiClientCardMenuEdit(TFmMenuArgs& a);
    void fiClientCardPageChange(TFmFormArgs& a);
    void fiClientCardAfterRefresh(TFmTableArgs& a);
    void fiClientCardActionClick(TFmActionArgs& a);
    void fiClientCardButtonColumnClick(TFmButtonColumnArgs& a);

private:
    // "+" on "Документы": a new document of the type the user chooses.
    void newDocumentOfClient(TfmCard& card);

    TJTransport* m_connection;
};

} // namespace zx
