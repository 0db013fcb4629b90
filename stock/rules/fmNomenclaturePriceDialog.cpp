/*
 * Collects the prices of a document's goods and sends them to the kernel for the catalogue,
 * together with the supplier if wanted. setTables fills the dialog's own table with one row per
 * item and takes price type and date from the header; the user then changes prices and marks, and
 * OK packs the rows into one request. setTables belongs before the dialog is shown, and since OK
 * reads the header again for supplier and currency, the header must live until then. Window
 * position and check boxes are loaded from the form manager on construction and saved when the
 * dialog finishes.
 */
#include "stock/rules/fmNomenclaturePriceDialog.h"

#include "core/connection/JClient.h"
#include "core/data/Field.h"
#include "core/gui/ErrorHandler.h"
#include "core/text/Error.h"
#include "framework/base/fmManager.h"
#include "framework/controls/ColumnBuilder.h"
#include "framework/grid/DataSetModel.h"

#include <QCheckBox>
#include <QDateEdit>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTableView>
#include <QToolButton>
#include <QVBoxLayout>
#include <QScopeGuard>

#include <set>

namespace zx {

namespace {

const QString kPriceDialogClass = QStringLiteral("TfmNomenclaturePriceDialog");

// Null when no manager is registered; the dialog then works without stored settings.
TfmManager* priceDialogManager()
{
    return TfmManager::managers().empty() ? nullptr : TfmManager::managers().front();
}

} // namespace

TfmNomenclaturePriceDialog::TfmNomenclaturePriceDialog(TJClient* client, QWidget* parent)
    : QDialog(parent), m_client(client)
{
    setObjectName(kPriceDialogClass);
    setWindowTitle(QStringLiteral("Установка цен номенклатуры"));
    resize(640, 480);

    // No query fills this table, so its fields are declared here before it is opened. The id is
    // the dialog's own row number, not a catalogue id, and checked holds 1 or 0.
    tbPrices.addField(QStringLiteral("id"), TFieldType::Integer);
    tbPrices.addField(QStringLiteral("checked"), TFieldType::Integer);
    tbPrices.addField(QStringLiteral("nomenclature_id"), TFieldType::Integer);
    tbPrices.addField(QStringLiteral("nomenclature"), TFieldType::String, 300);
    tbPrices.addField(QStringLiteral("price"), TFieldType::Float);
    tbPrices.addField(QStringLiteral("okei_id"), TFieldType::Integer);
    tbPrices.addField(QStringLiteral("okei"), TFieldType::String, 50);
    tbPrices.open();
    // The hidden fields still matter: checkAll finds a row again by id, and OK sends the item and
    // unit ids.
    for (const char* hidden : {"id", "nomenclature_id", "okei_id"})
        tbPrices.fieldByName(QLatin1String(hidden))->setVisible(false);
    tbPrices.fieldByName(QStringLiteral("checked"))->setDisplayLabel(QStringLiteral(" "));
    tbPrices.fieldByName(QStringLiteral("nomenclature"))->setDisplayLabel(QStringLiteral("Номенклатура"));
    // With name and unit read-only, the user can change only the mark and the price in the grid.
    tbPrices.fieldByName(QStringLiteral("nomenclature"))->setReadOnly(true);
    tbPrices.fieldByName(QStringLiteral("price"))->setDisplayLabel(QStringLiteral("Цена"));
    tbPrices.fieldByName(QStringLiteral("okei"))->setDisplayLabel(QStringLiteral("Ед."));
    tbPrices.fieldByName(QStringLiteral("okei"))->setReadOnly(true);

    auto* root = new QVBoxLayout(this);
    pnSetupPrice = new QWidget(this);
    pnSetupPrice->setObjectName(QStringLiteral("pnSetupPrice"));
    auto* priceLayout = new QVBoxLayout(pnSetupPrice);
    priceLayout->setContentsMargins(0, 0, 0, 0);
    chbSetupPrice = new QCheckBox(QStringLiteral("Установить цены в справочнике номенклатуры"), pnSetupPrice);
    chbSetupPrice->setObjectName(QStringLiteral("chbSetupPrice"));
    chbSetupPrice->setChecked(true);
    priceLayout->addWidget(chbSetupPrice);
    auto* priceRow = new QHBoxLayout;
    pnShift = new QWidget(pnSetupPrice);
    pnShift->setObjectName(QStringLiteral("pnShift"));
    pnShift->setFixedWidth(20);
    priceRow->addWidget(pnShift);
    priceRow->addWidget(new QLabel(QStringLiteral("Тип цен:"), pnSetupPrice));
    edPriceType = new QLineEdit(pnSetupPrice);
    edPriceType->setObjectName(QStringLiteral("edPriceType"));
    edPriceType->setReadOnly(true);
    priceRow->addWidget(edPriceType, 1);
    btPriceType = new QToolButton(pnSetupPrice);
    btPriceType->setObjectName(QStringLiteral("btPriceType"));
    btPriceType->setText(QStringLiteral("..."));
    priceRow->addWidget(btPriceType);
    priceRow->addWidget(new QLabel(QStringLiteral("Дата:"), pnSetupPrice));
    edDate = new QDateEdit(pnSetupPrice);
    edDate->setObjectName(QStringLiteral("edDate"));
    edDate->setCalendarPopup(true);
    edDate->setDisplayFormat(QStringLiteral("dd.MM.yyyy"));
    priceRow->addWidget(edDate);
    priceLayout->addLayout(priceRow);
    root->addWidget(pnSetupPrice);

    pnSetupClient = new QWidget(this);
    pnSetupClient->setObjectName(QStringLiteral("pnSetupClient"));
    auto* clientLayout = new QVBoxLayout(pnSetupClient);
    clientLayout->setContentsMargins(0, 0, 0, 0);
    chbSetupClient = new QCheckBox(QStringLiteral("Установить контрагента в качестве основного поставщика"), pnSetupClient);
    chbSetupClient->setObjectName(QStringLiteral("chbSetupClient"));
    chbSetupClient->setChecked(true);
    clientLayout->addWidget(chbSetupClient);
    root->addWidget(pnSetupClient);

    model = new DataSetModel(&tbPrices, this);
    model->setCheckBoxField(QStringLiteral("checked"));
    grid = new QTableView(this);
    grid->setObjectName(QStringLiteral("grid"));
    grid->setModel(model);
    grid->verticalHeader()->hide();
    grid->horizontalHeader()->setStretchLastSection(false);
    // The column is looked up by field name, so the stretch stays on the item name if fields are
    // added or reordered.
    grid->horizontalHeader()->setSectionResizeMode(model->columnOf(QStringLiteral("nomenclature")), QHeaderView::Stretch);
    root->addWidget(grid, 1);

    // The check buttons sit under the grid's right edge, the dialog's
    // buttons at the window's, "Отмена" rightmost.
    auto* checkRow = new QHBoxLayout;
    checkRow->addStretch(1);
    btCheckAll = new QPushButton(QStringLiteral("Отметить все"), this);
    btCheckAll->setObjectName(QStringLiteral("btCheckAll"));
    btUncheckAll = new QPushButton(QStringLiteral("Снять отметки"), this);
    btUncheckAll->setObjectName(QStringLiteral("btUncheckAll"));
    checkRow->addWidget(btCheckAll);
    checkRow->addSpacing(4);
    checkRow->addWidget(btUncheckAll);
    root->addLayout(checkRow);
    auto* buttons = new QHBoxLayout;
    buttons->addStretch(1);
    btOk = new QPushButton(QStringLiteral("OK"), this);
    btOk->setObjectName(QStringLiteral("btOk"));
    btOk->setDefault(true);
    btCancel = new QPushButton(QStringLiteral("Отмена"), this);
    btCancel->setObjectName(QStringLiteral("btCancel"));
    buttons->addWidget(btOk);
    buttons->addWidget(btCancel);
    root->addLayout(buttons);

    // Loading comes after the widgets are built and given their defaults, so that stored values
    // replace the default size and checks.
    if (TfmManager* manager = priceDialogManager()) {
        manager->addForm(this);
        manager->loadPosition(QString(), this, true);
        manager->loadProperty(QString(), chbSetupPrice, QStringLiteral("checked"), true);
        manager->loadProperty(QString(), chbSetupClient, QStringLiteral("checked"), true);
        // Notes that the form was registered, so that done saves and unregisters it.
        m_stored = true;
    }
    // The check box is not connected yet, so the state just loaded has to be applied to the price
    // controls by hand.
    updateEnabled();

    connect(chbSetupPrice, &QCheckBox::toggled, this, [this] { updateEnabled(); });
    connect(btPriceType, &QToolButton::clicked, this, [this] { Guarded([this] { choosePriceType(); }); });
    connect(btCheckAll, &QPushButton::clicked, this, [this] { Guarded([this] { checkAll(true); }); });
    connect(btUncheckAll, &QPushButton::clicked, this, [this] { Guarded([this] { checkAll(false); }); });
    connect(btOk, &QPushButton::clicked, this, [this] { Guarded([this] { btOkClick(); }); });
    connect(btCancel, &QPushButton::clicked, this, &QDialog::reject);

    // The connection is tested only when sending, so the dialog opens without one and OK then
    // raises. Being a function member, the sender can be replaced.
    sender = [this](const TNomenclaturePrices& prices, const std::vector<TNomenclaturePriceRow>& rows) {
        if (!m_client)
            throw Error(QStringLiteral("Нет соединения с сервером."));
        TKernelAPI(m_client).setNomenclaturePrices(prices, rows);
    };
}

// The grid and the model are children of the dialog and are deleted by the base class, after the
// member tbPrices is gone. Detaching them here keeps them from reaching a destroyed table.
TfmNomenclaturePriceDialog::~TfmNomenclaturePriceDialog()
{
    grid->setModel(nullptr);
    model->setDataSet(nullptr);
}

// OK, "Отмена" and closing the window all end here while the widgets still exist, which saving
// needs. m_stored is cleared so that a second call neither saves nor unregisters again.
void TfmNomenclaturePriceDialog::done(int result)
{
    if (m_stored) {
        if (TfmManager* manager = priceDialogManager()) {
            manager->savePosition(QString(), this);
            manager->saveProperties(this);
            manager->deleteForm(this);
        }
        m_stored = false;
    }
    QDialog::done(result);
}

// The grid stays enabled whatever the check box says, as its rows are sent for the supplier action
// too.
void TfmNomenclaturePriceDialog::updateEnabled()
{
    const bool on = chbSetupPrice->isChecked();
    edPriceType->setEnabled(on);
    btPriceType->setEnabled(on);
    edDate->setEnabled(on);
}

// An id of 0 means that no price type is chosen, which btOkClick refuses when prices are to be
// set.
void TfmNomenclaturePriceDialog::setPriceType(int id, const QString& name)
{
    m_priceTypeId = id;
    edPriceType->setText(name);
}

void TfmNomenclaturePriceDialog::choosePriceType()
{
    // The chooser works on copies, so cancelling it leaves the present price type alone.
    int id = m_priceTypeId;
    QString name = edPriceType->text();
    if (ChooseModalValue(TfmManager::findFmInterface(QStringLiteral("fiPriceType")), this, QStringLiteral("tbPriceType"),
                         QStringLiteral("name"), QString(), QString(), id, name))
        setPriceType(id, name);
}

// Copies the document's lines into tbPrices and leaves the lines themselves unchanged; edits in
// the dialog touch only the copy.
void TfmNomenclaturePriceDialog::setTables(TDataSet* header, TDataSet* lines)
{
    m_header = header;
    if (!header->findField(QStringLiteral("client_id"))) {
        // A document without a supplier can only set prices.
        chbSetupPrice->setChecked(true);
        pnSetupPrice->hide();
        chbSetupClient->setChecked(false);
        pnSetupClient->hide();
        pnShift->hide();
    }
    const TField* priceType = header->findField(QStringLiteral("priceType_id"));
    const TField* priceTypeName = header->findField(QStringLiteral("priceType"));
    // A header without a price type, or with a null one, gives 0, and the user has to choose a
    // type before setting prices.
    setPriceType(priceType && !priceType->isNull() ? priceType->asInteger() : 0,
                 priceTypeName ? priceTypeName->asString() : QString());
    const TField* docDt = header->findField(QStringLiteral("docDt"));
    // Today stands in when the document has no date.
    edDate->setDate(docDt && !docDt->isNull() ? docDt->asDateTime().date() : QDate::currentDate());

    // Both tables are walked or filled below; without this the views bound to them would follow
    // each step.
    tbPrices.disableControls();
    lines->disableControls();
    const TBookmark linePosition = lines->getBookmark();
    // Names and units are shown, not typed: read-only for the grid only.
    TField* shownName = tbPrices.fieldByName(QStringLiteral("nomenclature"));
    TField* shownUnit = tbPrices.fieldByName(QStringLiteral("okei"));
    shownName->setReadOnly(false);
    shownUnit->setReadOnly(false);
    // The guard also runs when the loop raises, so neither table is left with its controls
    // disabled or the shown fields writable. The line position is restored before the controls are
    // enabled, so a bound view does not see the cursor jump.
    const auto restore = qScopeGuard([&] {
        shownName->setReadOnly(true);
        shownUnit->setReadOnly(true);
        if (lines->bookmarkValid(linePosition))
            lines->gotoBookmark(linePosition);
        lines->enableControls();
        tbPrices.first();
        tbPrices.enableControls();
    });
    // Holds the items already taken. With lines of item 5 at 10.00, item 8 at 3.00 and item 5 at
    // 12.00, the third insert reports a known item, and the dialog gets two rows, item 5 at 10.00
    // and item 8 at 3.00.
    std::set<qint64> listed;
    // Incremented before use, so row numbers start at 1 and checkAll can use 0 for an empty table.
    int nextId = 0;
    // A row cannot do without these three fields, so they are used untested. The name and unit
    // texts below are optional: if the lines lack such a field, the row gets an empty value.
    TField* item = lines->fieldByName(QStringLiteral("nomenclature_id"));
    TField* price = lines->fieldByName(QStringLiteral("price"));
    TField* unit = lines->fieldByName(QStringLiteral("okei_id"));
    TField* itemName = lines->findField(QStringLiteral("nomenclature"));
    TField* unitName = lines->findField(QStringLiteral("okei"));
    for (lines->first(); !lines->eof(); lines->next()) {
        // A line missing item, price or unit is passed over before the item is noted, so a later
        // complete line of the same item still counts. A price of zero is not null and is taken.
        if (item->isNull() || price->isNull() || unit->isNull())
            continue;
        // The first line of an item gives its price and unit.
        if (!listed.insert(item->asLargeInt()).second)
            continue;
        tbPrices.append();
        tbPrices.fieldByName(QStringLiteral("id"))->setAsInteger(++nextId);
        // Each row starts marked; the user takes marks off.
        tbPrices.fieldByName(QStringLiteral("checked"))->setAsInteger(1);
        tbPrices.fieldByName(QStringLiteral("nomenclature_id"))->setAsInteger(item->asLargeInt());
        tbPrices.fieldByName(QStringLiteral("nomenclature"))->setValue(itemName ? itemName->value() : TJValue());
        tbPrices.fieldByName(QStringLiteral("price"))->setAsFloat(price->asFloat());
        tbPrices.fieldByName(QStringLiteral("okei_id"))->setAsInteger(unit->asLargeInt());
        tbPrices.fieldByName(QStringLiteral("okei"))->setValue(unitName ? unitName->value() : TJValue());
        tbPrices.post();
    }
}

// Sets the mark on every row through edit and post, then returns to the row the user was on.
void TfmNomenclaturePriceDialog::checkAll(bool checked)
{
    // An edit still open in the grid has to be settled before the loop moves off its row.
    tbPrices.checkBrowseMode();
    const int current = tbPrices.isEmpty() ? 0 : tbPrices.fieldByName(QStringLiteral("id"))->asInteger();
    tbPrices.disableControls();
    for (tbPrices.first(); !tbPrices.eof(); tbPrices.next()) {
        tbPrices.edit();
        tbPrices.fieldByName(QStringLiteral("checked"))->setAsInteger(checked ? 1 : 0);
        tbPrices.post();
    }
    // The row is found by its own number, as the loop has left the cursor at the end.
    if (current)
        tbPrices.locate(QStringLiteral("id"), TJValue(current));
    tbPrices.enableControls();
}

// The input checks come before anything is collected, and each raises, so the dialog stays open
// for the user to correct the choice.
void TfmNomenclaturePriceDialog::btOkClick()
{
    if (!chbSetupPrice->isChecked() && !chbSetupClient->isChecked())
        throw Error(QStringLiteral("Выберите действие (установка цен и/или основного поставщика)."));
    // The price type matters only when prices are set; setting the supplier alone passes without
    // one.
    if (chbSetupPrice->isChecked() && m_priceTypeId == 0)
        throw Error(QStringLiteral("Выберите тип цен."));
    // Settles an open edit, so that a price just typed is among the values read below.
    tbPrices.checkBrowseMode();
    TNomenclaturePrices prices;
    const TField* client = m_header ? m_header->findField(QStringLiteral("client_id")) : nullptr;
    // An id of 0 goes out where an action is switched off or the header has no value: with the
    // supplier box cleared clientId is 0, and with the price box cleared priceKindId is 0 even if
    // a type is shown.
    prices.clientId = chbSetupClient->isChecked() && client && !client->isNull() ? client->asInteger() : 0;
    prices.priceKindId = chbSetupPrice->isChecked() ? m_priceTypeId : 0;
    const TField* currency = m_header ? m_header->findField(QStringLiteral("currency_id")) : nullptr;
    prices.currencyId = currency && !currency->isNull() ? currency->asInteger() : 0;
    // The day alone: a price holds from the start of its day.
    prices.date = DateTimeToDays(QDateTime(edDate->date(), QTime(0, 0)));

    std::vector<TNomenclaturePriceRow> rows;
    const TBookmark current = tbPrices.getBookmark();
    // Unmarked rows are sent as well, with checked false, so the request always carries the whole
    // list.
    for (int i = 0; i < tbPrices.recordCount(); ++i) {
        const int64_t rec = tbPrices.recordAt(i);
        TNomenclaturePriceRow row;
        row.checked = tbPrices.fieldByName(QStringLiteral("checked"))->intAt(rec) == 1;
        row.nomenclatureId = int(tbPrices.fieldByName(QStringLiteral("nomenclature_id"))->intAt(rec));
        row.okeiId = int(tbPrices.fieldByName(QStringLiteral("okei_id"))->intAt(rec));
        row.price = tbPrices.fieldByName(QStringLiteral("price"))->floatAt(rec);
        rows.push_back(row);
    }
    // The user's row is restored before sending, so that it is still current if the request fails.
    if (tbPrices.bookmarkValid(current))
        tbPrices.gotoBookmark(current);
    // Sending comes before accept: if it raises, the dialog stays open with the typed prices and
    // OK can be pressed again.
    sender(prices, rows);
    accept();
}

} // namespace zx
