/*
 * Sets up the list and the card of goods transfers between two operators and answers the card's
 * events. The constructor creates the interfaces and binds the handlers; form creation describes
 * the header with sender and receiver and the page of goods lines. Field changes keep a line's
 * unit and coefficient up to date, also while the fill is writing. The fill action takes the
 * sender's rests before the document's time, through the same derived table as the returns from
 * operators, narrowed to chosen goods folders if the user wishes, and replaces the lines with
 * them.
 */
#include "stock/EmplShiftInterfaces.h"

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
#include "stock/EmplReturnInterfaces.h"
#include "stock/GoodsDocuments.h"
#include "stock/StockServices.h"

#include <QScopeGuard>

namespace zx {

namespace {

// Third argument of the card's column calls; id, attachment_count and actError go without it.
const QString kEmplShiftPosted = QStringLiteral("*");
using TGD = TGoodsDocuments;

} // namespace

// The list takes the card interface, so the card is created first. The before-post and
// field-change handlers use no object state and capture nothing; the others need this object alive
// when they are called.
TEmplShiftInterfaces::TEmplShiftInterfaces(QObject* owner, TJTransport* connection)
    : QObject(owner), m_connection(connection)
{
    setObjectName(QStringLiteral("EmplShiftInterfaces"));
    fiDocEmplShiftCard = NewCardInterface(owner, QStringLiteral("fiDocEmplShiftCard"),
                                          QStringLiteral("Перемещение товаров между операторами №^docNo от ^docDt"),
                                          QStringLiteral("Новое перемещение товаров между операторами"));
    fiDocEmplShift = NewListInterface(owner, QStringLiteral("fiDocEmplShift"),
                                      QStringLiteral("Перемещения товаров между операторами"), fiDocEmplShiftCard);
    fiDocEmplShift->OnFormCreate = [this](TFmCreateArgs& a) { fiDocEmplShiftFormCreate(a); };
    fiDocEmplShiftCard->OnFormCreate = [this](TFmCreateArgs& a) { fiDocEmplShiftCardFormCreate(a); };
    fiDocEmplShiftCard->BeforePost = [](TFmTableArgs& a) { fiDocEmplShiftCardBeforePost(a); };
    fiDocEmplShiftCard->OnFieldChange = [](TFmFieldChangeArgs& a) { fiDocEmplShiftCardFieldChange(a); };
    fiDocEmplShiftCard->OnActionClick = [this](TFmActionArgs& a) { fiDocEmplShiftCardActionClick(a); };
}

QString TEmplShiftInterfaces::actionFill()
{
    return QStringLiteral("Заполнить по остаткам у оператора");
}

void TEmplShiftInterfaces::fiDocEmplShiftFormCreate(TFmCreateArgs& a)
{
    TCover c = getCover(a.sel, a.fm);
    c.setTable(QStringLiteral("tbDocEmplShift"));
    c.setFrom(QStringLiteral("tbDocEmplShift Main"));
    // With NotNull an actError that is not null ticks the errors column, even an empty text.
    TEmplDocumentList::addStandardColumns(c, a.sel, TEmplDocumentList::TActErrorColumn::NotNull);
    c.addModalCol(QStringLiteral("Main.out_employee_id tbEmployee id name"))
        .AddColumn(QStringLiteral("Отправитель | Операторы"));
    c.addModalCol(QStringLiteral("Main.in_employee_id tbEmployee id name"))
        .AddColumn(QStringLiteral("Получатель | Операторы"));
}

void TEmplShiftInterfaces::fiDocEmplShiftCardFormCreate(TFmCreateArgs& a)
{
    TCover c = getCover(a.sel, a.fm);
    auto* card = qobject_cast<TfmCard*>(a.fm);
    c.setTable(QStringLiteral("tbDocEmplShift"));
    c.setFrom(QStringLiteral("tbDocEmplShift Main"));
    if (a.sel)
        addFirmFilter(*a.sel, QStringLiteral("Main.firm_id"));
    const QString modal = QStringLiteral("Modal");
    c.addCol(QStringLiteral("Main.id"));
    c.addCol(QStringLiteral("Main.isDeleted"), QString(), kEmplShiftPosted);
    c.addCol(QStringLiteral("Main.attachment_count"));
    c.addCol(QStringLiteral("Main.isActual"), QString(), kEmplShiftPosted, QStringLiteral("1"));
    c.addCol(QStringLiteral("Main.note"), QString(), kEmplShiftPosted);
    c.addCol(QStringLiteral("Main.actError"));
    c.addCol(QStringLiteral("Main.docNo"), QString(), kEmplShiftPosted).AddField(QStringLiteral("№"));
    c.addCol(QStringLiteral("Main.docDt"), QString(), kEmplShiftPosted, QStringLiteral("now"))
        .AddField(QStringLiteral("Дата"), QStringLiteral("Date"));
    c.addModalCol(QStringLiteral("Main.firm_id tbFirm id name"), QString(), kEmplShiftPosted)
        .AddField(QStringLiteral("Организация"), modal, TGD::fi("fiFirm"), true);
    // This is the operator whose rests the fill reads; the receiver below plays no part in it.
    c.addModalCol(QStringLiteral("Main.out_employee_id tbEmployee id name"), QString(), kEmplShiftPosted)
        .AddField(QStringLiteral("Отправитель | Операторы"), modal, TGD::fi("fiEmployee"), true);
    c.addModalCol(QStringLiteral("Main.in_employee_id tbEmployee id name"), QString(), kEmplShiftPosted)
        .AddField(QStringLiteral("Получатель | Операторы"), modal, TGD::fi("fiEmployee"), true);

    // docEmplShift_id is the field of the detail table that ties a line to its document.
    TCover p = addTablePage(a.sel, a.fm, QStringLiteral("docEmplShift_id"), TGD::pageGoods());
    p.setTable(QStringLiteral("tbDocEmplShiftDetail"));
    p.setFrom(QStringLiteral("tbDocEmplShiftDetail Main"));
    p.addCol(QStringLiteral("Main.id"));
    p.addCol(QStringLiteral("Main.docEmplShift_id"), QString(), kEmplShiftPosted);
    // The condition in braces keeps folders and items of type 2 out of the choice.
    p.addModalCol(QStringLiteral("Main.nomenclature_id tbNomenclature{Main.isFolder=0 and Main.nomenclatureType_id<>2} "
                                 "id name"),
                  QString(), kEmplShiftPosted)
        .AddColumn(QStringLiteral("Номенклатура"), modal, 0, QString(), TGD::fi("fiNomenclature"), true);
    p.addCol(QStringLiteral("Main.keepingTime"), QString(), kEmplShiftPosted)
        .AddColumn(QStringLiteral("Срок годности"), QStringLiteral("Date"));
    p.addCol(QStringLiteral("Main.quantity"), QString(), kEmplShiftPosted, QStringLiteral("1"))
        .AddColumn(QStringLiteral("Кол-во"), QString(), 1, QString(), nullptr, true);
    p.addModalCol(TGD::unitLookup(), QString(), kEmplShiftPosted)
        .AddColumn(QStringLiteral("Ед."), modal, 0, QString(), TGD::fi("fiOKEI"), true);
    p.addCol(QStringLiteral("Main.coeff"), QString(), kEmplShiftPosted).AddColumn(QStringLiteral("К."));
    // The user cannot type the coefficient; the field-change handler and the fill write it.
    TGD::readOnlyColumns(p, {"coeff"});
    p.addAction(actionFill());

    // The columns are set up for another kind of form too, but the pages below need a card.
    if (!card)
        return;
    card->addMemoPage(QStringLiteral("Примечание"), QStringLiteral("note"));
    addActErrorPage(card);
}

// The address comparison lets only the card's own header table through, so a post of a goods line
// passes without touching a note.
void TEmplShiftInterfaces::fiDocEmplShiftCardBeforePost(TFmTableArgs& a)
{
    auto* card = qobject_cast<TfmCard*>(a.fm);
    if (card && a.table == &card->table)
        TGD::noteToNull(*a.table);
}

void TEmplShiftInterfaces::fiDocEmplShiftCardFieldChange(TFmFieldChangeArgs& a)
{
    auto* card = qobject_cast<TfmCard*>(a.fm);
    if (!card || !a.field || !card->findFrameByPage(TGD::pageGoods()))
        return;
    TJTable* lines = card->getTableByPage(TGD::pageGoods());
    // Whatever the state of the controls: the fill's lines get their unit's
    // coefficient from the catalogue as typed ones do.
    if (a.table != lines)
        return;
    // The unit goes first, because the coefficient below is looked up by okei_id.
    getNomenclatureBaseUnit(*lines, *a.field, QStringLiteral("nomenclature_id"), QStringLiteral("okei_id"),
                            QStringLiteral("okei"));
    getNomenclatureUnitCoeff(*lines, *a.field, QStringLiteral("nomenclature_id"), QStringLiteral("okei_id"),
                             QStringLiteral("coeff"));
}

void TEmplShiftInterfaces::fiDocEmplShiftCardActionClick(TFmActionArgs& a)
{
    auto* card = qobject_cast<TfmCard*>(a.fm);
    // The card test stands first, because fillFromRests takes a reference and the cast gives null
    // for another form.
    if (card && a.frameCaption == TGD::pageGoods() && SameTranslatedText(a.action, actionFill()))
        fillFromRests(*card);
}

// Replaces the lines by what the sender holds just before the document's time. The old lines are
// deleted only after the header checks, the folder choice, the question and the query, so a stop
// at one of these keeps them. The receiver may still be empty.
void TEmplShiftInterfaces::fillFromRests(TfmCard& card)
{
    // Comes before the checks, so that a header value still in the open editor is counted.
    card.cardEdit->postEditor();
    const TDataSet& h = card.table;
    if (TGD::isNull(h, "firm_id"))
        RaiseError(QStringLiteral("Укажите организацию."));
    if (TGD::isNull(h, "out_employee_id"))
        RaiseError(QStringLiteral("Укажите оператора-отправителя."));
    if (TGD::isNull(h, "docDt"))
        RaiseError(QStringLiteral("Укажите дату документа."));
    TJTable& lines = TGD::lines(card);
    // Posted before anything else is asked, so a line being edited stays posted even if the user
    // then backs out.
    if (lines.isEditing())
        lines.post();
    QString condition;
    // The field is given with the alias N, which the join below has to define under that very
    // name. A false result ends the fill before the question about clearing the lines.
    if (!executeNomenclatureFoldersDialog(&card, true, QStringLiteral("N.parent_id"), condition))
        return;
    if (!lines.isEmpty() && !AskOkCancel(QStringLiteral("Перед заполнением табличная часть будет очищена.")))
        return;

    // The rests first: a refused query leaves the lines as they were.
    TSelection sel;
    // A change to the columns or the ?dt parameter of restsFrom affects this query as well as the
    // one for returns.
    sel.from = TEmplReturnInterfaces::restsFrom(TGD::id(h, "firm_id"), TGD::id(h, "out_employee_id"));
    // The folder condition is part of the join, and an inner join drops rests whose item does not
    // meet it. With an empty condition the join is left out and goods of every folder come in.
    if (!condition.isEmpty())
        sel.from += QStringLiteral(" inner join tbNomenclature N on N.id = Main.nomenclature_id and ") + condition;
    // Main.quantity is a sum already made in the derived table, so a plain where will do; rests of
    // 0 or below give no line.
    sel.where = QStringLiteral("Main.quantity > 0");
    sel.addParam(QStringLiteral("dt"), TJValue::fromDateTime(h.fieldByName(QStringLiteral("docDt"))->asDateTime()),
                 TFieldType::DateTime);
    sel.AddModalColumn(QStringLiteral("Main.nomenclature_id tbNomenclature id name"));
    // The base unit is read under the names okei_id and okei, as the copying loop expects them in
    // both tables.
    sel.AddLJColumn(QStringLiteral("Main.nomenclature_id tbNomenclature id base_okei_id"), QStringLiteral("okei_id"));
    sel.AddLJColumn(QStringLiteral("Main.nomenclature_id tbNomenclature id base_okei_id tbOKEI id name"),
                    QStringLiteral("okei"));
    sel.addCol(QStringLiteral("round(Main.quantity,6)"), QStringLiteral("quantity"));
    sel.addCol(QStringLiteral("Main.keepingTime"));
    TJTable rests;
    rests.setTrackChanges(false);
    rests.JClient = &TGD::connection(m_connection);
    sel.setTable(&rests);
    sel.selectFromDB();
    // rests is destroyed before sel, being declared later, so the selection lets go of it here.
    sel.setTable(nullptr);

    // This does not silence the field-change handler, which tests only the table and so can act on
    // the values written below.
    lines.disableControls();
    const QString sort = lines.sortFields();
    lines.setSortFields(QString());
    // Brings back the sort and the controls on every way out, an exception included, and then goes
    // to the first line if there is one.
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
        // nomenclature_id stands before okei_id, so the unit from the rests is written after one
        // the field-change handler may set for the item.
        for (const char* name : {"nomenclature_id", "nomenclature", "okei_id", "okei", "keepingTime", "quantity"})
            TGD::set(lines, name, TGD::value(rests, name));
        // The rest is counted with the base unit, so a rest of 7.5 becomes quantity 7.5 with
        // coefficient 1. It is set after okei_id and so comes later than a coefficient looked up
        // on that change.
        TGD::set(lines, "coeff", TJValue(1.0));
        lines.post();
    }
}

} // namespace zx
