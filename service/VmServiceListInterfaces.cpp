#include "service/VmServiceListInterfaces.h"

#include "framework/forms/Cover.h"
#include "framework/forms/frPage.h"

namespace zx {

TVmServiceListInterfaces::TVmServiceListInterfaces(QObject* owner) : QObject(owner)
{
    setObjectName(QStringLiteral("VmServiceListInterfaces"));
    fiVmServiceKind = NewListInterface(owner, QStringLiteral("fiVmServiceKind"), QStringLiteral("Виды обслуживания ТА"));
    fiVmServiceKind->OnFormCreate = fiVmServiceKindFormCreate;
    fiVmProtocol = NewListInterface(owner, QStringLiteral("fiVmProtocol"), QStringLiteral("Протоколы обмена данными"));
    fiVmProtocol->OnFormCreate = fiVmProtocolFormCreate;
}

void TVmServiceListInterfaces::fiVmServiceKindFormCreate(TFmCreateArgs& a)
{
    TCover c = getCover(a.sel, a.fm);
    c.setTable(QStringLiteral("tbVmServiceKind"));
    c.setFrom(QStringLiteral("tbVmServiceKind Main"));
    // The service rules name these kinds by id: the server keeps them.
    c.setCanInsert(false);
    c.setCanEdit(false);
    c.setCanCopyRec(false);
    c.setCanDelete(false);
    c.setCanDeleteMark(false);
    c.addCol(QStringLiteral("Main.id"));
    c.addCol(QStringLiteral("Main.name"), QString(), QStringLiteral("*")).AddColumn(QStringLiteral("Наименование"));
}

void TVmServiceListInterfaces::fiVmProtocolFormCreate(TFmCreateArgs& a)
{
    TCover c = getCover(a.sel, a.fm);
    c.setFrom(QStringLiteral("tbVmProtocol Main"));
    c.addCol(QStringLiteral("Main.id"));
    c.addCol(QStringLiteral("Main.name"), QString(), QStringLiteral("*")).AddColumn(QStringLiteral("Наименование"));
}

} // namespace zx
