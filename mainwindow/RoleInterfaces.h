#pragma once

#include "framework/base/FmInterface.h"
#include "mainwindow/GuiObjectRegistry.h"

#include <QObject>
#include <QPointer>

namespace zx {

class TDataSet;
class TJTable;
class TJTransport;
class TfmCard;

// The role list and card: a role is a named set of rights over the program's
// interface objects, and its card keeps the registry of those objects and the
// role's rights rows complete every time it loads.
class TRoleInterfaces : public QObject {
    Q_OBJECT
public:
    // The interfaces join the program's registry under owner.
    TRoleInterfaces(QObject* owner, TJTransport* connection);

    TFmInterface* fiRole = nullptr;
    TFmInterface* fiRoleCard = nullptr;

    static const QString& pageMenu();
    static const QString& pageForms();
    static const QString& pageActions();
    static const QString& pageMobile();
    static const QString& pageUsers();

    // Loads tbGUIObject and brings it up to date with the running program
    // (adds and corrects, never deletes). Returns the rows as they now stand.
    static QList<TGuiObjectRow> SyncRegistry(TJTransport* connection);

    void fiRoleFormCreate(TFmCreateArgs& a);
    void fiRoleCardFormCreate(TFmCreateArgs& a);
    void fiRoleCardBeforeRefresh(TFmTableArgs& a);
    void fiRoleCardAfterRefresh(TFmTableArgs& a);
    void fiRoleCardBeforePost(TFmTableArgs& a);
    void fiRoleCardFieldChange(TFmFieldChangeArgs& a);
    void fiRoleCardActionClick(TFmActionArgs& a);
    void fiRoleCardGridDrawCell(TFmGridDrawArgs& a);
    void fiRoleCardTableEditing(TFmTableEditingArgs& a);
    void fiRoleCardMenuEdit(TFmMenuArgs& a);
    void fiRoleCardPageChange(TFmFormArgs& a);

private:
    // Sets canView of every row of a page, each row posted on its own so the
    // menu/forms rule runs for menu commands.
    static void setAllCanView(TfmCard& card, const QString& page, int value);
    static void applyCurrentRowToAll(TfmCard& card);
    void keepMenuAccessInStep(TfmCard& card, TJTable& page);
    void hideUnknownObjects(TfmCard& card);

    TJTransport* m_connection;
    // The registry as the card's last sync left it, by card.
    QHash<QObject*, QList<TGuiObjectRow>> m_registry;
    // Per card: the registry rows this program knows, the only ones its pages show.
    QHash<QObject*, QSet<int>> m_known;
    bool m_crossPosting = false;
};

} // namespace zx
