/*
 * Offers the list of working days and the action that has the server fill an interval of them. The
 * constructor hooks three handlers to the list: one declares its columns, filter and action, one
 * presets an inserted row, one runs the fill. The fill asks for the interval in TfmWorkdayInfill,
 * sends it as day numbers and reloads the list. There is no card here.
 */
#include "reference/WorkdayInterfaces.h"

#include "core/data/Field.h"
#include "core/data/JTable.h"
#include "core/services/KernelAPI.h"
#include "core/text/Translate.h"
#include "framework/controls/DateInterval.h"
#include "framework/forms/Cover.h"
#include "framework/forms/fmTable.h"
#include "mainwindow/MainServices.h"
#include "reference/fmWorkdayInfill.h"

#include <memory>

namespace zx {

namespace {

const QString kWorkdayPosted = QStringLiteral("*");

} // namespace

// The one source of the action's caption: the list registers it and the click handler compares
// with it, so the two can't drift apart.
const QString& TWorkdayInterfaces::actionFill()
{
    static const QString s = QStringLiteral("Заполнить...");
    return s;
}

TWorkdayInterfaces::TWorkdayInterfaces(QObject* owner, TJClient* connection)
    : QObject(owner), m_connection(connection)
{
    setObjectName(QStringLiteral("WorkdayInterfaces"));
    fiWorkday = NewListInterface(owner, QStringLiteral("fiWorkday"), QStringLiteral("Рабочие дни"));
    fiWorkday->OnFormCreate = [this](TFmCreateArgs& a) { fiWorkdayFormCreate(a); };
    fiWorkday->AfterInsert = [this](TFmTableArgs& a) { fiWorkdayAfterInsert(a); };
    fiWorkday->OnActionClick = [this](TFmActionArgs& a) { fiWorkdayActionClick(a); };
}

void TWorkdayInterfaces::fiWorkdayFormCreate(TFmCreateArgs& a)
{
    TCover c = getCover(a.sel, a.fm);
    c.setTable(QStringLiteral("tbWorkday"));
    c.setFrom(QStringLiteral("tbWorkday Main"));
    c.addCol(QStringLiteral("Main.id"));
    c.addCol(QStringLiteral("Main.dt"), QString(), kWorkdayPosted)
        .AddColumn(QStringLiteral("Дата"), QStringLiteral("Date"));
    c.addCol(QStringLiteral("Main.isWorkday"), QString(), kWorkdayPosted)
        .AddColumn(QStringLiteral("Рабочий день"), QStringLiteral("Check"));
    c.addDateIntervalFilter(QStringLiteral("dt"), QStringLiteral("Дата"));
    c.addAction(actionFill());
}

void TWorkdayInterfaces::fiWorkdayAfterInsert(TFmTableArgs& a)
{
    if (!a.table)
        return;
    if (TField* f = a.table->findField(QStringLiteral("isWorkday")))
        f->setValue(TJValue(1));
}

void TWorkdayInterfaces::fiWorkdayActionClick(TFmActionArgs& a)
{
    auto* list = qobject_cast<TfmTable*>(a.fm);
    // The handler receives the clicks of the list's actions and has to pick out its own. Both
    // captions go through Translate first, so the comparison is made in the interface language.
    if (!list || Translate(a.action).compare(Translate(actionFill()), Qt::CaseInsensitive) != 0)
        return;
    QDate from;
    QDate to;
    {
        // Gone before the request: a failing fill leaves no dialog behind.
        auto dialog = std::make_unique<TfmWorkdayInfill>(list);
        // Leaving here on a cancelled dialog sends no request and doesn't reload the list.
        if (dialog->exec() != QDialog::Accepted)
            return;
        from = dialog->dateFrom();
        to = dialog->dateTo();
    }
    // Declared outside the if, because kernel may point to it until the request returns.
    TKernelAPI own(m_connection);
    TKernelAPI* kernel = mainKernelAPI();
    if (!kernel)
        kernel = &own;
    // The server's refusal reaches the user as raised; the list keeps what
    // it shows.
    kernel->fillWorkdays(DateToDays(from), DateToDays(to));
    // Reached when fillWorkdays returned normally; an exception from it skips the reload.
    list->reload();
}

} // namespace zx
