/*
 * Sets up the windows around CSD calls: the progress window that csdCall opens and a list of the
 * calls made. The constructor registers the form class and the dialog name and creates both
 * interfaces under the owner; the list's columns and filter are built later, when its form is
 * created and the handler runs.
 */
#include "fleet/link/CsdCallInterfaces.h"

#include "fleet/link/CsdCall.h"
#include "fleet/link/fmCSDProgress.h"
#include "framework/base/Availability.h"
#include "framework/forms/Cover.h"

namespace zx {

namespace {

const QString kCsdCallPosted = QStringLiteral("*");
const QString kCsdCallFormat = QStringLiteral("###,###,##0.##");

} // namespace

TCsdCallInterfaces::TCsdCallInterfaces(QObject* owner) : QObject(owner)
{
    setObjectName(QStringLiteral("CsdCallInterfaces"));
    TfmCSDProgress::registerClass();
    // Paired with the destructor, which withdraws the name, so the call counts as available only
    // while this object lives.
    TAvailability::registerDialog(QLatin1String(kCsdCallDialog));

    // csdCall finds the interface by this very name; with another one it ends in an error.
    fiCSDProgress = new TFmInterface(owner, QStringLiteral("fiCSDProgress"));
    fiCSDProgress->FormClass = QLatin1String(TfmCSDProgress::kFormClass);
    fiCSDProgress->ImageIndex = 86;

    fiCsdCall = NewListInterface(owner, QStringLiteral("fiCsdCall"), QStringLiteral("CSD-соединения"));
    fiCsdCall->Card = nullptr;
    fiCsdCall->CardNew = nullptr;
    fiCsdCall->ImageIndex = 86;
    // The handler holds a bare this, so it must not run once this object is gone.
    fiCsdCall->OnFormCreate = [this](TFmCreateArgs& a) { fiCsdCallFormCreate(a); };
}

TCsdCallInterfaces::~TCsdCallInterfaces()
{
    TAvailability::unregisterDialog(QLatin1String(kCsdCallDialog));
}

void TCsdCallInterfaces::fiCsdCallFormCreate(TFmCreateArgs& a)
{
    TCover c = getCover(a.sel, a.fm);
    c.setTable(QStringLiteral("tbCsdCall"));
    c.setFrom(QStringLiteral("tbCsdCall Main"));
    // The list is for viewing only: its rows are neither added, copied, changed nor deleted here.
    c.setCanInsert(false);
    c.setCanCopyRec(false);
    c.setCanDelete(false);
    c.setCanEdit(false);
    c.addCol(QStringLiteral("Main.id"));
    c.addCol(QStringLiteral("Main.ins_dt")).AddColumn(QStringLiteral("Дата"));
    c.addCol(QStringLiteral("Main.phone"), QString(), kCsdCallPosted)
        .AddColumn(QStringLiteral("Номер"));
    // The user's name is fetched through user_id, so the column shows a name rather than a number.
    c.addLJCol(QStringLiteral("Main.user_id tbUser id name"), QStringLiteral("userName"))
        .AddColumn(QStringLiteral("Пользователь"));
    c.addCol(QStringLiteral("Main.duration"), QString(), kCsdCallPosted)
        .AddColumn(QStringLiteral("Длительность, с."), QString(), 1, kCsdCallFormat);
    c.addDateIntervalFilter(QStringLiteral("ins_dt"), QStringLiteral("Дата"));
}

} // namespace zx
