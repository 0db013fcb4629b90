/*
 * Puts the shared opening columns of the operators' goods document lists on a cover; a list's
 * form-create handler calls it after setTable and setFrom and then adds its own columns. The
 * column expressions read from the alias Main, which the caller's from clause has to define.
 */
#include "stock/EmplDocumentList.h"

#include "core/query/Selection.h"
#include "framework/forms/Cover.h"
#include "mainwindow/MainServices.h"

namespace zx {

void TEmplDocumentList::addStandardColumns(TCover& c, TSelection* sel, TActErrorColumn actError)
{
    // Without a selection the columns are still set up, only the firm restriction is left out.
    if (sel)
        addFirmFilter(*sel, QStringLiteral("Main.firm_id"));
    const QString doc = QStringLiteral(" | Документ");
    c.addCol(QStringLiteral("Main.id"));
    c.addCol(QStringLiteral("Main.isDeleted"), QString(), QStringLiteral("*"));
    c.addCol(QStringLiteral("Main.isActual")).AddColumn(QStringLiteral("Проведен") + doc, QStringLiteral("Check"));
    c.addCol(QStringLiteral("Main.docNo")).AddColumn(QStringLiteral("№") + doc);
    c.addCol(QStringLiteral("Main.docDate")).AddColumn(QStringLiteral("Дата") + doc);
    c.addCol(QStringLiteral("Main.docDt")).AddColumn(QStringLiteral("Дата и время") + doc);
    c.addLJCol(QStringLiteral("Main.sys_user_id tbUser id name")).AddColumn(QStringLiteral("Автор") + doc);
    // NotNull counts an empty text as an error, the other kind does not: for actError '' the first
    // gives 1 and the second 0. A null gives 0 in both.
    if (actError != TActErrorColumn::None)
        c.addCol(actError == TActErrorColumn::NotNull ? QStringLiteral("case when Main.actError is null then 0 else 1 end")
                                                      : QStringLiteral("case when Main.actError > '' then 1 else 0 end"),
                 QStringLiteral("hasActError"))
            .AddColumn(QStringLiteral("Ошибки проведения") + doc, QStringLiteral("Check"));
    c.addModalCol(QStringLiteral("Main.firm_id tbFirm id name")).AddColumn(QStringLiteral("Организация") + doc);
    c.addCol(QStringLiteral("Main.note")).AddColumn(QStringLiteral("Примечание") + doc, QStringLiteral("Memo"));
    c.addDateIntervalFilter(QStringLiteral("docDt"), QStringLiteral("Дата"));
}

} // namespace zx
