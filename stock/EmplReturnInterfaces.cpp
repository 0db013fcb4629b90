/*
 * Sets up the list and the card of goods returns from operators and answers the card's events. The
 * constructor creates both interfaces and binds the handlers; the form-create handlers describe
 * tables, columns and fields, and later field changes and action clicks work on the goods page of
 * the open card. One action rebuilds the lines from the operator's rests at the document's time,
 * the other sets keeping times on the existing lines. Both start from the firm, operator and date
 * in the header, so these have to be filled in first.
 */
#include "stock/EmplReturnInterfaces.h"

#include "core/data/Field.h"
#include "core/data/JTable.h"
#include "core/query/Selection.h"
#include "core/text/Error.h"
#include "core/text/Prompt.h"
#include "core/text/Translate.h"
#include "framework/forms/Cover.h"
#include "framework/forms/fmCard.h"
#include "framework/grid/InspectorView.h"
#include "mainwindow/MainServices.h"
#include "reference/ReferenceServices.h"
#include "stock/EmplDocumentList.h"
#include "stock/EmplReturnReport.h"
#include "stock/GoodsDocuments.h"
#include "stock/StockServices.h"

#include <QScopeGuard>

namespace zx {

namespace {

// Third argument of the card's column calls. The columns id, attachment_count, actError and
// docDate go without it.
const QString kEmplReturnPosted = QStringLiteral("*");

} // namespace

// The card interface has to exist before the list, which takes it as an argument. The field-change
// handler needs no object state, so its lambda captures nothing; the others hold this and need the
// object alive when they are called.
TEmplReturnInterfaces::TEmplReturnInterfaces(QObject* owner, TJTransport* connection)
    : QObject(owner), m_connection(connection)
{
    setObjectName(QStringLiteral("EmplReturnInterfaces"));
    fiDocEmplReturnCard = NewCardInterface(owner, QStringLiteral("fiDocEmplReturnCard"),
                                           QStringLiteral("Возврат от оператора №^docNo от ^docDt"),
                                           QStringLiteral("Новый возврат от оператора"));
    fiDocEmplReturn = NewListInterface(owner, QStringLiteral("fiDocEmplReturn"), QStringLiteral("Возвраты от операторов"),
                                       fiDocEmplReturnCard);
    fiDocEmplReturn->OnFormCreate = [this](TFmCreateArgs& a) { fiDocEmplReturnFormCreate(a); };
    fiDocEmplReturnCard->OnFormCreate = [this](TFmCreateArgs& a) { fiDocEmplReturnCardFormCreate(a); };
    fiDocEmplReturnCard->OnFieldChange = [](TFmFieldChangeArgs& a) { fiDocEmplReturnCardFieldChange(a); };
    fiDocEmplReturnCard->OnActionClick = [this](TFmActionArgs& a) { fiDocEmplReturnCardActionClick(a); };
}

// One text serves as the page's caption and as the key by which the handlers find its frame and
// table, so it is kept in one place.
QString TEmplReturnInterfaces::pageGoods()
{
    return QStringLiteral("Товары");
}

// The click handler recognises the action by this same caption.
QString TEmplReturnInterfaces::actionFill()
{
    return QStringLiteral("Заполнить по остаткам у оператора");
}

QString TEmplReturnInterfaces::actionKeepingTime()
{
    return QStringLiteral("Установить сроки годности");
}

// Gives a derived table named Main with one row per goods item and keeping time, for use as a from
// clause. The caller has to bind ?dt; movements at exactly that moment are not counted. A null
// quantity counts as 0, since a null operand would make the whole difference null and the sum
// would skip the row: in 10 with out null gives 10, and a further row with only out 4 brings the
// rest to 6.
QString TEmplReturnInterfaces::restsFrom(qint64 firmId, qint64 employeeId)
{
    return QStringLiteral("( select nomenclature_id, keepingTime, sum(case when quantity_in is null then 0 else "
                          "quantity_in end - case when quantity_out is null then 0 else quantity_out end) as quantity  "
                          "from tbRegEmplGoods  where docDt < ?dt   and firm_id  = ")
           + QString::number(firmId) + QStringLiteral("  and employee_id  = ") + QString::number(employeeId)
           + QStringLiteral(" group by nomenclature_id, keepingTime ") + QStringLiteral(") Main ");
}

void TEmplReturnInterfaces::fiDocEmplReturnFormCreate(TFmCreateArgs& a)
{
    TCover c = getCover(a.sel, a.fm);
    c.setTable(QStringLiteral("tbDocEmplReturn"));
    c.setFrom(QStringLiteral("tbDocEmplReturn Main"));
    TEmplDocumentList::addStandardColumns(c, a.sel);
    c.addModalCol(QStringLiteral("Main.employee_id tbEmployee id name")).AddColumn(QStringLiteral("ФИО | Оператор"));
    c.addModalCol(QStringLiteral("Main.warehouse_id tbWarehouse id name")).AddColumn(QStringLiteral("Наименование | Склад"));
}

void TEmplReturnInterfaces::fiDocEmplReturnCardFormCreate(TFmCreateArgs& a)
{
    TCover c = getCover(a.sel, a.fm);
    auto* card = qobject_cast<TfmCard*>(a.fm);
    c.setTable(QStringLiteral("tbDocEmplReturn"));
    c.setFrom(QStringLiteral("tbDocEmplReturn Main"));
    if (a.sel)
        addFirmFilter(*a.sel, QStringLiteral("Main.firm_id"));
    const QString modal = QStringLiteral("Modal");
    c.addCol(QStringLiteral("Main.id"));
    c.addCol(QStringLiteral("Main.isDeleted"), QString(), kEmplReturnPosted);
    c.addCol(QStringLiteral("Main.attachment_count"));
    c.addCol(QStringLiteral("Main.isActual"), QString(), kEmplReturnPosted, QStringLiteral("1"));
    c.addCol(QStringLiteral("Main.note"), QString(), kEmplReturnPosted);
    c.addCol(QStringLiteral("Main.actError"));
    // The printed return dates itself by the day.
    c.addCol(QStringLiteral("Main.docDate"));
    c.addCol(QStringLiteral("Main.docNo"), QString(), kEmplReturnPosted).AddField(QStringLiteral("№"));
    c.addCol(QStringLiteral("Main.docDt"), QString(), kEmplReturnPosted, QStringLiteral("now"))
        .AddField(QStringLiteral("Дата"), QStringLiteral("Date"));
    c.addModalCol(QStringLiteral("Main.firm_id tbFirm id name"), QString(), kEmplReturnPosted)
        .AddField(QStringLiteral("Организация"), modal, TGoodsDocuments::fi("fiFirm"), true);
    c.addModalCol(QStringLiteral("Main.employee_id tbEmployee id name"), QString(), kEmplReturnPosted)
        .AddField(QStringLiteral("Оператор"), modal, TGoodsDocuments::fi("fiEmployee"), true);
    c.addModalCol(QStringLiteral("Main.warehouse_id tbWarehouse id name"), QString(), kEmplReturnPosted)
        .AddField(QStringLiteral("Склад"), modal, TGoodsDocuments::fi("fiWarehouse"), true);
    c.addPrintReport(TEmplReturnReport::report());

    // docEmplReturn_id is the field of the detail table that ties a line to its document.
    TCover p = addTablePage(a.sel, a.fm, QStringLiteral("docEmplReturn_id"), pageGoods());
    p.setTable(QStringLiteral("tbDocEmplReturnDetail"));
    p.setFrom(QStringLiteral("tbDocEmplReturnDetail Main"));
    p.addCol(QStringLiteral("Main.id"));
    p.addCol(QStringLiteral("Main.docEmplReturn_id"), QString(), kEmplReturnPosted);
    // The condition in braces keeps folders and items of type 2 out of the choice.
    p.addModalCol(QStringLiteral("Main.nomenclature_id tbNomenclature{Main.isFolder=0 and Main.nomenclatureType_id<>2} "
                                 "id name"),
                  QString(), kEmplReturnPosted)
        .AddColumn(QStringLiteral("Номенклатура"), modal, 0, QString(), TGoodsDocuments::fi("fiNomenclature"), true);
    p.addCol(QStringLiteral("Main.keepingTime"), QString(), kEmplReturnPosted)
        .AddColumn(QStringLiteral("Срок годности"), QStringLiteral("Date"));
    p.addCol(QStringLiteral("Main.quantity"), QString(), kEmplReturnPosted, QStringLiteral("1"))
        .AddColumn(QStringLiteral("Кол-во"), QString(), 1, QString(), nullptr, true);
    p.addModalCol(TGoodsDocuments::unitLookup(), QString(), kEmplReturnPosted)
        .AddColumn(QStringLiteral("Ед."), modal, 0, QString(), TGoodsDocuments::fi("fiOKEI"), true);
    // Shown but not typed: the coefficient comes from the field-change handler or from the fill.
    p.addCol(QStringLiteral("Main.coeff"), QString(), kEmplReturnPosted).AddColumn(QStringLiteral("К."));
    TGoodsDocuments::readOnlyColumns(p, {"coeff"});
    p.addAction(actionFill());
    p.addAction(actionKeepingTime());

    // On another kind of form the columns above still stand, but the pages below need a card.
    if (!card)
        return;
    card->addMemoPage(QStringLiteral("Примечание"), QStringLiteral("note"));
    addActErrorPage(card);
}

// Keeps unit and coefficient in step with an edited line: the goods item leads to its base unit,
// and item and unit together to the coefficient. Changes in the header or in another table are
// passed by.
void TEmplReturnInterfaces::fiDocEmplReturnCardFieldChange(TFmFieldChangeArgs& a)
{
    auto* card = qobject_cast<TfmCard*>(a.fm);
    // The frame is checked first, so the table is asked for only when the card has the goods page.
    if (!card || !a.field || !card->findFrameByPage(pageGoods()))
        return;
    TJTable* lines = card->getTableByPage(pageGoods());
    // The fill and the split write whole lines with the controls off.
    if (a.table != lines || lines->controlsDisabled())
        return;
    // The unit goes first, because the coefficient below is looked up by okei_id.
    getNomenclatureBaseUnit(*lines, *a.field, QStringLiteral("nomenclature_id"), QStringLiteral("okei_id"),
                            QStringLiteral("okei"));
    getNomenclatureUnitCoeff(*lines, *a.field, QStringLiteral("nomenclature_id"), QStringLiteral("okei_id"),
                             QStringLiteral("coeff"));
}

void TEmplReturnInterfaces::fiDocEmplReturnCardActionClick(TFmActionArgs& a)
{
    auto* card = qobject_cast<TfmCard*>(a.fm);
    // The page is told by its caption, so an action with the same text on another page does
    // nothing here.
    if (!card || a.frameCaption != pageGoods())
        return;
    if (SameTranslatedText(a.action, actionFill()))
        fillFromRests(*card);
    else if (SameTranslatedText(a.action, actionKeepingTime()))
        setupKeepingTime(*card);
}

// Replaces the lines by what the operator holds just before the document's time. Header checks,
// the question and the query come first and the deletion only after them, so an error or a refusal
// on the way keeps the old lines.
void TEmplReturnInterfaces::fillFromRests(TfmCard& card)
{
    // Comes before the checks, so that a header value still in the open editor is counted.
    card.cardEdit->postEditor();
    const TDataSet& h = card.table;
    if (TGoodsDocuments::isNull(h, "firm_id"))
        RaiseError(QStringLiteral("Укажите организацию."));
    if (TGoodsDocuments::isNull(h, "employee_id"))
        RaiseError(QStringLiteral("Укажите оператора."));
    if (TGoodsDocuments::isNull(h, "docDt"))
        RaiseError(QStringLiteral("Укажите дату документа."));
    TJTable& lines = *card.getTableByPage(pageGoods());
    // A line still being edited is posted first, so that the emptiness test and the deletion meet
    // it as a finished record.
    if (lines.isEditing())
        lines.post();
    if (!lines.isEmpty() && !AskOkCancel(QStringLiteral("Перед заполнением табличная часть будет очищена.")))
        return;

    // The rests first: a refused query leaves the lines as they were.
    TSelection sel;
    sel.from = restsFrom(TGoodsDocuments::id(h, "firm_id"), TGoodsDocuments::id(h, "employee_id"));
    // The sums are already made inside the derived table, so a plain where can test them. Goods
    // used up or overdrawn are left out: rests of 5, 0 and -2 give one line.
    sel.where = QStringLiteral("Main.quantity > 0");
    sel.addParam(QStringLiteral("dt"), TJValue::fromDateTime(h.fieldByName(QStringLiteral("docDt"))->asDateTime()),
                 TFieldType::DateTime);
    sel.AddModalColumn(QStringLiteral("Main.nomenclature_id tbNomenclature id name"));
    // The aliases okei_id and okei match the field names of the lines, which the copying loop
    // relies on. The unit taken is the item's base unit.
    sel.AddLJColumn(QStringLiteral("Main.nomenclature_id tbNomenclature id base_okei_id"), QStringLiteral("okei_id"));
    sel.AddLJColumn(QStringLiteral("Main.nomenclature_id tbNomenclature id base_okei_id tbOKEI id name"),
                    QStringLiteral("okei"));
    // Cuts off the tail that summing can leave: 2.9999999 becomes 3.
    sel.addCol(QStringLiteral("round(Main.quantity,6)"), QStringLiteral("quantity"));
    sel.addCol(QStringLiteral("Main.keepingTime"));
    TJTable rests;
    rests.setTrackChanges(false);
    rests.JClient = &TGoodsDocuments::connection(m_connection);
    sel.setTable(&rests);
    sel.selectFromDB();
    // rests is declared after sel and so destroyed before it; the selection must not keep pointing
    // at it.
    sel.setTable(nullptr);

    // Also makes the field-change handler stand aside, so the values written below stay as
    // written.
    lines.disableControls();
    const QString sort = lines.sortFields();
    lines.setSortFields(QString());
    // Runs on leaving the method, also when a delete or a post raises, so the sort and the
    // controls come back either way. The sort is put back before the controls are enabled.
    const auto restore = qScopeGuard([&lines, sort] {
        lines.setSortFields(sort);
        lines.enableControls();
        if (!lines.isEmpty())
            lines.first();
    });
    while (!lines.isEmpty()) {
        lines.last();
        lines.deleteRecord();
    }
    for (rests.first(); !rests.eof(); rests.next()) {
        lines.append();
        // Copies by equal field names in both tables; a field added here needs a column of that
        // name in the query above.
        for (const char* name : {"nomenclature_id", "nomenclature", "okei_id", "okei", "keepingTime", "quantity"})
            TGoodsDocuments::set(lines, name, TGoodsDocuments::value(rests, name));
        // The quantity is taken with the base unit, hence 1: a rest of 12 becomes quantity 12 with
        // coefficient 1.
        TGoodsDocuments::set(lines, "coeff", TJValue(1.0));
        lines.post();
    }
}

// Hands the present lines, with the firm, operator and document time, to the shared routine that
// works from the named register. Without lines it ends before the question is asked.
void TEmplReturnInterfaces::setupKeepingTime(TfmCard& card)
{
    const TDataSet& h = card.table;
    if (TGoodsDocuments::isNull(h, "docDt"))
        RaiseError(QStringLiteral("Укажите дату документа."));
    // An id of 0 is refused as no choice.
    if (TGoodsDocuments::id(h, "firm_id") == 0)
        RaiseError(QStringLiteral("Выберите организацию."));
    if (TGoodsDocuments::id(h, "employee_id") == 0)
        RaiseError(QStringLiteral("Выберите сотрудника."));
    TJTable& lines = *card.getTableByPage(pageGoods());
    if (lines.isEditing())
        lines.post();
    if (lines.isEmpty()
        || !AskOkCancel(QStringLiteral("Сроки годности товаров будут установлены в соответствии с остатками на складе "
                                       "оператора.")))
        return;
    // The zx:: is needed: inside the class the bare name would find this method instead of the
    // free function.
    zx::setupKeepingTime(QStringLiteral("tbRegEmplGoods"), TGoodsDocuments::id(h, "firm_id"), lines,
                         TGoodsDocuments::id(h, "employee_id"), h.fieldByName(QStringLiteral("docDt"))->asDateTime());
}

} // namespace zx
