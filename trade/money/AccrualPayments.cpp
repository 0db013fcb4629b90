/*
 * Carries an accrual card to its expense documents and back. To make one, a caller runs
 * saveCardFirst, so that the card has a key to link to, and then openExpense; showExpenses finds
 * the documents already made by that same link. The bank flag picks the payment order or the cash
 * order throughout. The remaining functions are small look-ups and checks for the cards, and the
 * SQL for the payments list comes from AccrualRules.
 */
#include "trade/money/AccrualPayments.h"

#include "core/connection/JClient.h"
#include "core/data/DataSet.h"
#include "core/data/Field.h"
#include "core/data/FieldAccess.h"
#include "core/data/JTable.h"
#include "core/query/DatabaseStructure.h"
#include "core/query/Selection.h"
#include "core/text/Error.h"
#include "core/text/Prompt.h"
#include "core/text/Translate.h"
#include "framework/base/Availability.h"
#include "framework/base/FmInterface.h"
#include "framework/forms/fmCard.h"
#include "framework/grid/InspectorView.h"
#include "reference/ReferenceServices.h"
#include "stock/StockServices.h"
#include "trade/money/AccrualRules.h"

namespace zx::AccrualPayments {

namespace {

QString expenseCard(bool bank)
{
    return bank ? QStringLiteral("fiDocBankExpenseCard") : QStringLiteral("fiDocCashExpenseCard");
}

TJClient& clientOf(const TfmCard& card)
{
    auto* client = dynamic_cast<TJClient*>(card.table.JClient.get());
    if (!client)
        throw Error(QStringLiteral("JClient is not defined (AccrualPayments)."));
    return *client;
}

} // namespace

// The date travels as a parameter, its "?" placed in the statement by getCurrencyRateSQL, while
// the currency goes in as text. A null currency returns before any query runs.
TJValue currencyRateAt(TJTransport* connection, const TJValue& currency, const TJValue& at)
{
    if (currency.isNull())
        return {};
    TJTable query;
    query.JClient = connection;
    query.SQL = {getCurrencyRateSQL(currency.toString(), QStringLiteral("?"))};
    query.addParam(at);
    query.selectFromDB(30);
    return query.isEmpty() ? TJValue() : query.field(0)->value();
}

TJValue monthName(TJTransport* connection, int month)
{
    TJTable query;
    query.JClient = connection;
    query.SQL = {QStringLiteral("select name from tbMonth where id = ") + QString::number(month)};
    query.selectFromDB(30);
    return query.isEmpty() ? TJValue() : query.field(0)->value();
}

// Goes through TfmCard::connection() and needs no card, unlike cardTableId, which reads the
// connection of the card's own table.
int tableId(const QString& table)
{
    auto* client = dynamic_cast<TJClient*>(TfmCard::connection());
    if (!client)
        throw Error(QStringLiteral("JClient is not defined (AccrualPayments)."));
    return DatabaseStructureOf(*client).getTable(table)->table_id;
}

int cardTableId(TfmCard& card)
{
    return DatabaseStructureOf(clientOf(card)).getTable(card.selection().tableName)->table_id;
}

bool saveCardFirst(TfmCard& card, bool bank)
{
    // Nothing is saved for a card this build cannot open.
    if (!TAvailability::interfaceAvailable(expenseCard(bank)))
        throw Error(TAvailability::notImplementedTip());
    // Before hasChanges, so that a value still in the open editor counts as a change.
    card.cardEdit->postEditor();
    if (card.hasChanges() || FieldId(card.table, "id") <= 0) {
        if (!AskOkCancel(bank ? QStringLiteral("Перед созданием исходящего платёжного поручения текущий документ будет "
                                               "сохранён.")
                              : QStringLiteral("Перед созданием расходного кассового ордера текущий документ будет "
                                               "сохранён.")))
            return false;
        card.apply(true);
    }
    // The key is read again, since a new card gets one only by the save above.
    return FieldId(card.table, "id") > 0;
}

// The empty key asks for a new record.
void openExpense(TfmCard& card, bool bank, const QVariantList& values)
{
    OpenInterfaceFrom(&card, expenseCard(bank), QString(), values + DocumentLinkValues(&card));
}

void showExpenses(TfmCard& card, bool bank, const QString& condition)
{
    const qint64 id = FieldId(card.table, "id");
    // A card never saved has no key, so nothing can be linked to it.
    if (id <= 0)
        return;
    TJTable payments;
    payments.JClient = card.table.JClient.get();
    payments.SQL = {AccrualRules::paymentsListSql(bank, cardTableId(card), id, condition)};
    payments.selectFromDB(30);
    if (payments.isEmpty())
        return;
    if (payments.recordCount() > 1) {
        payments.first();
        const QString caption = bank ? QStringLiteral("Исходящие платёжные поручения")
                                     : QStringLiteral("Расходные кассовые ордера");
        // The list leaves payments on the chosen row, and the id below is read from that row. With
        // a single document the list is skipped.
        if (!showPayments(&card, Translate(caption), payments) || payments.isEmpty())
            return;
    } else {
        payments.first();
    }
    OpenInterfaceFrom(&card, expenseCard(bank), payments.fieldByName(QStringLiteral("id"))->asString());
}

// A header without period_year is left as it is.
void showYearPlain(TDataSet& header)
{
    if (TField* year = header.findField(QStringLiteral("period_year")))
        year->setDisplayFormat(QStringLiteral("0"));
}

void requireLines(const TDataSet* lines)
{
    if (!lines || lines->isEmpty())
        RaiseError(QStringLiteral("Табличная часть документа не содержит ни одной записи."));
}

} // namespace zx::AccrualPayments
