#include "stock/rules/GoodsPayments.h"

#include "core/connection/JClient.h"
#include "core/data/DataSet.h"
#include "core/data/Field.h"
#include "core/data/JTable.h"
#include "core/query/DatabaseStructure.h"
#include "core/query/Selection.h"
#include "core/text/Error.h"
#include "core/text/Prompt.h"
#include "core/text/Translate.h"
#include "framework/base/Availability.h"
#include "framework/base/FmInterface.h"
#include "framework/controls/FolderSql.h"
#include "framework/forms/CardPage.h"
#include "framework/forms/Cover.h"
#include "framework/forms/fmCard.h"
#include "framework/grid/InspectorView.h"
#include "reference/ReferenceServices.h"

namespace zx {

namespace {

const QString kPaymentsPosted = QStringLiteral("*");

} // namespace

QString GoodsPaymentsFrom(int tableId, qint64 docId, const QString& cashTable, const QString& bankTable)
{
    const QString source = QString::number(tableId) + u'-' + QString::number(docId);
    return QStringLiteral("(select 'c' || cast(id as varchar(10)) as id,   isDeleted, isActual, docNo, docDt, "
                          "base_docJourn_id, contract_amount, contract_currency_id from ")
           + cashTable + QStringLiteral(" where base_docJourn_id = '") + source + QStringLiteral("' ")
           + QStringLiteral("UNION ALL ") + QStringLiteral("select 'b' || cast(id as varchar(10)) as id, ")
           + QStringLiteral("  isDeleted, isActual, docNo, docDt, base_docJourn_id, contract_amount, "
                            "contract_currency_id ")
           + QStringLiteral("from ") + bankTable + QStringLiteral(" ") + QStringLiteral("where base_docJourn_id = '")
           + source + QStringLiteral("' ") + QStringLiteral(") Main ");
}

QString GoodsPaymentDocTypeSql(const QString& cashCaption, const QString& bankCaption)
{
    return QStringLiteral("case when Main.id like 'c%' then ") + QuotedSqlString(cashCaption) + QStringLiteral(" ")
           + QStringLiteral(" when Main.id like 'b%' then ") + QuotedSqlString(bankCaption) + QStringLiteral(" ")
           + QStringLiteral("end");
}

void AddGoodsPaymentColumns(TCover& page, const QString& cashCaption, const QString& bankCaption, bool translated)
{
    page.setCanInsert(false);
    page.setCanCopyRec(false);
    page.setCanDelete(false);
    page.setGridEditing(false);
    page.addCol(QStringLiteral("Main.id"));
    page.addCol(QStringLiteral("Main.isDeleted"), QString(), kPaymentsPosted);
    page.addCol(QStringLiteral("Main.isActual")).AddColumn(QStringLiteral("Проведен"), QStringLiteral("Check"));
    page.addCol(QStringLiteral("Main.docNo")).AddColumn(QStringLiteral("№"));
    page.addCol(QStringLiteral("Main.docDt")).AddColumn(QStringLiteral("Дата"));
    page.addCol(translated ? GoodsPaymentDocTypeSql(Translate(cashCaption), Translate(bankCaption))
                           : GoodsPaymentDocTypeSql(cashCaption, bankCaption),
                QStringLiteral("docType"))
        .AddColumn(QStringLiteral("Тип документа"));
    page.addCol(QStringLiteral("Main.contract_amount")).AddColumn(QStringLiteral("Сумма"), QString(), 1);
    page.addLJCol(QStringLiteral("Main.contract_currency_id tbCurrency id name"))
        .AddColumn(QStringLiteral("Валюта"));
}

void LoadGoodsPayments(TfmCard& card, const QString& pageCaption, const QString& docTable, const QString& cashTable,
                       const QString& bankTable)
{
    const TField* id = card.table.findField(QStringLiteral("id"));
    if (card.table.isEmpty() || !id || id->isNull() || id->asLargeInt() <= 0)
        return;
    auto* client = dynamic_cast<TJClient*>(card.table.JClient.get());
    if (!client)
        throw Error(QStringLiteral("JClient is not defined (LoadGoodsPayments)."));
    const int tableId = DatabaseStructureOf(*client).getTable(docTable)->table_id;
    LoadGoodsPaymentPage(card, pageCaption, GoodsPaymentsFrom(tableId, id->asLargeInt(), cashTable, bankTable));
}

void LoadGoodsPaymentPage(TfmCard& card, const QString& pageCaption, const QString& from)
{
    auto* page = dynamic_cast<TCardPage*>(card.getFrameByPage(pageCaption));
    if (!page || !page->pageSelection())
        throw Error(QStringLiteral("Page \"%1\" is not a table page (LoadGoodsPaymentPage).").arg(pageCaption));
    TSelection& sel = *page->pageSelection();
    const QString before = sel.from;
    sel.from = from;
    try {
        sel.selectFromDB();
    } catch (...) {
        // A page that fails to load stays as it was.
        sel.from = before;
        throw;
    }
}

bool OpenGoodsPayment(QWidget* fm, TDataSet* table, const QString& pageCaption, const QString& cashCard,
                      const QString& bankCard)
{
    auto* card = qobject_cast<TfmCard*>(fm);
    if (!card || !table || !card->findFrameByPage(pageCaption) || table != card->getTableByPage(pageCaption)
        || table->isEmpty())
        return false;
    const QString id = table->fieldByName(QStringLiteral("id"))->asString();
    if (id.startsWith(u'c'))
        OpenInterfaceFrom(card, cashCard, id.mid(1));
    else if (id.startsWith(u'b'))
        OpenInterfaceFrom(card, bankCard, id.mid(1));
    return true;
}

bool SaveGoodsCardFirst(TfmCard& card, const std::function<bool()>& ask)
{
    card.cardEdit->postEditor();
    const auto saved = [&card] {
        const TField* id = card.table.findField(QStringLiteral("id"));
        return id && !id->isNull() && id->asLargeInt() > 0;
    };
    if (!saved() || card.hasChanges()) {
        if (!ask())
            return false;
        card.apply(true);
    }
    return saved();
}

void CreateGoodsMoneyDocument(TfmCard& card, const QString& fiName, bool cash, bool income)
{
    // Nothing is saved for a card this build cannot open.
    if (!TAvailability::interfaceAvailable(fiName))
        throw Error(TAvailability::notImplementedTip());
    // The new document names the goods document by its key: one the save
    // left without a key gets none.
    if (!SaveGoodsCardFirst(card, [cash, income] {
            if (!cash)
                return AskOkCancel(QStringLiteral("Перед созданием платёжного поручения текущий документ будет "
                                                  "сохранён."));
            return AskOkCancel(income ? QStringLiteral("Перед созданием приходного кассового ордера текущий документ "
                                                       "будет сохранён.")
                                      : QStringLiteral("Перед созданием расходного кассового ордера текущий документ "
                                                       "будет сохранён."));
        }))
        return;
    OpenInterfaceFrom(&card, fiName, QString(), DocumentLinkValues(&card));
}

} // namespace zx
