#pragma once

#include "framework/base/FmInterface.h"

#include <QObject>
#include <QString>

#include <functional>

namespace zx {

class TDataSet;
class TJTransport;
class TfmCard;
class TfmMain;
struct TCheckedVm;

// The user list and card: logins, their roles, the firms and machines they
// may see, and the password the card stores as a hash.
class TUserInterfaces : public QObject {
    Q_OBJECT
public:
    TUserInterfaces(TfmMain* main, TJTransport* connection);

    TFmInterface* fiUser = nullptr;
    TFmInterface* fiUserCard = nullptr;

    static const QString& pageRoles();
    static const QString& pageFirms();
    static const QString& pageVms();

    // The machines the user ticked in "Добавление ТА"; empty when cancelled.
    // Tests answer in place of the dialog.
    std::function<QList<TCheckedVm>(QWidget* parent)> ChooseMachines;

    void fiUserFormCreate(TFmCreateArgs& a);
    void fiUserCardFormCreate(TFmCreateArgs& a);
    void fiUserCardAfterRefresh(TFmTableArgs& a);
    void fiUserCardBeforePost(TFmTableArgs& a);
    void fiUserCardAfterPost(TFmTableArgs& a);
    void fiUserCardActionClick(TFmActionArgs& a);
    void fiUserCardButtonColumnClick(TFmButtonColumnArgs& a);
    void fiUserCardFieldChange(TFmFieldChangeArgs& a);

    // Adds the machines the page does not have yet; returns how many.
    static int addMachines(TDataSet& page, const QList<TCheckedVm>& machines);

private:
    void listAll(TfmCard& card, const QString& page, const QString& sql, const QString& keyField,
                 const QString& nameField);

    TfmMain* m_main;
    TJTransport* m_connection;
};

} // namespace zx
