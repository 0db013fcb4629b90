/*
 * Edits one stop of a waybill on a private one-record copy, so that the user's changes do not
 * reach the waybill's own tables until they are saved. Showing the dialog loads the stop into
 * `table`, then fills two working lists with the orders and service requests that carry its
 * number. Bound editors write into the copy and are refreshed from it, while the copy's change
 * handler answers a new type or destination id by clearing or fetching other fields. Saving first
 * renumbers the other stops and the references to them, then writes the copy back. The caller has
 * to use setNewTrip or setTripId before the first show, because a successful load is not repeated.
 */
#include "logistics/waybills/fmWaybillTrip.h"

#include "core/connection/JClient.h"
#include "core/data/DataSet.h"
#include "core/data/Field.h"
#include "core/data/FieldAccess.h"
#include "core/gui/ErrorHandler.h"
#include "core/gui/FormTranslator.h"
#include "core/query/DatabaseStructure.h"
#include "core/text/Error.h"
#include "core/text/Prompt.h"
#include "core/text/Translate.h"
#include "framework/base/CommandIcons.h"
#include "framework/base/FmInterface.h"
#include "framework/base/SettingsStore.h"
#include "framework/base/fmManager.h"
#include "framework/controls/ColumnBuilder.h"
#include "framework/grid/ColumnChooser.h"
#include "framework/grid/DataSetModel.h"
#include "framework/grid/GridCommands.h"
#include "framework/grid/GridLayoutModel.h"
#include "framework/grid/GridView.h"
#include "logistics/waybills/WaybillTripRules.h"

#include <QAction>
#include <QFormLayout>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QIcon>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QShowEvent>
#include <QSpinBox>
#include <QTabWidget>
#include <QToolBar>
#include <QToolButton>
#include <QVBoxLayout>

#include <functional>
#include <optional>

namespace zx {

namespace {

TfmManager* tripManager()
{
    return TfmManager::managers().empty() ? nullptr : TfmManager::managers().front();
}

// A spin editor whose lowest step is the empty value.
QSpinBox* tripSpin(QWidget* parent, int min, int max, bool nullable)
{
    auto* s = new QSpinBox(parent);
    // For 0..1000 with nullable set the range becomes -1..1000: -1 shows as a blank and stands for
    // null, which leaves 0 free as a real value. showRecord and editorChanged both rely on
    // minimum() having this meaning.
    s->setRange(nullable ? min - 1 : min, max);
    if (nullable)
        s->setSpecialValueText(QStringLiteral(" "));
    return s;
}

std::optional<int> tripOptInt(const TDataSet& t, const char* name)
{
    return FieldIsNull(t, name) ? std::nullopt : std::optional<int>(int(FieldId(t, name)));
}

std::optional<QDateTime> tripOptTime(const TDataSet& t, const char* name)
{
    return FieldIsNull(t, name) ? std::nullopt : std::optional<QDateTime>(FieldValue(t, name).toDateTime());
}

// For the private record the editing state also serves as the mark of unsaved changes that
// reject() looks at, so this is called just before a write and not earlier.
void tripEditing(TDataSet& t)
{
    if (!t.isEditing())
        t.edit();
}

// Copies by field name, so a field the source lacks keeps what the target had. The source is read
// at the given bookmark without moving its cursor. The target must already be in an append or an
// edit, and posting is left to the caller. With skipIds the target row keeps its own id and its
// link to the waybill.
void tripCopyRecord(TDataSet& to, const TDataSet& from, TBookmark rec, bool skipIds)
{
    for (int i = 0; i < to.fieldCount(); ++i) {
        TField* target = to.field(i);
        const QString name = target->fieldName();
        if (skipIds && (name.compare(QLatin1String("id"), Qt::CaseInsensitive) == 0
                        || name.compare(QLatin1String("docWaybill_id"), Qt::CaseInsensitive) == 0))
            continue;
        const TField* source = from.findField(name);
        if (!source)
            continue;
        if (source->isNullAt(rec))
            target->clear();
        else
            target->setValue(source->valueAt(rec));
    }
}

} // namespace

QString TfmWaybillTrip::dateTimeFormat() { return QStringLiteral("dd.MM.yyyy hh:mm"); }

// The order of the steps matters: structures are copied first because makeGrid looks its fields up
// in them, editors exist before bind() connects them, and stored layouts are applied to finished
// grids. The tables are held by pointer, so they must outlive the dialog.
TfmWaybillTrip::TfmWaybillTrip(const TWaybillTripTables& tables, TJClient* client, QWidget* parent)
    : QDialog(parent), m_t(tables), m_client(client)
{
    setObjectName(QLatin1String(kFormClass));
    setWindowTitle(QStringLiteral("Пункт назначения путевого листа"));
    resize(980, 860);
    // These three are working copies filled by hand; what the user changes gets to the waybill
    // through saveTrip, so their own changes need no tracking.
    table.setTrackChanges(false);
    tbOrders.setTrackChanges(false);
    tbRequests.setTrackChanges(false);
    copyStructure(table, m_t.trips, false);
    copyStructure(tbOrders, m_t.orders, true);
    copyStructure(tbRequests, m_t.requests, false);

    // ---- The groups, in two columns of one width.
    auto* destination = group("Пункт назначения");
    {
        auto* form = new QFormLayout(destination);
        edTripNo = tripSpin(destination, 1, 1000, false);
        edTripNo->setObjectName(QStringLiteral("edTripNo"));
        form->addRow(QStringLiteral("Порядковый №:"), edTripNo);
        auto* typeRow = new QHBoxLayout;
        edTableCaption = new QLineEdit(destination);
        edTableCaption->setObjectName(QStringLiteral("edTableCaption"));
        edTableCaption->setReadOnly(true);
        btChooseType = new QToolButton(destination);
        btChooseType->setText(QStringLiteral("..."));
        typeRow->addWidget(edTableCaption, 1);
        typeRow->addWidget(btChooseType);
        form->addRow(QStringLiteral("Тип:"), typeRow);
        auto* nameRow = new QHBoxLayout;
        edName = new QLineEdit(destination);
        edName->setObjectName(QStringLiteral("edName"));
        edName->setReadOnly(true);
        btChooseName = new QToolButton(destination);
        btChooseName->setText(QStringLiteral("..."));
        btOpenCard = new QToolButton(destination);
        btOpenCard->setIcon(QIcon::fromTheme(QStringLiteral("document-open")));
        btOpenCard->setToolTip(QStringLiteral("Открыть карточку"));
        nameRow->addWidget(edName, 1);
        nameRow->addWidget(btChooseName);
        nameRow->addWidget(btOpenCard);
        form->addRow(QStringLiteral("Наименование:"), nameRow);
    }
    auto* contacts = group("Контактная информация");
    {
        auto* form = new QFormLayout(contacts);
        edBusinessHours = new QLineEdit(contacts);
        edPhone = new QLineEdit(contacts);
        edPerson = new QLineEdit(contacts);
        form->addRow(QStringLiteral("Режим работы:"), edBusinessHours);
        form->addRow(QStringLiteral("Телефоны:"), edPhone);
        form->addRow(QStringLiteral("Контактные лица:"), edPerson);
    }
    auto* address = group("Адрес");
    edAddress = new QPlainTextEdit(address);
    // The memos keep to a few lines: the tabs below get the height.
    edAddress->setMaximumHeight(64);
    (new QVBoxLayout(address))->addWidget(edAddress);
    auto* note = group("Примечание");
    edNote = new QPlainTextEdit(note);
    edNote->setMaximumHeight(64);
    (new QVBoxLayout(note))->addWidget(edNote);
    auto* counts = group("Количество обслуживаний ТА");
    {
        auto* form = new QFormLayout(counts);
        edPlannedCount = tripSpin(counts, 0, 1000, true);
        edRealCount = tripSpin(counts, 0, 1000, true);
        form->addRow(QStringLiteral("Плановое:"), edPlannedCount);
        form->addRow(QStringLiteral("Фактическое:"), edRealCount);
    }
    const auto times = [this](const char* caption, QLineEdit*& arrival, QSpinBox*& delay, QLineEdit*& departure) {
        auto* g = group(caption);
        auto* form = new QFormLayout(g);
        arrival = new QLineEdit(g);
        delay = tripSpin(g, 0, 1000, true);
        departure = new QLineEdit(g);
        arrival->setPlaceholderText(QStringLiteral("ДД.ММ.ГГГГ чч:мм"));
        departure->setPlaceholderText(QStringLiteral("ДД.ММ.ГГГГ чч:мм"));
        form->addRow(QStringLiteral("Прибытие:"), arrival);
        form->addRow(QStringLiteral("Задержка, мин.:"), delay);
        form->addRow(QStringLiteral("Убытие:"), departure);
        return g;
    };
    auto* planned = times("Плановое время", edPlannedArrival, edPlannedDelay, edPlannedDeparture);
    auto* real = times("Фактическое время", edRealArrival, edRealDelay, edRealDeparture);
    edPlannedArrival->setObjectName(QStringLiteral("edPlannedArrival"));
    edPlannedDeparture->setObjectName(QStringLiteral("edPlannedDeparture"));
    edPlannedDelay->setObjectName(QStringLiteral("edPlannedDelay"));

    m_left = new QWidget(this);
    m_right = new QWidget(this);
    auto* left = new QVBoxLayout(m_left);
    left->setContentsMargins(0, 0, 0, 0);
    for (QWidget* w : {static_cast<QWidget*>(destination), static_cast<QWidget*>(contacts),
                       static_cast<QWidget*>(address), static_cast<QWidget*>(note)})
        left->addWidget(w);
    auto* right = new QVBoxLayout(m_right);
    right->setContentsMargins(0, 0, 0, 0);
    for (QWidget* w : {static_cast<QWidget*>(counts), static_cast<QWidget*>(planned), static_cast<QWidget*>(real)})
        right->addWidget(w);
    right->addStretch(1);
    auto* columns = new QGridLayout;
    columns->addWidget(m_left, 0, 0);
    columns->addWidget(m_right, 0, 1);
    columns->setColumnStretch(0, 1);
    columns->setColumnStretch(1, 1);

    // ---- The tabs.
    pageControl = new QTabWidget(this);
    pageControl->setObjectName(QStringLiteral("pageControl"));
    gridOrders = makeGrid("gridOrders", m_ordersLayout,
                          {{"Действие", {{"action", "Тип"}}},
                           {"Наряд", {{"docDeliveryOrder", "№"}, {"docDeliveryOrder_docDt", "Дата"},
                                      {"docDeliveryOrder_type", "Тип"}}},
                           {"Документ-основание", {{"base_table", "Тип"}, {"base_docNo", "№"}, {"base_docDt", "Дата"},
                                                   {"base_isActual", "Проведен"}}},
                           {"Отправитель", {{"from_table", "Тип"}, {"from_name", "Наименование"}}},
                           {"Получатель", {{"to_table", "Тип"}, {"to_name", "Наименование"}}},
                           {"Груз", {{"weight", "Вес, кг."}, {"quantity", "Кол-во ед."}}}},
                          tbOrders);
    gridRequests = makeGrid("gridRequests", m_requestsLayout,
                            {{"Заявка", {{"docServiceRequest", "№"}, {"docDt", "Дата и время"}, {"isActual", "Проведена"},
                                         {"deadLine", "Дедлайн"}, {"serviceWorkType", "Тип работ"},
                                         {"employee", "Исполнитель"}, {"execDt", "Исполнено"}}},
                             {"Торговый автомат", {{"manufacturer", "Производитель"}, {"vmModel", "Модель"},
                                                   {"serialNumber", "Серийный номер"}}},
                             {"Выезд", {{"isDeparture", "Выезд"}, {"point", "Торговая точка"}}}},
                            tbRequests);
    // Makes the page the parent of both the grid and its tool bar, so deleting pageControl in the
    // destructor takes them away together.
    const auto tab = [this](GridView* grid) {
        auto* page = new QWidget(pageControl);
        auto* l = new QVBoxLayout(page);
        l->setContentsMargins(0, 0, 0, 0);
        l->addWidget(gridTools(grid));
        l->addWidget(grid, 1);
        grid->setParent(page);
        return page;
    };
    pageControl->addTab(tab(gridOrders), QStringLiteral("Наряды"));
    pageControl->addTab(tab(gridRequests), QStringLiteral("Сервисные заявки"));
    edDriverNote = new QPlainTextEdit(pageControl);
    edDriverNote->setObjectName(QStringLiteral("edDriverNote"));
    pageControl->addTab(edDriverNote, QStringLiteral("Примечание водителя"));

    btOK = new QPushButton(QStringLiteral("OK"), this);
    btOK->setObjectName(QStringLiteral("btOK"));
    btOK->setDefault(true);
    btCancel = new QPushButton(QStringLiteral("Отмена"), this);
    btCancel->setObjectName(QStringLiteral("btCancel"));
    auto* buttons = new QHBoxLayout;
    buttons->addStretch(1);
    buttons->addWidget(btOK);
    buttons->addWidget(btCancel);

    auto* root = new QVBoxLayout(this);
    root->addLayout(columns, 0);
    root->addWidget(pageControl, 1);
    root->addLayout(buttons);

    // ---- The editors over the private record.
    bind(edTripNo, "trip_no");
    bind(edTableCaption, "table_caption");
    bind(edName, "name");
    bind(edBusinessHours, "business_hours");
    bind(edPhone, "phone");
    bind(edPerson, "person");
    bind(edAddress, "address");
    bind(edNote, "note");
    bind(edPlannedCount, "planned_vmService_count");
    bind(edRealCount, "real_vmService_count");
    bind(edPlannedArrival, "planned_arrival_dt");
    bind(edPlannedDelay, "planned_delay");
    bind(edPlannedDeparture, "planned_departure_dt");
    bind(edRealArrival, "real_arrival_dt");
    bind(edRealDelay, "real_delay");
    bind(edRealDeparture, "real_departure_dt");
    bind(edDriverNote, "driver_note");
    // Fires for writes from the editors and the choosers alike, which is how a chosen id fetches
    // its details without chooseDestination calling readDestination itself.
    table.OnFieldChange = [this](TField& field) { recordFieldChange(field); };

    connect(btChooseType, &QToolButton::clicked, this, [this] { Guarded([this] { chooseType(); }); });
    connect(btChooseName, &QToolButton::clicked, this, [this] { Guarded([this] { chooseDestination(); }); });
    connect(btOpenCard, &QToolButton::clicked, this, [this] { Guarded([this] { openDestinationCard(); }); });
    connect(pageControl, &QTabWidget::currentChanged, this, [this] { updateNoteCaption(); });
    // finish() is reached only if saveTrip() did not throw, so after a failed save the dialog
    // stays open with the user's input.
    connect(btOK, &QPushButton::clicked, this, [this] {
        Guarded([this] {
            saveTrip();
            finish(QDialog::Accepted);
        });
    });
    // The slot is virtual, so the click reaches this class's reject() and asks about unsaved
    // changes just as Esc does.
    connect(btCancel, &QPushButton::clicked, this, &QDialog::reject);

    TranslateComponent(this);
    if (TfmManager* manager = tripManager()) {
        manager->loadPosition(QString(), this, true);
        for (auto& [key, layout, grid] : {std::tuple{"gridOrders", m_ordersLayout.get(), gridOrders},
                                          std::tuple{"gridRequests", m_requestsLayout.get(), gridRequests}}) {
            try {
                manager->settings().loadGridLayout(QString(), QLatin1String(kFormClass), QLatin1String(key), layout);
            } catch (...) {
                // A damaged stored layout leaves the built one.
            }
            grid->applyLayout();
        }
    }
}

// The handler is taken off first so that no late field change calls into a dialog being torn down.
// The tabs are deleted by hand because the base QWidget destructor would delete them only after
// this class's members, among them the two layout models, were gone.
TfmWaybillTrip::~TfmWaybillTrip()
{
    table.OnFieldChange = nullptr;
    // The views go before the layouts and the rows they show.
    delete pageControl;
    pageControl = nullptr;
}

QGroupBox* TfmWaybillTrip::group(const char* caption)
{
    auto* g = new QGroupBox(QString::fromUtf8(caption), this);
    return g;
}

QToolBar* TfmWaybillTrip::gridTools(GridView* grid)
{
    auto* bar = new QToolBar(this);
    bar->setIconSize(QSize(16, 16));
    const auto tool = [bar](const char* name, const char* text, std::function<void()> act) {
        QAction* a = bar->addAction(Translate(QString::fromUtf8(text)));
        a->setObjectName(QLatin1String(name));
        a->setToolTip(a->text());
        QObject::connect(a, &QAction::triggered, bar, [act] { Guarded(act); });
        return a;
    };
    tool("mnColWidth", "Подобрать ширину колонки", [grid] { BestFitColumn(*grid); });
    tool("mnColsWidth", "Подобрать ширину колонок", [grid] { BestFitColumns(*grid); });
    tool("mnCustomize", "Отображаемые колонки...", [grid] { TColumnChooser::toggle(grid); });
    tool("mnShowAllColumns", "Отобразить все колонки", [grid] { ShowAllGridColumns(*grid); });
    DecorateCommandBar(bar);
    return bar;
}

// Builds the layout from the bands, then opens the rows and attaches both to the view. The
// caller's unique_ptr owns the layout and the grid has a plain pointer to it, so the layout must
// live longer than the grid.
GridView* TfmWaybillTrip::makeGrid(
    const char* name, std::unique_ptr<GridLayoutModel>& layout,
    const std::vector<std::pair<const char*, std::vector<std::pair<const char*, const char*>>>>& bands, TJTable& rows)
{
    auto* grid = new GridView(this);
    grid->setObjectName(QLatin1String(name));
    layout = std::make_unique<GridLayoutModel>();
    layout->name = QLatin1String(name);
    layout->showBands = true;
    for (const auto& [band, columns] : bands) {
        const int b = layout->addBand(Translate(QString::fromUtf8(band)));
        for (const auto& [field, caption] : columns) {
            // A source table may lack a listed field; its column is then left out, though the band
            // has been added already.
            if (!rows.findField(QLatin1String(field)))
                continue;
            const int c = layout->addColumn(QLatin1String(name) + QLatin1String(field), b, 90);
            GridLayoutModel::Column& col = layout->column(c);
            col.fieldName = QLatin1String(field);
            col.caption = Translate(QString::fromUtf8(caption));
            // Lower-cased because the names carry mixed case, as in base_isActual. The three flags
            // become check columns with 1 for on and 0 for off.
            const QString f = col.fieldName.toLower();
            if (f == QLatin1String("base_isactual") || f == QLatin1String("isactual") || f == QLatin1String("isdeparture")) {
                col.editor.kind = TEditorKind::Check;
                col.editor.valueChecked = QStringLiteral("1");
                col.editor.valueUnchecked = QStringLiteral("0");
            }
            if (TField* tf = rows.findField(col.fieldName))
                tf->setDisplayLabel(col.caption);
        }
    }
    rows.open();
    grid->setDataSet(&rows);
    grid->setLayoutModel(layout.get());
    // The model is asked for after setDataSet, so the check columns are marked in a second pass.
    // It is read-only because the rows are copies: an edit there would not reach the waybill.
    if (DataSetModel* model = grid->dataSetModel()) {
        model->setReadOnly(true);
        for (int c = 0; c < layout->columnCount(); ++c)
            if (layout->column(c).editor.kind == TEditorKind::Check)
                model->setCheckBoxField(layout->column(c).fieldName);
    }
    return grid;
}

// Gives a working table the source's fields, without rows. A null source leaves it with the action
// field at most. A name already present is passed over, so a source with its own action field does
// not add a second one.
void TfmWaybillTrip::copyStructure(TJTable& to, const TJTable* from, bool withAction)
{
    if (withAction)
        to.addField(QStringLiteral("action"), TFieldType::String, 30);
    if (!from)
        return;
    for (int i = 0; i < from->fieldCount(); ++i) {
        const TField* f = from->field(i);
        if (to.findField(f->fieldName()))
            continue;
        TField* copy = to.addField(f->fieldName(), f->dataType(), f->size());
        copy->setPrecision(f->precision());
        copy->setDisplayFormat(f->displayFormat());
    }
}

// Without a client or with an unknown name the result is 0, the value updateCounts rules out
// before it compares.
int TfmWaybillTrip::tableIdOf(const QString& name) const
{
    if (!m_client)
        return 0;
    TTableStructure* s = DatabaseStructureOf(*m_client).findTable(name);
    return s ? s->table_id : 0;
}

// ---- the editors ----------------------------------------------------------------

void TfmWaybillTrip::bind(QWidget* editor, const char* field)
{
    // The list kept here serves showRecord, the signal serves editorChanged, so data passes both
    // ways through one binding. Line edits, spin boxes and memos are known; another kind of widget
    // would be listed but not connected.
    const QString name = QLatin1String(field);
    m_bindings.push_back({editor, name});
    if (auto* e = qobject_cast<QLineEdit*>(editor)) {
        connect(e, &QLineEdit::textChanged, this, [this, e, name] { editorChanged(e, name); });
    } else if (auto* s = qobject_cast<QSpinBox*>(editor)) {
        connect(s, &QSpinBox::valueChanged, this, [this, s, name] { editorChanged(s, name); });
    } else if (auto* m = qobject_cast<QPlainTextEdit*>(editor)) {
        connect(m, &QPlainTextEdit::textChanged, this, [this, m, name] { editorChanged(m, name); });
    }
}

// Fills the editors from the private record, leaving out `except`: the user is typing there, and
// rewriting it would disturb unfinished text such as half a date.
void TfmWaybillTrip::showRecord(QWidget* except)
{
    if (!table.active())
        return;
    // Setting a widget's value raises its change signal; m_showing makes editorChanged ignore it.
    // The former value is put back rather than false, so a nested call does not switch the guard
    // off for the outer one.
    const bool was = m_showing;
    m_showing = true;
    for (const TBinding& b : m_bindings) {
        if (b.editor == except)
            continue;
        const TField* f = table.findField(b.field);
        if (!f)
            continue;
        if (auto* e = qobject_cast<QLineEdit*>(b.editor)) {
            QString text;
            if (!f->isNull())
                text = f->dataType() == TFieldType::DateTime || f->dataType() == TFieldType::Date
                           ? f->asDateTime().toString(dateTimeFormat())
                           : f->asString();
            // Setting equal text again would still move the cursor and drop the selection.
            if (e->text() != text)
                e->setText(text);
        } else if (auto* s = qobject_cast<QSpinBox*>(b.editor)) {
            // Null goes to the minimum, which a nullable editor shows as a blank: -1 for a delay,
            // while a stored 0 shows as 0.
            s->setValue(f->isNull() ? s->minimum() : f->asInteger());
        } else if (auto* m = qobject_cast<QPlainTextEdit*>(b.editor)) {
            const QString text = f->isNull() ? QString() : f->asString();
            if (m->toPlainText() != text)
                m->setPlainText(text);
        }
    }
    m_showing = was;
}

// Carries one user change into the record. Times and delays go to timeChanged, because a change to
// one of them may alter its neighbours; other fields are written directly, with an emptied text
// stored as null.
void TfmWaybillTrip::editorChanged(QWidget* editor, const QString& field)
{
    if (m_showing || !table.active())
        return;
    Guarded([&] {
        const QByteArray f = field.toLatin1();
        if (f.endsWith("_arrival_dt") || f.endsWith("_departure_dt") || f.endsWith("_delay")) {
            // For real_delay this gives the prefix real_ and 1; for planned_departure_dt, planned_
            // and 2.
            const char* prefix = f.startsWith("planned_") ? "planned_" : "real_";
            const int which = f.endsWith("_arrival_dt") ? 0 : f.endsWith("_delay") ? 1 : 2;
            timeChanged(prefix, which, editor);
            return;
        }
        tripEditing(table);
        TField* target = table.findField(field);
        if (!target)
            return;
        if (auto* e = qobject_cast<QLineEdit*>(editor)) {
            if (e->text().isEmpty())
                target->clear();
            else
                target->setValue(TJValue(e->text()));
        } else if (auto* s = qobject_cast<QSpinBox*>(editor)) {
            // edTripNo has no special text, so its minimum of 1 is written like other values. In
            // the count editors the minimum is -1 and means null, so 0 is stored as 0 and -1
            // clears the field.
            if (s->specialValueText().isEmpty() || s->value() != s->minimum())
                target->setValue(TJValue(s->value()));
            else
                target->clear();
        } else if (auto* m = qobject_cast<QPlainTextEdit*>(editor)) {
            if (m->toPlainText().isEmpty())
                target->clear();
            else
                target->setValue(TJValue(m->toPlainText()));
        }
        if (f == "driver_note")
            updateNoteCaption();
        showRecord(editor);
    });
}

// Applies a change of arrival (which is 0), delay (1) or departure (2) to the planned or the real
// set. The three current values go to a rule function with the new one, and its whole result is
// written back, so a rule may move the other two.
void TfmWaybillTrip::timeChanged(const char* prefix, int which, QWidget* editor)
{
    const QByteArray p(prefix);
    const QByteArray arrival = p + "arrival_dt", delay = p + "delay", departure = p + "departure_dt";
    TTripTimes t{tripOptTime(table, arrival.constData()), tripOptInt(table, delay.constData()),
                 tripOptTime(table, departure.constData())};
    if (which == 1) {
        auto* s = qobject_cast<QSpinBox*>(editor);
        if (!s)
            return;
        tripEditing(table);
        if (s->value() == s->minimum()) {
            // An emptied delay moves nothing.
            SetFieldValue(table, delay.constData(), TJValue());
            return;
        }
        t = tripDelayChanged(t, s->value());
    } else {
        auto* e = qobject_cast<QLineEdit*>(editor);
        if (!e)
            return;
        // This runs on each change of the text, so unreadable input is an ordinary state while a
        // date is being typed and raises no error.
        const std::optional<QDateTime> value = readTripTime(e->text());
        if (!value) {
            // An emptied editor empties its field; other text that is no
            // date leaves all three as they are.
            if (e->text().trimmed().isEmpty() && !FieldIsNull(table, which == 0 ? arrival.constData() : departure.constData())) {
                tripEditing(table);
                SetFieldValue(table, which == 0 ? arrival.constData() : departure.constData(), TJValue());
            }
            return;
        }
        t = which == 0 ? tripArrivalChanged(t, *value) : tripDepartureChanged(t, *value);
    }
    tripEditing(table);
    SetFieldValue(table, arrival.constData(), t.arrival ? TJValue::fromDateTime(*t.arrival) : TJValue());
    SetFieldValue(table, delay.constData(), t.delay ? TJValue(*t.delay) : TJValue());
    SetFieldValue(table, departure.constData(), t.departure ? TJValue::fromDateTime(*t.departure) : TJValue());
    // The editor in use keeps its text as typed; the others show what the rule worked out.
    showRecord(editor);
}

// ---- the record's rules ---------------------------------------------------------

void TfmWaybillTrip::recordFieldChange(TField& field)
{
    // loadTrip copies a record in with the controls disabled. Reacting then would clear ids and
    // fetch details, perhaps with a question, just because a stored trip was opened.
    if (table.controlsDisabled())
        return;
    const QString f = field.fieldName().toLower();
    if (f != QLatin1String("table_id") && f != QLatin1String("warehouse_id") && f != QLatin1String("client_id")
        && f != QLatin1String("point_id"))
        return;
    const qint64 value = field.isNull() ? 0 : field.value().toInt64();
    if (f == QLatin1String("table_id")) {
        const int warehouse = tableIdOf(QStringLiteral("tbWarehouse"));
        const int client = tableIdOf(QStringLiteral("tbClient"));
        const int point = tableIdOf(QStringLiteral("tbPoint"));
        // The ids of the other kinds are cleared so that they do not outlive the type: choosing
        // tbClient empties warehouse_id and point_id. A clear that comes back to this handler ends
        // at the test for 0 further down.
        if (value != warehouse)
            SetFieldValue(table, "warehouse_id", TJValue());
        if (value != client)
            SetFieldValue(table, "client_id", TJValue());
        if (value != point)
            SetFieldValue(table, "point_id", TJValue());
        // The name goes only when the type differs from the previous value, a step from or to null
        // included. Choosing the same type again keeps the name.
        const TJValue before = table.getPrevValue(&field);
        if (before.isNull() != field.isNull() || (!field.isNull() && before.toInt64() != value))
            SetFieldValue(table, "name", TJValue());
        showRecord();
        return;
    }
    if (value == 0)
        return;
    if (f == QLatin1String("warehouse_id"))
        readDestination("tbWarehouse", value);
    else if (f == QLatin1String("client_id"))
        readDestination("tbClient", value);
    else if (f == QLatin1String("point_id"))
        readDestination("tbPoint", value);
}

// Offers the contact details of the chosen warehouse, client or point for the trip. Without a
// client, a matching row or details to take over, the record is left alone.
void TfmWaybillTrip::readDestination(const char* kind, qint64 id)
{
    if (!m_client)
        return;
    const QLatin1String k(kind);
    QString sql;
    // The columns differ between the tables, so aliases give them the trip's own field names:
    // timetable becomes business_hours for a point, physicalAddress becomes address for a client.
    // Warehouses and clients give an empty person.
    if (k == QLatin1String("tbWarehouse"))
        sql = QStringLiteral("select phones as phone, address, business_hours, '' as person from tbWarehouse where id = ");
    else if (k == QLatin1String("tbClient"))
        sql = QStringLiteral("select phones as phone, physicalAddress as address, business_hours, '' as person from "
                             "tbClient where id = ");
    else
        sql = QStringLiteral("select phones as phone, address, timetable as business_hours, contactPerson as person from "
                             "tbPoint where id = ");
    TJTable q;
    q.setTrackChanges(false);
    q.JClient = m_client;
    q.SQL = {sql + QString::number(id)};
    q.selectFromDB(30);
    if (q.isEmpty())
        return;
    q.first();
    static const char* const kDetails[] = {"phone", "address", "business_hours", "person"};
    const auto text = [](const TDataSet& t, const char* name) {
        return FieldIsNull(t, name) ? QString() : FieldValue(t, name).toString();
    };
    // Null counts as an empty string in these tests. With phone 123 in the trip and phone 123 plus
    // an address read, the sides differ and the user is asked; when the trip has no details yet,
    // they go in without a question.
    bool readEmpty = true, tripEmpty = true, same = true;
    for (const char* name : kDetails) {
        const QString read = text(q, name), own = text(table, name);
        readEmpty = readEmpty && read.isEmpty();
        tripEmpty = tripEmpty && own.isEmpty();
        same = same && read == own;
    }
    if (readEmpty)
        return;
    if (!tripEmpty && !same && !AskYesNo(QStringLiteral("Установить реквизиты пункта назначения из справочника?")))
        return;
    // All four fields are replaced, empty ones included, so details of the former destination do
    // not mix with the new ones. Refusing above keeps the old details beside the new destination
    // id.
    tripEditing(table);
    for (const char* name : kDetails)
        SetFieldValue(table, name, FieldValue(q, name));
    showRecord();
}

void TfmWaybillTrip::updateCounts()
{
    // For types other than a point the counts are disabled but keep their values. The test for 0
    // matters because tableIdOf also gives 0 for an unknown table, and an empty type would then
    // pass for a point.
    const bool point = FieldId(table, "table_id") != 0 && FieldId(table, "table_id") == tableIdOf(QStringLiteral("tbPoint"));
    edPlannedCount->setEnabled(point);
    edRealCount->setEnabled(point);
}

void TfmWaybillTrip::updateNoteCaption()
{
    const int i = pageControl->indexOf(edDriverNote);
    if (i < 0)
        return;
    QString caption = Translate(QStringLiteral("Примечание водителя"));
    // A note of spaces alone does not count as given. The private table is opened by loadTrip,
    // hence the test for active first.
    if (table.active() && !FieldIsNull(table, "driver_note") && !FieldValue(table, "driver_note").toString().trimmed().isEmpty())
        caption += Translate(QStringLiteral(" (указано)"));
    pageControl->setTabText(i, caption);
}

// ---- loading and saving ---------------------------------------------------------

void TfmWaybillTrip::setNewTrip()
{
    // Belongs before the first show, since after a successful load showEvent does not load again.
    // The id stays 0 until saveTrip has posted the new row.
    m_newTrip = true;
    m_tripId = 0;
}

void TfmWaybillTrip::setTripId(qint64 id)
{
    // The id must be that of a row in the waybill's trips, or loadTrip throws.
    m_newTrip = false;
    m_tripId = id;
}

// Fills the private table with a single record: a new one with the next number, or a copy of the
// trip set by setTripId. The ids are not copied, so m_tripId alone tells saveTrip which row to
// write.
void TfmWaybillTrip::loadTrip()
{
    if (!m_t.trips)
        return;
    TJTable& trips = *m_t.trips;
    if (trips.isEditing())
        trips.post();
    // Disabling matters beyond the screen: recordFieldChange tests controlsDisabled() and stays
    // quiet while the fields are filled.
    table.disableControls();
    trips.disableControls();
    const bool any = !trips.isEmpty();
    const TBookmark at = any ? trips.getBookmark() : TBookmark();
    // Called on both ways out, since locate below moves the cursor of the waybill's table and a
    // disable without its enable would leave the controls switched off.
    const auto restore = [&] {
        if (any && trips.bookmarkValid(at))
            trips.gotoBookmark(at);
        trips.enableControls();
        table.enableControls();
    };
    try {
        if (!table.active())
            table.open();
        if (table.isEditing())
            table.cancel();
        table.emptyTable();
        if (m_newTrip) {
            // One above the highest number in use, whatever the gaps: trips 1, 2 and 4 give 5, and
            // an empty table gives 1. Nulls are passed over.
            int max = 0;
            for (int row = 0; row < trips.recordCount(); ++row) {
                const TField* f = trips.findField(QStringLiteral("trip_no"));
                if (f && !f->isNullAt(trips.recordAt(row)))
                    max = std::max(max, int(f->valueAt(trips.recordAt(row)).toInt64()));
            }
            table.append();
            SetFieldValue(table, "trip_no", TJValue(max + 1));
        } else {
            if (!trips.locate(QStringLiteral("id"), TJValue(m_tripId)))
                throw Error(QStringLiteral("Record ") + QString::number(m_tripId) + QStringLiteral(" not found."));
            const TBookmark rec = trips.getBookmark();
            table.append();
            tripCopyRecord(table, trips, rec, true);
            // The post ends the append, so a stored trip that was opened and not touched closes
            // without a question.
            table.post();
        }
        // The number before the user's changes; saveTrip measures the move from it.
        m_oldNo = int(FieldId(table, "trip_no"));
    } catch (...) {
        restore();
        throw;
    }
    restore();
    // Set after the load has succeeded, so a failed one is tried again at the next show.
    m_loaded = true;
    showRecord();
    updateNoteCaption();
}

// Works in three steps: settle the number, shift the other trips and the references, then append
// or update the trip's row. Errors are thrown to the caller, which keeps the dialog open.
void TfmWaybillTrip::saveTrip()
{
    if (!m_t.trips)
        return;
    TJTable& trips = *m_t.trips;
    if (trips.isEditing())
        trips.post();
    tripEditing(table);
    const int n = trips.recordCount();
    // The limit depends on the number of rows and on whether the trip is new, so the number typed
    // may be altered. The result is stored in the private record before it is used further.
    const int newNo = clampTripNo(int(FieldId(table, "trip_no")), n, m_newTrip);
    SetFieldValue(table, "trip_no", TJValue(newNo));
    table.post();
    const int oldNo = m_oldNo;
    if (newNo != oldNo) {
        TWaybillTripWalk walk(m_t);
        // This runs before a new row is appended, so the new trip is not renumbered along with the
        // others. Rows whose number stays the same are not put into editing.
        walk.each(m_t.trips, [&](TDataSet& row) {
            const int t = int(FieldId(row, "trip_no"));
            const int after = tripNoAfterMove(t, oldNo, newNo);
            if (after != t) {
                tripEditing(row);
                SetFieldValue(row, "trip_no", TJValue(after));
            }
        });
        // Orders and requests point to a trip by number, not by id, so without this they would end
        // up at another stop. An order has two such references, where it is loaded and where it is
        // unloaded, and both are checked.
        const auto follow = [&](TDataSet& row, const char* name) {
            const std::optional<int> v = tripOptInt(row, name);
            const std::optional<int> after = tripRefAfterMove(v, oldNo, newNo);
            if (after != v)
                TWaybillTrips::renumberRef(row, QLatin1String(name), after);
        };
        walk.each(m_t.orders, [&](TDataSet& row) {
            follow(row, "from_trip_no");
            follow(row, "to_trip_no");
        });
        walk.each(m_t.requests, [&](TDataSet& row) { follow(row, "trip_no"); });
    }
    if (m_newTrip) {
        trips.append();
    } else {
        // Sought by id, since the numbers have just moved and the walk may have left the cursor
        // elsewhere.
        if (!trips.locate(QStringLiteral("id"), TJValue(m_tripId)))
            throw Error(QStringLiteral("Record ") + QString::number(m_tripId) + QStringLiteral(" not found."));
        trips.edit();
    }
    // The row keeps its own id and docWaybill_id; the other fields the two tables share come from
    // the private record, the settled number included.
    tripCopyRecord(trips, table, table.getBookmark(), true);
    trips.post();
    // The id of a new trip is read from its row after the post. For a stored trip the cursor is
    // brought back to the saved row.
    if (m_newTrip)
        m_tripId = FieldId(trips, "id");
    else
        trips.locate(QStringLiteral("id"), TJValue(m_tripId));
    // A further save starts from the new number, so the same move is not applied twice.
    m_oldNo = newNo;
}

// Needs the private record loaded, since the trip number comes from it. The waybill's orders are
// read through recordAt, so their cursor stays where it is.
void TfmWaybillTrip::fillOrders()
{
    const int no = int(FieldId(table, "trip_no"));
    tbOrders.disableControls();
    tbOrders.emptyTable();
    if (m_t.orders) {
        const TJTable& orders = *m_t.orders;
        const TField* from = orders.findField(QStringLiteral("from_trip_no"));
        const TField* to = orders.findField(QStringLiteral("to_trip_no"));
        for (int row = 0; row < orders.recordCount(); ++row) {
            const TBookmark rec = orders.recordAt(row);
            // Null is tested by itself so that it is not read as number 0. For trip 3, an order
            // from 3 to 5 is a loading, one from 1 to 3 an unloading, and one from 3 to 3 both.
            const bool loads = from && !from->isNullAt(rec) && from->valueAt(rec).toInt64() == no;
            const bool unloads = to && !to->isNullAt(rec) && to->valueAt(rec).toInt64() == no;
            if (!loads && !unloads)
                continue;
            tbOrders.append();
            tripCopyRecord(tbOrders, orders, rec, false);
            // Written after the copy, so a field called action in the source cannot overwrite the
            // label.
            SetFieldValue(tbOrders, "action",
                          TJValue(Translate(loads && unloads ? QStringLiteral("Загрузка и разгрузка")
                                            : loads          ? QStringLiteral("Загрузка")
                                                             : QStringLiteral("Разгрузка"))));
            tbOrders.post();
        }
    }
    tbOrders.first();
    tbOrders.enableControls();
    FitColumnsToSample(*gridOrders);
    // 0 is the place the constructor gave the orders tab. The caption carries the number of rows,
    // so it is set after the filling.
    pageControl->setTabText(0, Translate(QStringLiteral("Наряды"))
                                   + TranslateFmt(QStringLiteral(" (% поз.)"), {tbOrders.recordCount()}));
}

// Works like fillOrders, but a request has a single reference, so no label has to be worked out.
// If the requests have no trip_no field, the list stays empty.
void TfmWaybillTrip::fillServiceRequests()
{
    const int no = int(FieldId(table, "trip_no"));
    tbRequests.disableControls();
    tbRequests.emptyTable();
    if (m_t.requests) {
        const TJTable& requests = *m_t.requests;
        const TField* trip = requests.findField(QStringLiteral("trip_no"));
        for (int row = 0; row < requests.recordCount(); ++row) {
            const TBookmark rec = requests.recordAt(row);
            if (!trip || trip->isNullAt(rec) || trip->valueAt(rec).toInt64() != no)
                continue;
            tbRequests.append();
            tripCopyRecord(tbRequests, requests, rec, false);
            tbRequests.post();
        }
    }
    tbRequests.first();
    tbRequests.enableControls();
    FitColumnsToSample(*gridRequests);
    pageControl->setTabText(1, Translate(QStringLiteral("Сервисные заявки"))
                                   + TranslateFmt(QStringLiteral(" (% поз.)"), {tbRequests.recordCount()}));
}

// ---- the choosers ---------------------------------------------------------------

void TfmWaybillTrip::chooseType()
{
    const int warehouse = tableIdOf(QStringLiteral("tbWarehouse"));
    const int client = tableIdOf(QStringLiteral("tbClient"));
    const int point = tableIdOf(QStringLiteral("tbPoint"));
    int id = int(FieldId(table, "table_id"));
    QString name = FieldIsNull(table, "table_caption") ? QString() : FieldValue(table, "table_caption").toString();
    // The filter leaves the same three kinds that recordFieldChange and chooseDestination know. id
    // and name go in as the present choice and are read back as the new one; on false the record
    // stays as it was.
    if (!ChooseModalValue(TfmManager::findFmInterface(QStringLiteral("fiTable")), this, QStringLiteral("tbTable"),
                          QStringLiteral("caption"),
                          QStringLiteral("Main.id in(") + QString::number(warehouse) + u',' + QString::number(client)
                              + u',' + QString::number(point) + u')',
                          QStringLiteral("Выбор типа пункта назначения"), id, name))
        return;
    tripEditing(table);
    // This write sets off recordFieldChange, which clears the ids of the other kinds, and the name
    // if the type changed. The caption is not touched there, so it is set here.
    SetFieldValue(table, "table_id", id > 0 ? TJValue(id) : TJValue());
    SetFieldValue(table, "table_caption", TJValue(name));
    showRecord();
    updateCounts();
}

void TfmWaybillTrip::chooseDestination()
{
    // The type comes first because it decides which directory opens and which id field is written.
    if (FieldIsNull(table, "table_id"))
        throw Error(Translate(QStringLiteral("Выберите тип пункта назначения.")));
    const qint64 type = FieldId(table, "table_id");
    const char* fi = nullptr;
    const char* tableName = nullptr;
    const char* idField = nullptr;
    const char* caption = nullptr;
    if (type == tableIdOf(QStringLiteral("tbWarehouse"))) {
        fi = "fiWarehouse", tableName = "tbWarehouse", idField = "warehouse_id", caption = "Выбор склада";
    } else if (type == tableIdOf(QStringLiteral("tbPoint"))) {
        fi = "fiPoint", tableName = "tbPoint", idField = "point_id", caption = "Выбор торговой точки";
    } else if (type == tableIdOf(QStringLiteral("tbClient"))) {
        fi = "fiClient", tableName = "tbClient", idField = "client_id", caption = "Выбор контрагента";
    } else {
        return;
    }
    int id = int(FieldId(table, idField));
    QString name = FieldIsNull(table, "name") ? QString() : FieldValue(table, "name").toString();
    if (!ChooseModalValue(TfmManager::findFmInterface(QLatin1String(fi)), this, QLatin1String(tableName),
                          QStringLiteral("name"), QString(), QString::fromUtf8(caption), id, name))
        return;
    tripEditing(table);
    // Setting the id triggers recordFieldChange and through it readDestination, so the question
    // about contact details may come up here, before the name is stored.
    SetFieldValue(table, idField, id > 0 ? TJValue(id) : TJValue());
    SetFieldValue(table, "name", TJValue(name));
    showRecord();
}

void TfmWaybillTrip::openDestinationCard()
{
    const char* card = nullptr;
    qint64 id = 0;
    // The first id filled wins, in the order warehouse, client, point. As a change of type clears
    // the ids of the other kinds, the order seldom matters.
    if ((id = FieldId(table, "warehouse_id")) >= 1)
        card = "fiWarehouseCard";
    else if ((id = FieldId(table, "client_id")) >= 1)
        card = "fiClientCard";
    else if ((id = FieldId(table, "point_id")) > 0)
        card = "fiPointCard";
    if (!card)
        return;
    if (TFmInterface* fi = TfmManager::findFmInterface(QLatin1String(card)))
        fi->open({}, QString::number(id), true);
}

// ---- showing and closing --------------------------------------------------------

void TfmWaybillTrip::showEvent(QShowEvent* event)
{
    // A window hidden and shown again gets this event anew, and a second load would throw away the
    // user's input; m_loaded prevents that.
    QDialog::showEvent(event);
    if (m_loaded)
        return;
    Guarded([this] {
        // Must come first: the two fills take the trip number from the private record. If it
        // throws, the steps after it are skipped.
        loadTrip();
        fillOrders();
        fillServiceRequests();
        pageControl->setCurrentIndex(0);
        updateCounts();
    });
}

// An open edit means unsaved changes. Yes saves and closes as accepted, but a failed save leaves
// the dialog open; No drops the edit; Cancel returns to the dialog.
void TfmWaybillTrip::reject()
{
    if (table.active() && table.isEditing()) {
        const int answer = AskYesNoCancel(QStringLiteral("Сохранить изменения?"));
        if (answer == idCancel)
            return;
        if (answer == idYes) {
            if (!Guarded([this] { saveTrip(); }))
                return;
            finish(QDialog::Accepted);
            return;
        }
        table.cancel();
    }
    finish(QDialog::Rejected);
}

// OK, Cancel and Esc end here. The flag keeps a repeated call from storing the position and the
// layouts again, while the dialog is still closed with the given result.
void TfmWaybillTrip::finish(int result)
{
    if (!m_finished) {
        m_finished = true;
        if (TfmManager* manager = tripManager()) {
            manager->savePosition(QString(), this);
            manager->settings().saveGridLayout(QString(), QLatin1String(kFormClass), QStringLiteral("gridOrders"),
                                               m_ordersLayout.get());
            manager->settings().saveGridLayout(QString(), QLatin1String(kFormClass), QStringLiteral("gridRequests"),
                                               m_requestsLayout.get());
        }
    }
    QDialog::done(result);
}

} // namespace zx
