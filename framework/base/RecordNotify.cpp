#include "framework/base/RecordNotify.h"

#include "framework/base/InternalForm.h"

namespace zx {

namespace {

bool sameName(const QString& a, const QString& b)
{
    return a.compare(b, Qt::CaseInsensitive) == 0;
}

// Which journal shows which cards' documents.
bool journalListens(const QString& journal, const QString& card)
{
    if (sameName(journal, QStringLiteral("fiDocJourn")))
        return true;
    if (sameName(journal, QStringLiteral("fiCashDocJourn")))
        return sameName(card, QStringLiteral("fiDocCashIncomeCard")) ||
               sameName(card, QStringLiteral("fiDocCashExpenseCard"));
    if (sameName(journal, QStringLiteral("fiSaleDocJourn")))
        return sameName(card, QStringLiteral("fiDocRequestCard")) || sameName(card, QStringLiteral("fiDocSaleCard")) ||
               sameName(card, QStringLiteral("fiDocSaleReturnCard"));
    return false;
}

bool isJournal(const QString& name)
{
    return sameName(name, QStringLiteral("fiDocJourn")) || sameName(name, QStringLiteral("fiCashDocJourn")) ||
           sameName(name, QStringLiteral("fiSaleDocJourn"));
}

} // namespace

void NotifyRecordChanged(const std::vector<QWidget*>& forms, const TRecordChange& change)
{
    if (change.tableName.isEmpty())
        return;
    for (QWidget* form : forms) {
        if (!form)
            continue;
        if (auto* list = dynamic_cast<TRecordChangeListener*>(form)) {
            const QString fi = list->listenerInterfaceName();
            if (isJournal(fi)) {
                if (change.isDocument && change.tableId >= 0 && journalListens(fi, change.cardInterfaceName))
                    list->refreshRecord(QString::number(change.tableId) + QLatin1Char('-') + change.key);
            } else if (sameName(list->listenedTable(), change.tableName)) {
                list->refreshRecord(change.key);
            }
        }
        if (auto* host = dynamic_cast<TRecordPageHost*>(form))
            for (TRecordChangeListener* page : host->recordUpdatePages())
                if (page && sameName(page->listenedTable(), change.tableName))
                    page->refreshRecord(change.key);
        if (auto* internal = qobject_cast<TInternalForm*>(form))
            internal->recordChanged(change.tableName, change.key);
    }
}

} // namespace zx
