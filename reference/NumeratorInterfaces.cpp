#include "reference/NumeratorInterfaces.h"

#include "core/data/Field.h"
#include "core/data/JTable.h"
#include "framework/forms/Cover.h"

namespace zx {

namespace {

const QString kNumeratorPosted = QStringLiteral("*");

// What a document-numeration row shows of its numerator, by the names of the
// row's columns, which are also the names the numerator query gives them.
const char* const kNumeratorShownFields[] = {"prefix", "postfix", "numberLength", "periodicity"};

// The numerator of id with its periodicity's name; id 0 reads none.
QString numeratorQuery(qint64 id)
{
    return QStringLiteral("select Main.*, P.name as periodicity from tbNumerator Main left join tbPeriodicity P On "
                          "P.id = Main.periodicity_id where Main.id = ")
           + QString::number(id);
}

} // namespace

TNumeratorInterfaces::TNumeratorInterfaces(QObject* owner, TJTransport* connection)
    : QObject(owner), m_connection(connection)
{
    setObjectName(QStringLiteral("NumeratorInterfaces"));
    fiPeriodicity = NewListInterface(owner, QStringLiteral("fiPeriodicity"), QStringLiteral("Периодичность"));
    fiNumeratorCard = NewCardInterface(owner, QStringLiteral("fiNumeratorCard"), QStringLiteral("Нумератор ^name"),
                                       QStringLiteral("Новый нумератор"));
    fiNumerator =
        NewListInterface(owner, QStringLiteral("fiNumerator"), QStringLiteral("Нумераторы"), fiNumeratorCard);
    fiDocumentNumeration =
        NewListInterface(owner, QStringLiteral("fiDocumentNumeration"), QStringLiteral("Нумерация документов"));

    fiNumerator->OnFormCreate = [this](TFmCreateArgs& a) { fiNumeratorFormCreate(a); };
    fiNumeratorCard->OnFormCreate = [this](TFmCreateArgs& a) { fiNumeratorCardFormCreate(a); };
    fiPeriodicity->OnFormCreate = [this](TFmCreateArgs& a) { fiPeriodicityFormCreate(a); };
    fiDocumentNumeration->OnFormCreate = [this](TFmCreateArgs& a) { fiDocumentNumerationFormCreate(a); };
    fiDocumentNumeration->OnFieldChange = [this](TFmFieldChangeArgs& a) { fiDocumentNumerationFieldChange(a); };
}

void TNumeratorInterfaces::fiNumeratorFormCreate(TFmCreateArgs& a)
{
    TCover c = getCover(a.sel, a.fm);
    c.setTable(QStringLiteral("tbNumerator"));
    c.setFrom(QStringLiteral("tbNumerator Main"));
    c.addCol(QStringLiteral("Main.id"));
    c.addCol(QStringLiteral("Main.isDeleted"), QString(), kNumeratorPosted);
    c.addCol(QStringLiteral("Main.name"), QString(), kNumeratorPosted).AddColumn(QStringLiteral("Наименование"));
    c.addCol(QStringLiteral("Main.prefix"), QString(), kNumeratorPosted).AddColumn(QStringLiteral("Префикс"));
    c.addCol(QStringLiteral("Main.postfix"), QString(), kNumeratorPosted).AddColumn(QStringLiteral("Постфикс"));
    c.addCol(QStringLiteral("Main.numberLength"), QString(), kNumeratorPosted).AddColumn(QStringLiteral("Длина"));
    c.addModalCol(QStringLiteral("Main.periodicity_id tbPeriodicity id name"), QString(), kNumeratorPosted)
        .AddColumn(QStringLiteral("Периодичность"));
}

void TNumeratorInterfaces::fiNumeratorCardFormCreate(TFmCreateArgs& a)
{
    TCover c = getCover(a.sel, a.fm);
    c.setTable(QStringLiteral("tbNumerator"));
    c.setFrom(QStringLiteral("tbNumerator Main"));
    c.addCol(QStringLiteral("Main.id"));
    c.addCol(QStringLiteral("Main.isDeleted"), QString(), kNumeratorPosted);
    c.addCol(QStringLiteral("Main.attachment_count"));
    c.addCol(QStringLiteral("Main.name"), QString(), kNumeratorPosted).AddField(QStringLiteral("Наименование"));
    c.addCol(QStringLiteral("Main.prefix"), QString(), kNumeratorPosted).AddField(QStringLiteral("Префикс"));
    c.addCol(QStringLiteral("Main.postfix"), QString(), kNumeratorPosted).AddField(QStringLiteral("Постфикс"));
    // The column takes no NULL; a length of 0 pads the counter with nothing.
    c.addCol(QStringLiteral("Main.numberLength"), QString(), kNumeratorPosted, QStringLiteral("0"))
        .AddField(QStringLiteral("Длина"));
    c.addModalCol(QStringLiteral("Main.periodicity_id tbPeriodicity id name"), QString(), kNumeratorPosted)
        .AddField(QStringLiteral("Периодичность"), QStringLiteral("Modal"), fiPeriodicity);
}

void TNumeratorInterfaces::fiPeriodicityFormCreate(TFmCreateArgs& a)
{
    // The periods are the server's own: its numbering knows no others, so
    // the list has no update table. Its grid takes no typing either: a row
    // typed into would have nowhere to be saved.
    TCover c = getCover(a.sel, a.fm);
    c.setFrom(QStringLiteral("tbPeriodicity Main"));
    c.setGridEditing(false);
    c.addCol(QStringLiteral("Main.id"));
    c.addCol(QStringLiteral("Main.name"), QString(), kNumeratorPosted).AddColumn(QStringLiteral("Наименование"));
}

void TNumeratorInterfaces::fiDocumentNumerationFormCreate(TFmCreateArgs& a)
{
    // Only document tables take numbers; the rows are the tables the database
    // has, so none is added, copied or removed here.
    const int documentTableType = 3;
    TCover c = getCover(a.sel, a.fm);
    c.setTable(QStringLiteral("tbTable"));
    c.setFrom(QStringLiteral("tbTable Main"));
    c.setWhere(QStringLiteral("Main.tableType_id = ") + QString::number(documentTableType));
    c.setCanInsert(false);
    c.setCanCopyRec(false);
    c.setCanDelete(false);
    c.addCol(QStringLiteral("Main.id"));
    c.addCol(QStringLiteral("Main.caption")).AddColumn(QStringLiteral("Наименование | Документ"));
    c.addModalCol(QStringLiteral("Main.numerator_id tbNumerator id name"), QString(), kNumeratorPosted)
        .AddColumn(QStringLiteral("Наименование | Нумератор"), QStringLiteral("Modal"), 0, QString(), fiNumerator);
    c.addLJCol(QStringLiteral("Main.numerator_id tbNumerator id prefix"), QStringLiteral("prefix"))
        .AddColumn(QStringLiteral("Префикс | Нумератор"));
    c.addLJCol(QStringLiteral("Main.numerator_id tbNumerator id postfix"), QStringLiteral("postfix"))
        .AddColumn(QStringLiteral("Постфикс | Нумератор"));
    c.addLJCol(QStringLiteral("Main.numerator_id tbNumerator id numberLength"), QStringLiteral("numberLength"))
        .AddColumn(QStringLiteral("Длина | Нумератор"));
    c.addLJCol(QStringLiteral("Main.numerator_id tbNumerator id periodicity_id tbPeriodicity id name"),
               QStringLiteral("periodicity"))
        .AddColumn(QStringLiteral("Периодичность | Нумератор"));
}

void TNumeratorInterfaces::fiDocumentNumerationFieldChange(TFmFieldChangeArgs& a)
{
    if (!a.table || !a.field || a.field->fieldName().compare(QStringLiteral("numerator_id"), Qt::CaseInsensitive) != 0)
        return;
    const qint64 id = a.field->isNull() ? 0 : a.field->asLargeInt();
    TJTable numerator;
    numerator.JClient = m_connection;
    numerator.SQL = {numeratorQuery(id)};
    numerator.selectFromDB(30);
    numerator.first();
    const bool found = numerator.active() && !numerator.isEmpty();
    for (const char* name : kNumeratorShownFields) {
        TField* shown = a.table->findField(QLatin1String(name));
        if (!shown)
            continue;
        TField* read = found ? numerator.findField(QLatin1String(name)) : nullptr;
        if (read && !read->isNull())
            shown->setValue(read->value());
        else
            shown->clear();
    }
}

} // namespace zx
