/*
 * Shows how one vending machine's settings changed over a period: a list of service documents on
 * the left, the text of the current row's changes on the right, and a small dialog that narrows
 * the list to one drink, snack cell or container. The form is built from the manager's pending
 * request, restores the user's stored filters, dates and layout, and lets a short timer start the
 * first read. Each later change of a filter or of the period goes through refreshHistory, which
 * turns the form's state into m_options, queries the server in one batch and refills the in-memory
 * table. Moving through that table drives the text pane. Closing the form stops the timer and
 * stores the settings again.
 */
#include "fleet/settings/fmVmStgHistory.h"

#include "core/connection/JClient.h"
#include "core/connection/SystemRequests.h"
#include "core/data/Field.h"
#include "core/gui/ErrorHandler.h"
#include "core/gui/FormTranslator.h"
#include "core/text/Error.h"
#include "core/text/Translate.h"
#include "core/wire/JValue.h"
#include "framework/base/CardContext.h"
#include "framework/base/FmInterface.h"
#include "framework/base/SettingsStore.h"
#include "framework/base/fmManager.h"
#include "framework/controls/DateInterval.h"
#include "framework/grid/DataSetModel.h"
#include "framework/grid/GridLayoutModel.h"
#include "framework/grid/GridView.h"

#include <QCheckBox>
#include <QCloseEvent>
#include <QDialogButtonBox>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QScopeGuard>
#include <QSpinBox>
#include <QSplitter>
#include <QTimer>
#include <QToolButton>
#include <QVBoxLayout>

namespace zx {

namespace {

QCheckBox* vmStgHistoryBox(QWidget* parent, const char* caption, const char* name)
{
    auto* box = new QCheckBox(QString::fromUtf8(caption), parent);
    box->setObjectName(QLatin1String(name));
    return box;
}

// Starts disabled because its check box starts clear; from then on switched() alone decides
// whether the number can be edited.
QSpinBox* vmStgHistorySpin(QWidget* parent, int min, int max, const char* name)
{
    auto* spin = new QSpinBox(parent);
    spin->setRange(min, max);
    spin->setObjectName(QLatin1String(name));
    spin->setEnabled(false);
    return spin;
}

// The hint doubles as the button text. A tool button shows only its icon by default, but Qt falls
// back to the text when the icon is null, which happens if the icon theme lacks the requested
// name.
QToolButton* vmStgHistoryButton(QWidget* parent, const QString& icon, const char* hint, const char* name)
{
    auto* b = new QToolButton(parent);
    b->setObjectName(QLatin1String(name));
    b->setIcon(QIcon::fromTheme(icon));
    b->setToolTip(QString::fromUtf8(hint));
    b->setText(QString::fromUtf8(hint));
    return b;
}

} // namespace

// ---- The filter dialog -------------------------------------------------------------------

TfmVmStgHistoryProduct::TfmVmStgHistoryProduct(QWidget* parent) : QDialog(parent)
{
    setObjectName(QStringLiteral("fmVmStgHistoryProduct"));
    setWindowTitle(QStringLiteral("Фильтрация"));
    chbDrink = vmStgHistoryBox(this, "№ напитка:", "chbDrink");
    edDrink = vmStgHistorySpin(this, 0, 1000, "edDrink");
    chbSnack = vmStgHistoryBox(this, "№ ячейки снека:", "chbSnack");
    edSnack = vmStgHistorySpin(this, 0, 1000, "edSnack");
    chbContainer = vmStgHistoryBox(this, "№ контейнера:", "chbContainer");
    edContainer = vmStgHistorySpin(this, 1, 12, "edContainer");
    auto* grid = new QGridLayout;
    grid->addWidget(chbDrink, 0, 0);
    grid->addWidget(edDrink, 0, 1);
    grid->addWidget(chbSnack, 1, 0);
    grid->addWidget(edSnack, 1, 1);
    grid->addWidget(chbContainer, 2, 0);
    grid->addWidget(edContainer, 2, 1);
    // The toggled signal also fires when code changes a box, so setOptions goes through the same
    // exclusion as a user's click.
    for (QCheckBox* box : {chbDrink, chbSnack, chbContainer})
        connect(box, &QCheckBox::toggled, this, [this, box] { switched(box); });
    auto* buttons = new QDialogButtonBox(this);
    QPushButton* ok = buttons->addButton(QStringLiteral("OK"), QDialogButtonBox::AcceptRole);
    ok->setObjectName(QStringLiteral("btOk"));
    ok->setDefault(true);
    buttons->addButton(QStringLiteral("Отмена"), QDialogButtonBox::RejectRole)->setObjectName(QStringLiteral("btCancel"));
    connect(buttons, &QDialogButtonBox::accepted, this, &QDialog::accept);
    connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);
    auto* layout = new QVBoxLayout(this);
    layout->addLayout(grid);
    layout->addWidget(buttons);
    TranslateComponent(this);
}

// Clearing another box emits its toggled signal and re-enters this method before the loop goes on.
// The nested call sees an unchecked box, so it clears nothing and only updates the spin boxes,
// which ends the recursion. Example: with drink ticked, ticking snack unticks drink; the nested
// call disables edDrink and enables edSnack, and the outer loop then confirms the same state.
// Unticking the only ticked box leaves all three off, which means no cell filter.
void TfmVmStgHistoryProduct::switched(QCheckBox* box)
{
    const std::pair<QCheckBox*, QSpinBox*> pairs[] = {
        {chbDrink, edDrink}, {chbSnack, edSnack}, {chbContainer, edContainer}};
    for (const auto& [check, spin] : pairs) {
        if (box->isChecked() && check != box)
            check->setChecked(false);
        spin->setEnabled(check->isChecked());
    }
}

// The spin boxes clamp what they are given to their ranges, so a container number of 0 arrives as
// 1. If more than one switch were on in o, the last one set here would win, as each tick clears
// the earlier ones.
void TfmVmStgHistoryProduct::setOptions(const TVmStgHistoryOptions& o)
{
    edDrink->setValue(o.drink);
    edSnack->setValue(o.snack);
    edContainer->setValue(o.container);
    chbDrink->setChecked(o.drinkOn);
    chbSnack->setChecked(o.snackOn);
    chbContainer->setChecked(o.containerOn);
    // A box that already has the wanted state emits no signal, so this call brings the spin boxes
    // in line even when nothing was toggled. If chbDrink is unticked it changes no box.
    switched(chbDrink);
}

// The numbers are copied even for unticked boxes, so a number typed earlier is offered again the
// next time the dialog opens.
void TfmVmStgHistoryProduct::takeOptions(TVmStgHistoryOptions& o) const
{
    o.drinkOn = chbDrink->isChecked();
    o.drink = edDrink->value();
    o.snackOn = chbSnack->isChecked();
    o.snack = edSnack->value();
    o.containerOn = chbContainer->isChecked();
    o.container = edContainer->value();
}

// ---- The workspace -----------------------------------------------------------------------

TFmInterface* registerVmStgHistory(QObject* owner)
{
    TfmVmStgHistory::registerClass();
    auto* fi = new TFmInterface(owner, QStringLiteral("fiVmStgHistory"));
    fi->FormClass = QLatin1String(TfmVmStgHistory::kFormClass);
    fi->Caption = QStringLiteral("История изменения настроек ТА");
    return fi;
}

void TfmVmStgHistory::registerClass()
{
    TfmManager::registerFormClass(QString::fromLatin1(kFormClass), [] { return new TfmVmStgHistory; });
}

// Must run while the manager still holds the request that opens this form, because the interface,
// the modal flag and the machine id are all read from it. The checks come before any widget is
// built.
TfmVmStgHistory::TfmVmStgHistory(QWidget* parent) : TInternalForm(parent)
{
    TfmManager* manager = TFmInterface::fmManager();
    m_fi = manager->requestedInterface();
    if (!m_fi)
        throw Error(QStringLiteral("Unknown TfmInterface."));
    m_modal = manager->request().requestModal;
    bool whole = false;
    // The flag separates a real 0 from a failed conversion: an empty key or "12a" is refused,
    // while "0" passes and simply becomes the id to query.
    m_vmId = manager->request().requestKey.toInt(&whole);
    if (!whole)
        throw Error(TranslateFmt(QStringLiteral("Неверный код торгового автомата: \"%\"."),
                                 {manager->request().requestKey}));
    setObjectName(QStringLiteral("fmVmStgHistory"));
    setWindowTitle(QStringLiteral("История изменения настроек ТА"));
    // Closing must not delete the widget through Qt itself, since closeEvent hands the closing
    // over to the framework.
    setAttribute(Qt::WA_DeleteOnClose, false);

    for (TJTable* t : {&table, &tbVM, &tbSale, &tbFiller})
        t->setTrackChanges(false);
    // The sizes given for docNo and point (15 and 50) are the ones refreshHistory cuts its strings
    // to; change them together. The fields id and changes get no grid column: id is the key for
    // opening and relocating a document, changes feeds the text pane.
    table.addField(QStringLiteral("id"), TFieldType::Integer);
    table.addField(QStringLiteral("docNo"), TFieldType::String, 15);
    table.addField(QStringLiteral("docDt"), TFieldType::DateTime);
    table.addField(QStringLiteral("isActual"), TFieldType::Integer);
    table.addField(QStringLiteral("point"), TFieldType::String, 50);
    table.addField(QStringLiteral("product_changed"), TFieldType::Integer);
    table.addField(QStringLiteral("filler_changed"), TFieldType::Integer);
    table.addField(QStringLiteral("price_changed"), TFieldType::Integer);
    table.addField(QStringLiteral("receipt_changed"), TFieldType::Integer);
    table.addField(QStringLiteral("changes"), TFieldType::Memo);
    table.open();

    auto* lbDate = new QLabel(QStringLiteral("Период:"), this);
    edDate = new TDateInterval(this);
    edDate->setObjectName(QStringLiteral("edDate"));
    auto* lbVM = new QLabel(QStringLiteral("ТА:"), this);
    edVM = new QLineEdit(this);
    edVM->setObjectName(QStringLiteral("edVM"));
    edVM->setReadOnly(true);
    btVM = vmStgHistoryButton(this, QStringLiteral("document-open"), "Открыть карточку ТА", "btVM");
    btRefresh = vmStgHistoryButton(this, QStringLiteral("view-refresh"), "Обновить", "btRefresh");
    btRefresh->setToolButtonStyle(Qt::ToolButtonTextBesideIcon);
    auto* top = new QHBoxLayout;
    top->addWidget(lbDate);
    top->addWidget(edDate);
    top->addWidget(lbVM);
    top->addWidget(edVM, 1);
    top->addWidget(btVM);
    top->addWidget(btRefresh);

    auto* lbFilter = new QLabel(QStringLiteral("Фильтрация:"), this);
    chbNomenclature = vmStgHistoryBox(this, "Ассортимент", "chbNomenclature");
    chbFiller = vmStgHistoryBox(this, "Ингредиенты", "chbFiller");
    chbReceipt = vmStgHistoryBox(this, "Рецептура напитков", "chbReceipt");
    chbPrice = vmStgHistoryBox(this, "Цены", "chbPrice");
    edProduct = new QLineEdit(this);
    edProduct->setObjectName(QStringLiteral("edProduct"));
    edProduct->setReadOnly(true);
    btProduct = vmStgHistoryButton(this, QStringLiteral("view-filter"), "Выбрать", "btProduct");
    btProductClear = vmStgHistoryButton(this, QStringLiteral("edit-clear"), "Очистить", "btProductClear");
    auto* filters = new QHBoxLayout;
    filters->addWidget(lbFilter);
    for (QCheckBox* box : {chbNomenclature, chbFiller, chbReceipt, chbPrice})
        filters->addWidget(box);
    filters->addWidget(edProduct, 1);
    filters->addWidget(btProduct);
    filters->addWidget(btProductClear);

    grid = new GridView(this);
    grid->setObjectName(QStringLiteral("grid"));
    m_layout = std::make_unique<GridLayoutModel>();
    const int docBand = m_layout->addBand(Translate(QStringLiteral("Документ обслуживания ТА")));
    const int changeBand = m_layout->addBand(Translate(QStringLiteral("Изменения")));
    // Adds a column named "col" plus the field name and gives the same translated caption to the
    // table's field, so the grid and the data set agree on the label.
    const auto column = [&](const char* field, const char* caption, int band, int width) {
        const int c = m_layout->addColumn(QStringLiteral("col") + QLatin1String(field), band, width);
        m_layout->column(c).fieldName = QLatin1String(field);
        m_layout->column(c).caption = Translate(QString::fromUtf8(caption));
        if (TField* f = table.findField(QLatin1String(field)))
            f->setDisplayLabel(m_layout->column(c).caption);
    };
    column("docNo", "№", docBand, 90);
    column("docDt", "Дата", docBand, 120);
    column("isActual", "Проведён", docBand, 60);
    column("point", "Торговая точка", docBand, 180);
    column("product_changed", "Ассортимент", changeBand, 80);
    column("filler_changed", "Ингредиенты", changeBand, 80);
    column("price_changed", "Цены", changeBand, 60);
    column("receipt_changed", "Рецептура", changeBand, 70);
    grid->setDataSet(&table);
    grid->setLayoutModel(m_layout.get());
    if (DataSetModel* model = grid->dataSetModel()) {
        model->setReadOnly(true);
        // These fields are integers holding 0 or 1, shown as check boxes in a grid that cannot be
        // edited.
        for (const char* f : {"isActual", "product_changed", "filler_changed", "price_changed", "receipt_changed"})
            model->setCheckBoxField(QLatin1String(f));
    }
    connect(grid, &GridView::cellDoubleClicked, this, [this](const QModelIndex&) { Guarded([this] { openDocument(); }); });

    auto* right = new QWidget(this);
    right->setObjectName(QStringLiteral("pnRight"));
    right->setMinimumWidth(100);
    auto* rightLayout = new QVBoxLayout(right);
    rightLayout->setContentsMargins(0, 0, 0, 0);
    rightLayout->addWidget(new QLabel(QStringLiteral(" Изменения"), right));
    mmChanges = new QPlainTextEdit(right);
    mmChanges->setObjectName(QStringLiteral("mmChanges"));
    mmChanges->setReadOnly(true);
    rightLayout->addWidget(mmChanges, 1);
    splitter = new QSplitter(Qt::Horizontal, this);
    splitter->setObjectName(QStringLiteral("splitter"));
    splitter->addWidget(grid);
    splitter->addWidget(right);
    splitter->setChildrenCollapsible(false);
    splitter->setStretchFactor(0, 1);

    auto* layout = new QVBoxLayout(this);
    layout->addLayout(top);
    layout->addLayout(filters);
    layout->addWidget(splitter, 1);
    resize(900, 520);

    // Assigned only after mmChanges exists, because showChanges writes to it without a check.
    table.AfterScroll = [this](TDataSet&) { showChanges(); };
    connect(btVM, &QToolButton::clicked, this, [this] { Guarded([this] { openMachine(); }); });
    connect(btRefresh, &QToolButton::clicked, this, [this] { Guarded([this] { refreshHistory(); }); });
    connect(btProduct, &QToolButton::clicked, this, [this] { Guarded([this] { chooseProduct(); }); });
    connect(btProductClear, &QToolButton::clicked, this, [this] { Guarded([this] { clearProduct(); }); });
    // m_loading holds back the refresh while the constructor restores the stored ticks. Without it
    // each restored tick would start its own query, before the stored period is in place.
    for (QCheckBox* box : {chbNomenclature, chbFiller, chbReceipt, chbPrice})
        connect(box, &QCheckBox::toggled, this, [this] {
            if (!m_loading)
                Guarded([this] { refreshHistory(); });
        });
    edDate->DateIntervalChanged = [this](TDateInterval*) {
        if (!m_loading)
            Guarded([this] { refreshHistory(); });
    };
    ExecProduct = [](TfmVmStgHistoryProduct& dialog) { return dialog.exec() == QDialog::Accepted; };

    // The stored choices of this user.
    m_fi->loadPosition(this, m_modal);
    for (QCheckBox* box : {chbNomenclature, chbFiller, chbReceipt, chbPrice})
        m_fi->loadProperty(box, QStringLiteral("checked"), false);
    // The 900 matches the width passed to resize above. With the default of 250 the split is 650
    // to 250; a stored 850 would leave 50 for the grid, so it is raised to 100. The splitter
    // scales these figures if its real width differs.
    const int width = m_fi->getValue(QStringLiteral("pnRight_width"), 250).toInt();
    splitter->setSizes({qMax(100, 900 - width), qMax(100, width)});
    // These defaults, today and the 30 days before it, stay in force for each value that was never
    // stored or cannot be parsed.
    QDate date1 = Today().addDays(-30);
    QDate date2 = Today();
    int autoSetting = int(TDateAutoSetting::dasMonth);
    if (TfmManager* m = TFmInterface::fmManager()) {
        m->settings().loadGridLayout(m_fi->objectName(), QString(), QStringLiteral("grid"), m_layout.get());
        QDateTime stored;
        const QVariant v1 = m->getValue(m_fi->objectName(), QString(), QStringLiteral("date1"));
        const QVariant v2 = m->getValue(m_fi->objectName(), QString(), QStringLiteral("date2"));
        if (v1.isValid() && TSettingsStore::parseStoredDateTime(v1.toString(), stored))
            date1 = stored.date();
        if (v2.isValid() && TSettingsStore::parseStoredDateTime(v2.toString(), stored))
            date2 = stored.date();
        bool ok = false;
        const int a = m->getValue(m_fi->objectName(), QString(), QStringLiteral("date_autoSetting"), autoSetting)
                          .toInt(&ok);
        // The stored number is cast to the enumeration below, so a value that is not a number or
        // lies outside dasNone to dasMonth is dropped in favour of the default.
        if (ok && a >= int(TDateAutoSetting::dasNone) && a <= int(TDateAutoSetting::dasMonth))
            autoSetting = a;
    }
    // The two dates are restored independently, so they can end up reversed. The period then
    // shrinks to the single day date1.
    if (date2 < date1)
        date2 = date1;
    edDate->SetDates(date1, date2);
    edDate->SetAutoSetting(TDateAutoSetting(autoSetting));
    TranslateComponent(this);

    // The first read waits until the constructor has returned and the event loop runs. A failure
    // can then close a finished form, which would not be possible from inside the constructor.
    timer = new QTimer(this);
    timer->setObjectName(QStringLiteral("timer"));
    timer->setSingleShot(true);
    timer->setInterval(10);
    connect(timer, &QTimer::timeout, this, [this] { firstRefresh(); });
    timer->start();
    // From here on filter and period changes start a refresh.
    m_loading = false;
}

TfmVmStgHistory::~TfmVmStgHistory()
{
    // The handler writes to mmChanges, which goes away with the splitter, so it is detached first.
    // The splitter owns both the grid and the text pane. Left to the base class, they would be
    // destroyed after the members, and the grid would outlive the table and m_layout that it
    // points to.
    table.AfterScroll = nullptr;
    // The grid's model watches the table: it goes first.
    delete splitter;
    splitter = nullptr;
    grid = nullptr;
    mmChanges = nullptr;
}

// Only this first read closes the form on failure; the other callers of refreshHistory ignore the
// result of Guarded and leave the form open.
void TfmVmStgHistory::firstRefresh()
{
    // A history that cannot be read at all is not left open empty.
    if (!Guarded([this] { refreshHistory(); }))
        close();
}

// Copies just the four category boxes. The drink, snack and container choices in m_options are
// written by chooseProduct and clearProduct and must survive a refresh.
void TfmVmStgHistory::readOptions()
{
    m_options.nomenclature = chbNomenclature->isChecked();
    m_options.filler = chbFiller->isChecked();
    m_options.receipt = chbReceipt->isChecked();
    m_options.price = chbPrice->isChecked();
}

void TfmVmStgHistory::refreshHistory()
{
    readOptions();
    TJClient& connection = TCardContext::requireConnection();
    // Both end days count in full: the range runs from midnight of the first day to the last
    // millisecond of the second, so equal dates cover one whole day.
    const QDateTime from(edDate->Date1(), QTime(0, 0));
    const QDateTime to(edDate->Date2(), QTime(23, 59, 59, 999));
    tbVM.SQL = {QStringLiteral("select name from tbVM where id = ") + QString::number(m_vmId)};
    std::vector<TQueryDataset*> batch{&tbVM, &tbSale};
    // The tables are reused by every refresh, so old parameters must be cleared or they would pile
    // up. The order, start then end, has to match the order in which the SQL texts use them.
    for (TJTable* t : {&tbSale, &tbFiller}) {
        t->close();
        t->clearParams();
        t->addParam(TJValue::fromDateTime(from));
        t->addParam(TJValue::fromDateTime(to));
    }
    tbSale.SQL = {vmStgHistorySaleSql(m_options, m_vmId)};
    // The containers query is sent only when its box is ticked; otherwise tbFiller stays closed
    // and must not be read below.
    if (m_options.filler) {
        tbFiller.SQL = {vmStgHistoryFillerSql(m_options, m_vmId)};
        batch.push_back(&tbFiller);
    }

    // Read before the table is emptied, as the current row is lost after that. Zero stands for "no
    // row to return to".
    const int remembered =
        table.isEmpty() ? 0 : int(table.fieldByName(QStringLiteral("id"))->asInteger());
    table.disableControls();
    // Runs on a normal return and on an exception alike, so the grid is never left with its
    // controls disabled. The closing showChanges call also clears the text of a former row when
    // the read failed or found nothing.
    const auto restore = qScopeGuard([this] {
        tbSale.close();
        tbFiller.close();
        table.enableControls();
        showChanges();
    });
    // Emptied before the request, so that a failed read cannot leave rows of the former period
    // under the new filter.
    table.emptyTable();
    TSystemRequests(connection).selectTables(batch, 30);
    edVM->setText(tbVM.isEmpty() ? QString() : tbVM.fieldByName(QStringLiteral("name"))->asString());

    // The null pointer tells the comparison that no container data was read.
    const QList<TVmStgHistoryRow> rows = vmStgHistoryRows(tbSale, m_options.filler ? &tbFiller : nullptr, m_options);
    for (const TVmStgHistoryRow& r : rows) {
        table.append();
        table.fieldByName(QStringLiteral("id"))->setAsInteger(r.id);
        table.fieldByName(QStringLiteral("docNo"))->setAsString(r.docNo.left(15));
        // An invalid date leaves the field unset instead of storing a meaningless value.
        if (r.docDt.isValid())
            table.fieldByName(QStringLiteral("docDt"))->setAsDateTime(r.docDt);
        table.fieldByName(QStringLiteral("isActual"))->setAsInteger(r.isActual);
        table.fieldByName(QStringLiteral("point"))->setAsString(r.point.left(50));
        table.fieldByName(QStringLiteral("product_changed"))->setAsInteger(r.productChanged ? 1 : 0);
        table.fieldByName(QStringLiteral("filler_changed"))->setAsInteger(r.fillerChanged ? 1 : 0);
        table.fieldByName(QStringLiteral("price_changed"))->setAsInteger(r.priceChanged ? 1 : 0);
        table.fieldByName(QStringLiteral("receipt_changed"))->setAsInteger(r.receiptChanged ? 1 : 0);
        table.fieldByName(QStringLiteral("changes"))->setAsString(r.changes);
        table.post();
    }
    // If document 42 was current and is still in the result, it becomes current again; if the new
    // period or filter drops it, the first row is taken.
    if (remembered == 0 || !table.locate(QStringLiteral("id"), TJValue(remembered)))
        table.first();
}

// With no current row the pane is emptied, so it never keeps the text of a document that is gone.
void TfmVmStgHistory::showChanges()
{
    const TField* f = table.findField(QStringLiteral("changes"));
    mmChanges->setPlainText(f && !table.isEmpty() ? f->asString() : QString());
}

// Cancelling leaves m_options and the list as they were. On acceptance the filter and its caption
// are set before the read, so they stay in force even if the read fails.
void TfmVmStgHistory::chooseProduct()
{
    TfmVmStgHistoryProduct dialog(this);
    dialog.setOptions(m_options);
    if (!ExecProduct(dialog))
        return;
    dialog.takeOptions(m_options);
    edProduct->setText(vmStgHistoryFilterText(m_options));
    refreshHistory();
}

void TfmVmStgHistory::clearProduct()
{
    // Without a cell filter there is nothing to clear, and the early return saves a trip to the
    // server.
    if (!m_options.drinkOn && !m_options.snackOn && !m_options.containerOn)
        return;
    // Only the switches are reset. After a filter on drink 7 is cleared, the dialog opens with the
    // box unticked and 7 still in the field.
    m_options.drinkOn = m_options.snackOn = m_options.containerOn = false;
    edProduct->clear();
    refreshHistory();
}

// Works on the table's current row, not on the index of the cell that was double-clicked.
void TfmVmStgHistory::openDocument()
{
    if (table.isEmpty())
        return;
    OpenInterfaceFrom(this, QStringLiteral("fiDocVMServiceCard"), table.fieldByName(QStringLiteral("id"))->asString());
}

// Uses the id from the request, so it works even when the history is empty or could not be read.
void TfmVmStgHistory::openMachine()
{
    OpenInterfaceFrom(this, QStringLiteral("fiVMCard"), QString::number(m_vmId));
}

// The keys must match those the constructor reads. It needs the splitter and the date control
// alive, hence the call at closing time and not from the destructor.
void TfmVmStgHistory::storeSettings()
{
    m_fi->putValue(QStringLiteral("pnRight_width"), splitter->sizes().value(1));
    if (TfmManager* m = TFmInterface::fmManager()) {
        m->settings().saveGridLayout(m_fi->objectName(), QString(), QStringLiteral("grid"), m_layout.get());
        m->putValue(m_fi->objectName(), QString(), QStringLiteral("date1"), edDate->Date1());
        m->putValue(m_fi->objectName(), QString(), QStringLiteral("date2"), edDate->Date2());
        m->putValue(m_fi->objectName(), QString(), QStringLiteral("date_autoSetting"), int(edDate->AutoSetting()));
        m->saveProperties(this);
    }
}

void TfmVmStgHistory::closeEvent(QCloseEvent* event)
{
    closeThroughInterface(event, m_fi, m_modal, m_closed, [this](TCloseAction) {
        // Stopped first, so a first read that is still pending cannot start on a form that is
        // already closed.
        timer->stop();
        storeSettings();
    });
}

} // namespace zx
