#include "trade/fiscal/FiscalReferenceInterfaces.h"

#include "core/data/DataSet.h"
#include "core/data/Field.h"
#include "framework/forms/Cover.h"
#include "framework/forms/fmCard.h"
#include "framework/grid/InspectorView.h"
#include "reference/ReferenceServices.h"

namespace zx {

namespace {

const QString kFiscalPosted = QStringLiteral("*");

// The lists whose rows come with the database: looked at and chosen from,
// never changed here.
void fiscalReadOnly(TCover& c)
{
    c.setGridEditing(false);
    c.setCanInsert(false);
    c.setCanCopyRec(false);
    c.setCanDelete(false);
    c.setCanDeleteMark(false);
}

void idAndName(TCover& c, const QString& table)
{
    c.setFrom(table + QStringLiteral(" Main"));
    fiscalReadOnly(c);
    c.addCol(QStringLiteral("Main.id"));
    c.addCol(QStringLiteral("Main.name")).AddColumn(QStringLiteral("Наименование"));
}

// The operator's fields after its name, in the order of its list and card:
// field, list caption and card row ("" for the list's caption), editor.
struct TOfdField {
    const char* field;
    const char* caption;
    const char* row;
    const char* editor;
};

const TOfdField kOfdFields[] = {
    {"name", "Наименование | ОФД", "Наименование", ""},
    {"fullName", "Полное наименование | ОФД", "Полное наименование", ""},
    {"inn", "ИНН | ОФД", "ИНН", ""},
    {"web", "WEB-сайт | ОФД", "WEB-сайт", "Button"},
    {"checkSite", "Проверка чеков | ОФД", "Проверка чеков", "Button"},
    {"ipAddress", "IP-адрес | Рабочий сервер", "", ""},
    {"host", "Доменное имя | Рабочий сервер", "", ""},
    {"port", "Порт | Рабочий сервер", "", ""},
    {"testIpAddress", "IP-адрес | Тестовый сервер", "", ""},
    {"testHost", "Доменное имя | Тестовый сервер", "", ""},
    {"testPort", "Порт | Тестовый сервер", "", ""},
};

} // namespace

TFiscalReferenceInterfaces::TFiscalReferenceInterfaces(QObject* owner) : QObject(owner)
{
    setObjectName(QStringLiteral("FiscalReferenceInterfaces"));
    fiCashRegisterModelCard = NewCardInterface(owner, QStringLiteral("fiCashRegisterModelCard"),
                                               QStringLiteral("Модель ККТ ^name"), QStringLiteral("Новая модель ККТ"));
    fiCashRegisterModel = NewListInterface(owner, QStringLiteral("fiCashRegisterModel"), QStringLiteral("Модели ККТ"),
                                           fiCashRegisterModelCard);
    fiOFDCard = NewCardInterface(owner, QStringLiteral("fiOFDCard"), QStringLiteral("ОФД ^name"),
                                 QStringLiteral("Новый ОФД"));
    fiOFD = NewListInterface(owner, QStringLiteral("fiOFD"), QStringLiteral("Операторы фискальных данных"), fiOFDCard);
    fiTaxationMode =
        NewListInterface(owner, QStringLiteral("fiTaxationMode"), QStringLiteral("Системы налогообложения"));
    fiPaymentType = NewListInterface(owner, QStringLiteral("fiPaymentType"), QStringLiteral("Признаки расчета"));
    fiPaymentMode =
        NewListInterface(owner, QStringLiteral("fiPaymentMode"), QStringLiteral("Признаки способа расчета"));
    fiPaymentSubjectSign = NewListInterface(owner, QStringLiteral("fiPaymentSubjectSign"),
                                            QStringLiteral("Признаки предмета расчета"));

    fiCashRegisterModel->OnFormCreate = [](TFmCreateArgs& a) { fiCashRegisterModelFormCreate(a); };
    fiCashRegisterModelCard->OnFormCreate = [](TFmCreateArgs& a) { fiCashRegisterModelCardFormCreate(a); };
    fiOFD->OnFormCreate = [](TFmCreateArgs& a) { fiOFDFormCreate(a); };
    fiOFDCard->OnFormCreate = [](TFmCreateArgs& a) { fiOFDCardFormCreate(a); };
    fiOFDCard->OnButtonColumnClick = [](TFmButtonColumnArgs& a) { fiOFDCardButtonColumnClick(a); };
    fiOFD->AfterRefresh = [](TFmTableArgs& a) { fiOFDAfterRefresh(a); };
    fiOFDCard->AfterRefresh = [](TFmTableArgs& a) { fiOFDAfterRefresh(a); };
    fiTaxationMode->OnFormCreate = [](TFmCreateArgs& a) { fiTaxationModeFormCreate(a); };
    fiPaymentType->OnFormCreate = [](TFmCreateArgs& a) { fiPaymentTypeFormCreate(a); };
    fiPaymentMode->OnFormCreate = [](TFmCreateArgs& a) { fiPaymentModeFormCreate(a); };
    fiPaymentSubjectSign->OnFormCreate = [](TFmCreateArgs& a) { fiPaymentSubjectSignFormCreate(a); };
}

void TFiscalReferenceInterfaces::fiCashRegisterModelFormCreate(TFmCreateArgs& a)
{
    TCover c = getCover(a.sel, a.fm);
    c.setTable(QStringLiteral("tbCashRegisterModel"));
    c.setFrom(QStringLiteral("tbCashRegisterModel Main"));
    c.addCol(QStringLiteral("Main.id"));
    c.addCol(QStringLiteral("Main.isDeleted"), QString(), kFiscalPosted);
    c.addCol(QStringLiteral("Main.name"), QString(), kFiscalPosted).AddColumn(QStringLiteral("Наименование"));
    c.addCol(QStringLiteral("Main.code"), QString(), kFiscalPosted).AddColumn(QStringLiteral("Код"));
    c.addCol(QStringLiteral("Main.manufacturer"), QString(), kFiscalPosted)
        .AddColumn(QStringLiteral("Производитель"));
}

void TFiscalReferenceInterfaces::fiCashRegisterModelCardFormCreate(TFmCreateArgs& a)
{
    TCover c = getCover(a.sel, a.fm);
    c.setTable(QStringLiteral("tbCashRegisterModel"));
    c.setFrom(QStringLiteral("tbCashRegisterModel Main"));
    c.addCol(QStringLiteral("Main.id"));
    c.addCol(QStringLiteral("Main.isDeleted"), QString(), kFiscalPosted);
    c.addCol(QStringLiteral("Main.name"), QString(), kFiscalPosted).AddField(QStringLiteral("Наименование"));
    c.addCol(QStringLiteral("Main.code"), QString(), kFiscalPosted).AddField(QStringLiteral("Код"));
    c.addCol(QStringLiteral("Main.manufacturer"), QString(), kFiscalPosted)
        .AddField(QStringLiteral("Производитель"));
}

void TFiscalReferenceInterfaces::fiOFDFormCreate(TFmCreateArgs& a)
{
    TCover c = getCover(a.sel, a.fm);
    c.setTable(QStringLiteral("tbOFD"));
    c.setFrom(QStringLiteral("tbOFD Main"));
    c.addCol(QStringLiteral("Main.id"));
    c.addCol(QStringLiteral("Main.isDeleted"), QString(), kFiscalPosted);
    for (const TOfdField& f : kOfdFields)
        c.addCol(QStringLiteral("Main.") + QLatin1String(f.field), QString(), kFiscalPosted)
            .AddColumn(QString::fromUtf8(f.caption));
}

void TFiscalReferenceInterfaces::fiOFDCardFormCreate(TFmCreateArgs& a)
{
    TCover c = getCover(a.sel, a.fm);
    c.setTable(QStringLiteral("tbOFD"));
    c.setFrom(QStringLiteral("tbOFD Main"));
    c.addCol(QStringLiteral("Main.id"));
    c.addCol(QStringLiteral("Main.isDeleted"), QString(), kFiscalPosted);
    c.addCol(QStringLiteral("Main.attachment_count"));
    for (const TOfdField& f : kOfdFields)
        c.addCol(QStringLiteral("Main.") + QLatin1String(f.field), QString(), kFiscalPosted)
            .AddField(QString::fromUtf8(*f.row ? f.row : f.caption), QString::fromUtf8(f.editor));
}

void TFiscalReferenceInterfaces::fiOFDAfterRefresh(TFmTableArgs& a)
{
    // A load makes the fields anew, numbers with group separators.
    if (!a.table)
        return;
    for (const char* name : {"port", "testPort"})
        if (TField* f = a.table->findField(QLatin1String(name)))
            f->setDisplayFormat(QStringLiteral("0"));
}

void TFiscalReferenceInterfaces::fiTaxationModeFormCreate(TFmCreateArgs& a)
{
    TCover c = getCover(a.sel, a.fm);
    c.setFrom(QStringLiteral("tbTaxationMode Main"));
    fiscalReadOnly(c);
    c.addCol(QStringLiteral("Main.id"));
    c.addCol(QStringLiteral("Main.isDeleted"), QString(), kFiscalPosted);
    c.addCol(QStringLiteral("Main.name")).AddColumn(QStringLiteral("Наименование"));
    c.addCol(QStringLiteral("Main.cashRegisterCode")).AddColumn(QStringLiteral("Код"));
}

void TFiscalReferenceInterfaces::fiPaymentTypeFormCreate(TFmCreateArgs& a)
{
    TCover c = getCover(a.sel, a.fm);
    idAndName(c, QStringLiteral("tbPaymentType"));
}

void TFiscalReferenceInterfaces::fiPaymentModeFormCreate(TFmCreateArgs& a)
{
    TCover c = getCover(a.sel, a.fm);
    idAndName(c, QStringLiteral("tbPaymentMode"));
}

void TFiscalReferenceInterfaces::fiPaymentSubjectSignFormCreate(TFmCreateArgs& a)
{
    TCover c = getCover(a.sel, a.fm);
    idAndName(c, QStringLiteral("tbPaymentSubjectSign"));
}

void TFiscalReferenceInterfaces::fiOFDCardButtonColumnClick(TFmButtonColumnArgs& a)
{
    auto* card = qobject_cast<TfmCard*>(a.fm);
    if (!card || a.table != &card->table)
        return;
    const bool web = a.fieldName.compare(QStringLiteral("web"), Qt::CaseInsensitive) == 0;
    const bool checkSite = a.fieldName.compare(QStringLiteral("checkSite"), Qt::CaseInsensitive) == 0;
    if (!web && !checkSite)
        return;
    // What is being typed in the row counts.
    if (card->cardEdit)
        card->cardEdit->postEditor();
    const TField* f = card->table.findField(a.fieldName);
    // The text is the database's: whatever was typed there must not reach
    // the desktop's opener unless it is a web address (a program's path
    // would be started).
    openClientWebSite(f ? f->asString().trimmed() : QString());
}

} // namespace zx
