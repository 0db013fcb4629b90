/*
 * Edits one settings profile by copying a record into controls on several pages and back. Static
 * tables pair columns with controls, ranges and messages, and they drive building, loading,
 * enabling and saving. refreshCard() reads the record, loadControls() spreads it over the controls
 * and unpacks the audit timetable from one XML column, then the Saeco programs and the machines
 * are read. The name and the default mark go into the table as they are edited; the other controls
 * just mark the card as changed until apply() checks and stores them. m_card holds the general
 * card behaviour and calls back through the hooks set in the constructor.
 */
#include "fleet/settings/fmVMSettingsCard.h"

#include "core/connection/JClient.h"
#include "core/data/Field.h"
#include "core/gui/ErrorHandler.h"
#include "core/gui/FormTranslator.h"
#include "core/text/Error.h"
#include "core/text/Prompt.h"
#include "core/text/Translate.h"
#include "fleet/settings/fmAuditTime.h"
#include "fleet/settings/fmMmWallpaper.h"
#include "framework/base/Availability.h"
#include "framework/base/CardContext.h"
#include "framework/base/FmInterface.h"
#include "framework/base/fmManager.h"
#include "framework/controls/ColumnBuilder.h"
#include "framework/forms/fmTableHelpers.h"
#include "framework/grid/ColumnChooser.h"
#include "framework/grid/DataSetModel.h"
#include "framework/grid/GridCommands.h"
#include "framework/grid/GridLayoutModel.h"
#include "framework/grid/GridView.h"

#include <QAction>
#include <QCheckBox>
#include <QCloseEvent>
#include <QComboBox>
#include <QFormLayout>
#include <QFrame>
#include <QGridLayout>
#include <QGroupBox>
#include <QHash>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRegularExpression>
#include <QScrollArea>
#include <QSpinBox>
#include <QTabWidget>
#include <QTableWidget>
#include <QToolBar>
#include <QVBoxLayout>

#include <algorithm>
#include <cmath>
#include <cstdlib>

namespace zx {

namespace {

// A number of the profile: the column, its control and the control's range.
struct VMSettingsNumber {
    const char* field;
    const char* control;
    int min;
    int max;
};

// buildPages() takes the ranges from here, loadControls() clamps to them and apply() writes the
// values back. A new row also needs its column in buildSelection() and its control placed in
// buildPages(), because the loops over this table use the found field and control without a null
// test.
const VMSettingsNumber kVMSettingsNumbers[] = {
    {"snack_percent", "edSnackPercent", 10, 100},
    {"snack_cell_count", "edSnackCell", 1, 56},
    {"snack_cell_rest", "edSnackRest", 0, 10},
    {"no_sales_delay", "edNswDelay", 10, 10000},
    {"no_banknote_delay", "edNbwDelay", 10, 10000},
    {"no_coin_delay", "edNcwDelay", 10, 10000},
    {"no_card_delay", "edNcardwDelay", 10, 10000},
    {"no_card2_delay", "edNcard2wDelay", 10, 10000},
    {"min_change", "edMinChange", 0, 1000000},
    {"bc_temp_log_period", "edBc_temp_log_period", 5, 86400},
    {"bc_snack_a_temp_min", "edBc_snack_a_temp_min", -100, 100},
    {"bc_snack_a_temp_max", "edBc_snack_a_temp_max", -100, 100},
    {"bc_snack_a_temp_hysteresis", "edBc_snack_a_temp_hysteresis", 1, 20},
    {"bc_snack_b_temp_min", "edBc_snack_b_temp_min", -100, 100},
    {"bc_snack_b_temp_max", "edBc_snack_b_temp_max", -100, 100},
    {"bc_snack_b_temp_hysteresis", "edBc_snack_b_temp_hysteresis", 1, 20},
    {"bc_bev_temp_min", "edBc_bev_temp_min", -100, 100},
    {"bc_bev_temp_max", "edBc_bev_temp_max", -100, 100},
    {"bc_bev_temp_hysteresis", "edBc_bev_temp_hysteresis", 1, 20},
    {"mm_max_drinks_per_page", "edMM_max_drinks_per_page", 2, 20},
    {"mm_qr_code_delay", "edMM_qr_code_delay", 3, 300},
    {"mm_recycle_warning_delay", "edMM_recycle_warning_delay", 30, 300},
    {"mm_recycle_reset_delay", "edMM_recycle_reset_delay", 30, 120},
    {"mm_bar_code_delay", "edMM_bar_code_delay", 0, 3000},
    {"mm_wallpaper_delay", "edMM_wallpaper_delay", 3, 300},
    {"mm_wallpaper_period", "edMM_wallpaper_period", 3, 300},
};

// A check box stored as a number: 1 is ticked, while NULL or another value is not. Saving writes 1
// or 0.
struct VMSettingsCheck {
    const char* field;
    const char* control;
    const char* caption;
};

// As with the numbers, a row works only if buildSelection() lists its column and buildPages()
// places its control.
const VMSettingsCheck kVMSettingsChecks[] = {
    {"use_snack_percent", "edUseSnackPercent", "Распродано продуктов, %"},
    {"block_overdue_cells", "edBlockOverdueCells", "Блокировать ячейки с просроченными снеками"},
    {"use_snack_cell", "edUseSnackCell", "Наличие ячеек с не более чем заданным количеством продуктов:"},
    {"no_sales_warning", "chbNSW", "Простой автомата, мин.:"},
    {"no_banknote_warning", "chbNbw", "Простой банкнотоприёмника, мин.:"},
    {"no_coin_warning", "chbNcw", "Простой монетоприёмника, мин.:"},
    {"no_card_warning", "chbNcardw", "Простой карточной системы, мин.:"},
    {"no_card2_warning", "chbNcard2w", "Простой карточной системы 2, мин.:"},
    {"use_min_change", "chbUseMinChange", "Минимальный остаток в бункере сдачи:"},
    {"bc_temp_log", "edBc_temp_log", "Период логирования температуры, с.:"},
    {"bc_snack_a_temp_control", "edBc_snack_a_temp_control", "Контролировать температуру снекового блока A"},
    {"bc_snack_b_temp_control", "edBc_snack_b_temp_control", "Контролировать температуру снекового блока B"},
    {"bc_bev_temp_control", "edBc_bev_temp_control", "Контролировать температуру блока напитков"},
    {"bc_reset_motor_error", "edBc_reset_motor_error", "Автоматически сбрасывать ошибки моторов"},
    {"mm_drink_after_payment", "ed_drink_after_payment", "Приготовление напитков после оплаты"},
    {"mm_simplified_barcode_auth", "edMM_simplified_barcode_auth", "Не требовать повторного ввода пароля"},
};

// The downtime criteria in the order the checks name them.
struct VMSettingsDowntime {
    const char* check;
    const char* delay;
    // Raised by apply() when the delay does not fit into the recording window.
    const char* refusal;
    // Put into the question apply() asks when the EVA-DTS check period is longer than the delay.
    const char* name;
};

const VMSettingsDowntime kVMSettingsDowntimes[] = {
    {"chbNSW", "edNswDelay", "Введённые параметры исключают возможность фиксации ошибки \"Нет продаж\".",
     "\"Нет продаж\""},
    {"chbNbw", "edNbwDelay", "Введённые параметры исключают возможность фиксации ошибки \"Нет приёма банкнот\".",
     "\"Нет приёма банкнот\""},
    {"chbNcw", "edNcwDelay", "Введённые параметры исключают возможность фиксации ошибки \"Нет приёма монет\".",
     "\"Нет приёма монет\""},
    {"chbNcardw", "edNcardwDelay",
     "Введённые параметры исключают возможность фиксации ошибки \"Нет продаж по картам\".",
     "\"Нет продаж по картам\""},
    {"chbNcard2w", "edNcard2wDelay",
     "Введённые параметры исключают возможность фиксации ошибки \"Нет продаж по картам 2\".",
     "\"Нет продаж по картам 2\""},
};

// A temperature block whose four controls share a prefix: "edBc_bev_temp_" with "control", "min",
// "max" or "hysteresis" added gives the object names.
struct VMSettingsBlock {
    const char* prefix;
    // Raised when the minimum is not below the maximum.
    const char* orderRefusal;
    // Raised when the hysteresis takes up the whole span between minimum and maximum.
    const char* hysteresisRefusal;
};

const VMSettingsBlock kVMSettingsBlocks[] = {
    {"edBc_snack_a_temp_", "Минимальная температура снекового блока A должна быть меньше максимальной температуры.",
     "Разница между максимальной и минимальной температурой снекового блока A должна быть больше гистерезиса "
     "температуры."},
    {"edBc_snack_b_temp_", "Минимальная температура снекового блока B должна быть меньше максимальной температуры.",
     "Разница между максимальной и минимальной температурой снекового блока B должна быть больше гистерезиса "
     "температуры."},
    {"edBc_bev_temp_", "Минимальная температура блока напитков должна быть меньше максимальной температуры.",
     "Разница между максимальной и минимальной температурой блока напитков должна быть больше гистерезиса "
     "температуры."},
};

// The columns whose stored NULL reads as the card's own default.
bool vmSettingsCoalesced(const QString& field, int* def)
{
    // *def is written only for a column found here. buildSelection() turns mm_qr_code_delay into
    // "coalesce(Main.mm_qr_code_delay, 10)"; a NULL in a number column not listed here loads as 0
    // and is then raised or lowered into its control's range.
    static const QHash<QString, int> defaults = {{QStringLiteral("mm_qr_code_delay"), 10},
                                                 {QStringLiteral("mm_recycle_warning_delay"), 180},
                                                 {QStringLiteral("mm_recycle_reset_delay"), 60},
                                                 {QStringLiteral("mm_wallpaper_delay"), 10},
                                                 {QStringLiteral("mm_wallpaper_period"), 10}};
    const auto it = defaults.find(field);
    if (it == defaults.end())
        return false;
    *def = *it;
    return true;
}

// Column 0 takes the program, column 1 the readable timetable. Cells cannot be edited in place,
// because a row changes through the timetable dialog; single row selection gives editRow() and
// deleteRow() one row to work on.
QTableWidget* vmSettingsList(QWidget* parent, const char* name)
{
    auto* list = new QTableWidget(0, 2, parent);
    list->setObjectName(QLatin1String(name));
    list->horizontalHeader()->hide();
    list->verticalHeader()->hide();
    list->horizontalHeader()->setStretchLastSection(true);
    list->setColumnWidth(0, 140);
    list->setEditTriggers(QAbstractItemView::NoEditTriggers);
    list->setSelectionBehavior(QAbstractItemView::SelectRows);
    list->setSelectionMode(QAbstractItemView::SingleSelection);
    return list;
}

} // namespace

void TfmVMSettingsCard::registerClass()
{
    TfmManager::registerFormClass(QString::fromLatin1(kFormClass), [] { return new TfmVMSettingsCard; });
}

// Searches the card's children by object name and gives null for an unknown one. Callers use the
// result at once, so the name must belong to a control that buildPages() has already made.
QCheckBox* TfmVMSettingsCard::check(const QString& name) const
{
    return findChild<QCheckBox*>(name);
}

QSpinBox* TfmVMSettingsCard::spin(const QString& name) const
{
    return findChild<QSpinBox*>(name);
}

// The order matters: the hooks and the interface come first because buildPages() already reads the
// saved grid layout through m_card.fi, translation waits until the controls exist, and rights come
// after the commands they enable. The record itself is read last, through loadAfterShow().
TfmVMSettingsCard::TfmVMSettingsCard(QWidget* parent) : TInternalForm(parent)
{
    setObjectName(QStringLiteral("fmVMSettingsCard"));
    m_card.takeRequest();
    m_card.hasChanges = [this] { return hasChanges(); };
    m_card.apply = [this](bool reload) { apply(reload); };
    m_card.refresh = [this] { refreshCard(); };
    m_card.changesDropped = [this] { m_changed = false; };
    m_card.recordChanged = [this] { refreshOpenLists(); };
    // Saves what the next opening restores: the constructor reads the page index back and
    // buildPages() the grid layout.
    m_card.storeState = [this] {
        m_card.fi->putValue(QStringLiteral("pageControl_activePageIndex"), pageControl->currentIndex());
        if (!TfmManager::managers().empty())
            TfmManager::managers().front()->settings().saveGridLayout(m_card.fi->objectName(), QString(), QStringLiteral("gridVM"),
                                               m_vmLayout.get());
    };
    // The default editor for the wallpaper link. The dialog changes files in place and is accepted
    // only when the list was rewritten, so true means there is something to save. Without a
    // connection it reports no change.
    EditWallpapers = [this](QStringList& files) {
        if (!m_card.connection)
            return false;
        TfmMmWallpaper dialog(*m_card.connection, files, this);
        return dialog.exec() == QDialog::Accepted;
    };

    const TRecordCardCommands commands = AddRecordCardCommands(*this);
    toolBar = commands.toolBar;
    mnRefresh = commands.mnRefresh;
    mnNewElement = commands.mnNewElement;
    mnApply = commands.mnApply;
    mnDelete = commands.mnDelete;
    mnDeleteRestore = commands.mnDeleteRestore;

    edName = new QLineEdit(this);
    edName->setObjectName(QStringLiteral("edName"));
    edIsDefault = new QCheckBox(QStringLiteral("Использовать по умолчанию"), this);
    edIsDefault->setObjectName(QStringLiteral("edIsDefault"));
    auto* top = new QGridLayout;
    top->addWidget(new QLabel(QStringLiteral("Наименование:"), this), 0, 0);
    top->addWidget(edName, 0, 1);
    top->addWidget(edIsDefault, 1, 1);

    pageControl = new QTabWidget(this);
    pageControl->setObjectName(QStringLiteral("pageControl"));
    buildPages();

    const TRecordCardButtons buttons = AddRecordCardButtons(*this);
    btOk = buttons.btOk;
    btCancel = buttons.btCancel;
    btApply = buttons.btApply;
    QHBoxLayout* bottom = buttons.row;
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(toolBar);
    layout->addLayout(top);
    layout->addWidget(pageControl, 1);
    layout->addLayout(bottom);
    resize(760, 600);

    table.KeyField = QStringLiteral("id");
    table.JClient = m_card.connection;
    tbVM.JClient = m_card.connection;
    // The machines are only shown here; apply() writes nothing through this table.
    tbVM.setTrackChanges(false);

    // textEdited fires for typing but not for setText(), so filling the card does not write back
    // into the record. A cleared name is stored as an empty TJValue rather than as an empty text.
    connect(edName, &QLineEdit::textEdited, this, [this](const QString& text) {
        Guarded([&] { setField("name", text.isEmpty() ? TJValue() : TJValue(text)); });
    });
    // clicked, unlike toggled, stays silent when loadControls() sets the mark.
    connect(edIsDefault, &QCheckBox::clicked, this,
            [this](bool on) { Guarded([&] { setField("isDefault", TJValue(on ? 1 : 0)); }); });
    connect(mnRefresh, &QAction::triggered, this, [this] { Guarded([this] { refreshClick(); }); });
    connect(mnApply, &QAction::triggered, this, [this] { Guarded([this] { apply(true); }); });
    connect(btApply, &QPushButton::clicked, this, [this] { Guarded([this] { apply(true); }); });
    // The card closes only if Guarded reports success, so a refused value keeps it open. The
    // record is not read again because the card is about to go.
    connect(btOk, &QPushButton::clicked, this, [this] {
        if (Guarded([this] { apply(false); }))
            close();
    });
    connect(btCancel, &QPushButton::clicked, this, [this] { close(); });
    connect(mnDelete, &QAction::triggered, this, [this] { Guarded([this] { deleteClick(); }); });
    connect(mnDeleteRestore, &QAction::triggered, this,
            [this](bool down) { Guarded([this, down] { deleteRestoreClick(down); }); });
    connect(mnNewElement, &QAction::triggered, this, [this] {
        Guarded([this] {
            if (m_card.fi->doMenuInsert(this, &table))
                return;
            // A separate interface for new records is preferred when there is one. The key "-1"
            // stands for a record not yet stored; apply() treats a key not above 0 that way.
            TFmInterface* target = m_card.fi->CardNew ? m_card.fi->CardNew.data() : m_card.fi.data();
            target->open({}, QStringLiteral("-1"), m_card.modal);
        });
    });

    m_card.fi->loadPosition(this, m_card.modal);
    buildSelection();
    m_card.fi->doFormCreate(&selection, this);
    // Tested after doFormCreate() has been given the selection, so the command follows the columns
    // as they stand after that call.
    if (!selection.columnExists(QStringLiteral("isDeleted")))
        mnDeleteRestore->setVisible(false);
    // The layout was loaded in buildPages(), so the command's tick is brought into line with the
    // panel as restored.
    mnVMGroupPanel->setChecked(gridVM->groupPanelVisible());
    const int page = m_card.fi->getValue(QStringLiteral("pageControl_activePageIndex"), 0).toInt();
    // A stored index can lie outside the present pages; the first page then stays current.
    if (page >= 0 && page < pageControl->count())
        pageControl->setCurrentIndex(page);
    // A hidden page cannot serve as the current one, so the first visible page takes its place.
    if (!pageControl->isTabVisible(pageControl->currentIndex()))
        for (int i = 0; i < pageControl->count(); ++i)
            if (pageControl->isTabVisible(i)) {
                pageControl->setCurrentIndex(i);
                break;
            }
    // Runs after the pages are built, so the tab captions are translated too. focusOn() relies on
    // that when it compares tab texts with translated captions.
    TranslateComponent(this);
    // Until this object exists updateRights() returns at once, hence the explicit call after it.
    m_card.rights = std::make_unique<TFormRights>(m_card.fi, TRightsFormKind::Workspace, QString::fromLatin1(kFormClass),
                                             [this] { updateRights(); });
    updateRights();
    m_card.rights->registerForm();
    m_card.loadAfterShow([this] { refreshCard(); });
}

TfmVMSettingsCard::~TfmVMSettingsCard()
{
    // The grid outlives the machines table it shows: child widgets go after
    // the members.
    delete gridVM;
    gridVM = nullptr;
    // Undoes the registerForm() at the end of the constructor.
    if (m_card.rights)
        m_card.rights->unregisterForm();
}

// Builds the pages and their controls. The helpers look a control up in the static tables by
// object name, so its range or caption has a single source; a name missing there gives null. It
// needs pageControl and m_card.fi to be set.
void TfmVMSettingsCard::buildPages()
{
    auto spinBox = [this](const char* name) {
        for (const VMSettingsNumber& n : kVMSettingsNumbers)
            if (qstrcmp(n.control, name) == 0) {
                auto* s = new QSpinBox(this);
                s->setObjectName(QLatin1String(name));
                // Set before the signal is connected: a minimum above 0 moves the fresh box's
                // value, and that must not count as an edit.
                s->setRange(n.min, n.max);
                // Fires for setValue() as well, which is why loadControls() clears m_changed at
                // its end.
                connect(s, &QSpinBox::valueChanged, this, [this] { setChanged(); });
                return s;
            }
        return static_cast<QSpinBox*>(nullptr);
    };
    // clicked is not emitted by setChecked(), so loading does not mark the card as changed;
    // loadControls() has to call updateEnabled() itself for the same reason.
    auto checkBox = [this](const char* name) {
        for (const VMSettingsCheck& c : kVMSettingsChecks)
            if (qstrcmp(c.control, name) == 0) {
                auto* b = new QCheckBox(QString::fromUtf8(c.caption), this);
                b->setObjectName(QLatin1String(name));
                connect(b, &QCheckBox::clicked, this, [this] {
                    updateEnabled();
                    setChanged();
                });
                return b;
            }
        return static_cast<QCheckBox*>(nullptr);
    };
    // Adds to the page's own layout, so the page must come from newPage().
    auto group = [](QWidget* page, const QString& title) {
        auto* g = new QGroupBox(title, page);
        page->layout()->addWidget(g);
        auto* f = new QFormLayout(g);
        return f;
    };
    // Each page scrolls: the criteria and temperature groups are taller than
    // the card on a small screen.
    auto newPage = [this](const QString& title) {
        auto* scroll = new QScrollArea(pageControl);
        // Lets the page follow the width of the tab instead of keeping its own size.
        scroll->setWidgetResizable(true);
        scroll->setFrameShape(QFrame::NoFrame);
        auto* p = new QWidget(scroll);
        new QVBoxLayout(p);
        scroll->setWidget(p);
        pageControl->addTab(scroll, title);
        return p;
    };
    // activated reports a choice by the user, not setCurrentIndex(), so filling and selecting in
    // code raise no change.
    auto programs = [this](const char* name) {
        auto* c = new QComboBox(this);
        c->setObjectName(QLatin1String(name));
        connect(c, &QComboBox::activated, this, [this] { setChanged(); });
        return c;
    };

    // EVA-DTS and Saeco: the same controls over their own lists.
    for (const bool saeco : {false, true}) {
        QWidget* p = newPage(saeco ? QStringLiteral("Saeco") : QStringLiteral("EVA-DTS"));
        auto* form = new QFormLayout;
        // Installed first, so that the row's label gets the page as parent.
        static_cast<QVBoxLayout*>(p->layout())->addLayout(form);
        QSpinBox* period = new QSpinBox(this);
        period->setObjectName(saeco ? QStringLiteral("ed_saeco_check_period") : QStringLiteral("ed_eva_check_period"));
        period->setRange(10, 86400);
        connect(period, &QSpinBox::valueChanged, this, [this] { setChanged(); });
        form->addRow(QStringLiteral("Период проверки состояния ТА, сек.:"), period);
        auto* g = new QGroupBox(QStringLiteral("Выполнение программы аудита"), p);
        auto* gf = new QFormLayout(g);
        QComboBox* startup = programs(saeco ? "ed_saeco_startup_prg" : "ed_eva_startup_prg");
        QComboBox* button = programs(saeco ? "ed_saeco_button_prg" : "ed_eva_button_prg");
        // The EVA-DTS choice is fixed and stored by index: 0 is blank, 1 is "List 1", 2 is "List
        // 2". The order must stay as it is, or stored profiles would select another entry. The
        // Saeco boxes are filled by loadSaecoPrograms() and stored by name.
        if (!saeco)
            for (QComboBox* c : {startup, button})
                c->addItems({QString(), QStringLiteral("List 1"), QStringLiteral("List 2")});
        gf->addRow(QStringLiteral("при запуске торгового автомата:"), startup);
        gf->addRow(QStringLiteral("при нажатии кнопок \"COLLECTION\" и \"LOADING\":"), button);
        p->layout()->addWidget(g);
        p->layout()->addWidget(new QLabel(QStringLiteral("Расписание выполнения программ аудита"), p));
        auto* bar = new QToolBar(p);
        QAction* add = bar->addAction(QStringLiteral("Добавить запись"));
        QAction* edit = bar->addAction(QStringLiteral("Редактировать запись"));
        QAction* del = bar->addAction(QStringLiteral("Удалить запись"));
        p->layout()->addWidget(bar);
        QTableWidget* list = vmSettingsList(p, saeco ? "tbSaeco" : "tbEva");
        p->layout()->addWidget(list);
        connect(add, &QAction::triggered, this, [this, saeco] { Guarded([&] { addRow(saeco); }); });
        connect(edit, &QAction::triggered, this, [this, saeco] { Guarded([&] { editRow(saeco); }); });
        connect(del, &QAction::triggered, this, [this, saeco] { Guarded([&] { deleteRow(saeco); }); });
        connect(list, &QTableWidget::cellDoubleClicked, this, [this, saeco] { Guarded([&] { editRow(saeco); }); });
        // The loop's local controls go into the members of their protocol, through which loading,
        // saving and the row commands reach them.
        if (saeco) {
            ed_saeco_check_period = period;
            ed_saeco_startup_prg = startup;
            ed_saeco_button_prg = button;
            tbSaeco = list;
            mnSaecoAdd = add;
            mnSaecoEdit = edit;
            mnSaecoDelete = del;
        } else {
            ed_eva_check_period = period;
            ed_eva_startup_prg = startup;
            ed_eva_button_prg = button;
            tbEva = list;
            mnEvaAdd = add;
            mnEvaEdit = edit;
            mnEvaDelete = del;
        }
    }

    QWidget* criteria = newPage(QStringLiteral("Критерии"));
    QFormLayout* g = group(criteria, QStringLiteral("\"СНЕКИ ЗАКАНЧИВАЮТСЯ\" - условие I"));
    g->addRow(checkBox("edUseSnackPercent"), spinBox("edSnackPercent"));
    g = group(criteria, QStringLiteral("\"СНЕКИ ЗАКАНЧИВАЮТСЯ\" - условие II"));
    g->addRow(checkBox("edUseSnackCell"));
    g->addRow(QStringLiteral("Количество ячеек:"), spinBox("edSnackCell"));
    g->addRow(QStringLiteral("Количество продуктов:"), spinBox("edSnackRest"));
    g = group(criteria, QStringLiteral("Ошибки простоя оборудования"));
    for (const VMSettingsDowntime& d : kVMSettingsDowntimes)
        g->addRow(checkBox(d.check), spinBox(d.delay));
    edNswBegin = new QLineEdit(this);
    edNswEnd = new QLineEdit(this);
    edNswBegin->setObjectName(QStringLiteral("edNswBegin"));
    edNswEnd->setObjectName(QStringLiteral("edNswEnd"));
    auto* window = new QHBoxLayout;
    for (QLineEdit* e : {edNswBegin, edNswEnd}) {
        // In this mask a 0 permits a digit but does not require one, so a half-typed time can be
        // left behind. checkRecordingWindow() completes or refuses it.
        e->setInputMask(QStringLiteral("00:00"));
        e->setText(QStringLiteral("00:00"));
        e->setMaximumWidth(70);
        window->addWidget(e);
        connect(e, &QLineEdit::textEdited, this, [this] { setChanged(); });
        // Runs on leaving the field or pressing Enter. apply() repeats the check for both fields
        // before it reads them.
        connect(e, &QLineEdit::editingFinished, this, [this, e] { Guarded([&] { checkRecordingWindow(e); }); });
    }
    window->addStretch();
    g->addRow(QStringLiteral("Диапазон фиксации:"), window);
    g = group(criteria, QStringLiteral("Прочее"));
    g->addRow(checkBox("edBlockOverdueCells"));
    g = group(criteria, QStringLiteral("Ошибка \"Сдача заканчивается\""));
    g->addRow(checkBox("chbUseMinChange"), spinBox("edMinChange"));
    static_cast<QVBoxLayout*>(criteria->layout())->addStretch();

    QWidget* bianchi = newPage(QStringLiteral("Bianchi Control"));
    g = group(bianchi, QStringLiteral("Протоколирование температуры"));
    g->addRow(checkBox("edBc_temp_log"), spinBox("edBc_temp_log_period"));
    const char* blocks[][2] = {{"Температура снекового блока A", "snack_a"},
                               {"Температура снекового блока B", "snack_b"},
                               {"Температура блока напитков", "bev"}};
    for (const auto& b : blocks) {
        g = group(bianchi, QString::fromUtf8(b[0]));
        // Gives the same prefixes as kVMSettingsBlocks, for example "edBc_snack_a_temp_", so the
        // controls made here are the ones updateEnabled() and apply() look up.
        const QByteArray p = QByteArray("edBc_") + b[1] + "_temp_";
        g->addRow(checkBox(p + "control"));
        g->addRow(QStringLiteral("Минимальная:"), spinBox(p + "min"));
        g->addRow(QStringLiteral("Максимальная:"), spinBox(p + "max"));
        g->addRow(QStringLiteral("Гистерезис:"), spinBox(p + "hysteresis"));
    }
    g = group(bianchi, QStringLiteral("Прочее"));
    g->addRow(checkBox("edBc_reset_motor_error"));
    static_cast<QVBoxLayout*>(bianchi->layout())->addStretch();

    QWidget* mm = newPage(QStringLiteral("Микромаркеты"));
    g = group(mm, QStringLiteral("Экран"));
    g->addRow(QStringLiteral("Максимальное количество напитков на экране:"), spinBox("edMM_max_drinks_per_page"));
    edMM_service_password = new QLineEdit(this);
    edMM_service_password->setObjectName(QStringLiteral("edMM_service_password"));
    edMM_support_phone = new QLineEdit(this);
    edMM_support_phone->setObjectName(QStringLiteral("edMM_support_phone"));
    for (QLineEdit* e : {edMM_service_password, edMM_support_phone})
        connect(e, &QLineEdit::textEdited, this, [this] { setChanged(); });
    g->addRow(QStringLiteral("Пароль для входа в сервисное меню:"), edMM_service_password);
    g->addRow(checkBox("ed_drink_after_payment"));
    g->addRow(QStringLiteral("Телефон технической поддержки:"), edMM_support_phone);
    g->addRow(QStringLiteral("Время отображения QR-кода:"), spinBox("edMM_qr_code_delay"));
    g = group(mm, QStringLiteral("Корзина: предупреждение при простое"));
    g->addRow(QStringLiteral("Выводить предупреждение через"), spinBox("edMM_recycle_warning_delay"));
    g->addRow(QStringLiteral("Отображать предупреждение"), spinBox("edMM_recycle_reset_delay"));
    g = group(mm, QStringLiteral("Заставка"));
    g->addRow(QStringLiteral("Время простоя:"), spinBox("edMM_wallpaper_delay"));
    g->addRow(QStringLiteral("Период смены изображений:"), spinBox("edMM_wallpaper_period"));
    // A label showing a link; loadControls() fills in the number of files and decides whether it
    // is enabled.
    edMM_wallpaper_files = new QLabel(this);
    edMM_wallpaper_files->setObjectName(QStringLiteral("edMM_wallpaper_files"));
    g->addRow(edMM_wallpaper_files);
    connect(edMM_wallpaper_files, &QLabel::linkActivated, this, [this] {
        Guarded([this] {
            // The editor works on m_wallpapers directly. No control holds the names, so the change
            // mark and the count in the link have to be set by hand.
            if (EditWallpapers && EditWallpapers(m_wallpapers)) {
                m_changed = true;
                edMM_wallpaper_files->setText(QStringLiteral("<a href=\"#\">%1</a>")
                                                  .arg(TranslateFmt(QStringLiteral("Файлы: %"), {m_wallpapers.size()})));
            }
        });
    });
    g = group(mm, QStringLiteral("Авторизация по штрих-коду"));
    g->addRow(QStringLiteral("Задержка для одинаковых штрих-кодов.:"), spinBox("edMM_bar_code_delay"));
    g->addRow(checkBox("edMM_simplified_barcode_auth"));
    // These lookups work because the boxes already exist as children of the card; moved above the
    // rows that create them, they would get null.
    for (const char* seconds : {"edMM_qr_code_delay", "edMM_recycle_warning_delay", "edMM_recycle_reset_delay",
                                "edMM_wallpaper_delay", "edMM_wallpaper_period"})
        spin(QLatin1String(seconds))->setSuffix(QStringLiteral(" сек."));
    spin(QStringLiteral("edMM_bar_code_delay"))->setSuffix(QStringLiteral(" мс"));
    static_cast<QVBoxLayout*>(mm->layout())->addStretch();

    QWidget* machines = newPage(QStringLiteral("Торговые автоматы"));
    auto* vmBar = new QToolBar(machines);
    vmBar->setObjectName(QStringLiteral("tbVMCommands"));
    const auto vmCommand = [vmBar](const char* name, const char* caption) {
        QAction* a = vmBar->addAction(QString::fromUtf8(caption));
        a->setObjectName(QLatin1String(name));
        return a;
    };
    mnVMEdit = vmCommand("mnVMEdit", "Редактировать запись");
    vmBar->addSeparator();
    mnVMGroupPanel = vmCommand("mnVMGroupPanel", "Панель группировки");
    mnVMGroupPanel->setCheckable(true);
    mnVMExpand = vmCommand("mnVMExpand", "Раскрыть дерево");
    mnVMCollapse = vmCommand("mnVMCollapse", "Свернуть дерево");
    vmBar->addSeparator();
    mnVMColWidth = vmCommand("mnVMColWidth", "Подобрать ширину колонки");
    mnVMColsWidth = vmCommand("mnVMColsWidth", "Подобрать ширину колонок");
    mnVMCustomize = vmCommand("mnVMCustomize", "Отображаемые колонки...");
    mnVMShowAllColumns = vmCommand("mnVMShowAllColumns", "Отобразить все колонки");
    machines->layout()->addWidget(vmBar);
    gridVM = new GridView(machines);
    gridVM->setObjectName(QStringLiteral("gridVM"));
    m_vmLayout = std::make_unique<GridLayoutModel>();
    const int band = m_vmLayout->addBand(QString());
    // The deletion mark as the lists show it; the machines are never folders.
    const int picture = m_vmLayout->addColumn(QStringLiteral("gridVMisDeleted"), band, kPictureColumnWidth);
    m_vmLayout->column(picture).fieldName = QStringLiteral("isDeleted");
    MakePictureColumn(m_vmLayout->column(picture));
    m_vmLayout->column(picture).customizable = false;
    // Field name, caption and width as text. The field names must match the aliases in the
    // statement of loadMachines(), or a column finds no field and stays without data.
    const char* columns[][3] = {{"manufacturer", "Производитель", "120"}, {"vmModel", "Модель", "140"},
                                {"serialNumber", "Серийный номер", "110"}, {"vmKind", "Тип", "90"},
                                {"subdivision", "Подразделение", "120"}, {"point", "Торговая точка", "150"},
                                {"location", "Местоположение", "200"}};
    for (const auto& c : columns) {
        const int i = m_vmLayout->addColumn(QStringLiteral("gridVM") + QLatin1String(c[0]), band, atoi(c[2]));
        m_vmLayout->column(i).fieldName = QLatin1String(c[0]);
        m_vmLayout->column(i).caption = QString::fromUtf8(c[1]);
    }
    // Loaded after the columns were added, so that the saved layout meets columns it can apply to,
    // and before the grid takes the model over.
    if (m_card.fi && !TfmManager::managers().empty())
        TfmManager::managers().front()->settings().loadGridLayout(m_card.fi->objectName(), QString(),
                                                                  QStringLiteral("gridVM"), m_vmLayout.get());
    gridVM->setLayoutModel(m_vmLayout.get());
    gridVM->setDataSet(&tbVM);
    if (DataSetModel* model = gridVM->dataSetModel())
        model->setReadOnly(true);
    machines->layout()->addWidget(gridVM);
    gridVM->setPictureColumn(QStringLiteral("isDeleted"), TableRowPictures(style()));
    // A double click does the same as the edit command, since the grid itself is read-only.
    connect(gridVM, &GridView::cellDoubleClicked, this, [this] { Guarded([this] { openMachine(); }); });
    connect(mnVMEdit, &QAction::triggered, this, [this] { Guarded([this] { openMachine(); }); });
    connect(mnVMGroupPanel, &QAction::toggled, this, [this](bool on) { gridVM->setGroupPanelVisible(on); });
    connect(mnVMExpand, &QAction::triggered, this, [this] { gridVM->expandAll(); });
    connect(mnVMCollapse, &QAction::triggered, this, [this] { gridVM->collapseAll(); });
    connect(mnVMColWidth, &QAction::triggered, this, [this] { BestFitColumn(*gridVM); });
    connect(mnVMColsWidth, &QAction::triggered, this, [this] { BestFitColumns(*gridVM); });
    connect(mnVMShowAllColumns, &QAction::triggered, this, [this] { ShowAllGridColumns(*gridVM); });
    connect(mnVMCustomize, &QAction::triggered, this, [this] {
        // A second click on the command closes an open chooser. Closing its window destroys it as
        // well, through WA_DeleteOnClose, so m_vmChooser has to become null by itself then.
        if (m_vmChooser) {
            delete m_vmChooser.data();
            return;
        }
        m_vmChooser = new TColumnChooser(gridVM, this);
        m_vmChooser->setWindowFlags(Qt::Tool);
        m_vmChooser->setAttribute(Qt::WA_DeleteOnClose);
        m_vmChooser->setWindowTitle(Translate(QStringLiteral("Настройка")));
        m_vmChooser->show();
    });
}

// Describes the statement for the profile's record. Columns that loadControls() and apply() reach
// through fieldByName() must be named here, which covers the fields of both static tables.
void TfmVMSettingsCard::buildSelection()
{
    selection.clear();
    selection.tableName = QStringLiteral("tbVMSettings");
    selection.from = QStringLiteral("tbVMSettings Main");
    selection.addCol(QStringLiteral("Main.id"), QStringLiteral("id"));
    selection.addCol(QStringLiteral("Main.isDeleted"), QStringLiteral("isDeleted"), QStringLiteral("isDeleted"),
                     QStringLiteral("0"));
    selection.addCol(QStringLiteral("Main.name"), QStringLiteral("name"), QStringLiteral("name"));
    selection.addCol(QStringLiteral("Main.isDefault"), QStringLiteral("isDefault"), QStringLiteral("isDefault"),
                     QStringLiteral("0"));
    selection.addCol(QStringLiteral("Main.timetable"), QStringLiteral("timetable"), QStringLiteral("timetable"));
    // Columns taken under their own names. The order has no effect on the controls, which find
    // their fields by name.
    const char* plain[] = {"use_snack_percent", "snack_percent", "block_overdue_cells", "use_snack_cell",
                           "snack_cell_count", "snack_cell_rest", "no_sales_warning", "no_sales_delay",
                           "no_banknote_warning", "no_banknote_delay", "no_coin_warning", "no_coin_delay",
                           "no_card_warning", "no_card_delay", "no_card2_warning", "no_card2_delay", "no_sales_begin",
                           "no_sales_end", "use_min_change", "min_change", "bc_temp_log", "bc_temp_log_period",
                           "bc_snack_a_temp_control", "bc_snack_a_temp_min", "bc_snack_a_temp_max",
                           "bc_snack_a_temp_hysteresis", "bc_snack_b_temp_control", "bc_snack_b_temp_min",
                           "bc_snack_b_temp_max", "bc_snack_b_temp_hysteresis", "bc_bev_temp_control",
                           "bc_bev_temp_min", "bc_bev_temp_max", "bc_bev_temp_hysteresis", "bc_reset_motor_error",
                           "mm_max_drinks_per_page", "mm_service_password", "mm_drink_after_payment",
                           "mm_support_phone", "mm_qr_code_delay", "mm_recycle_warning_delay",
                           "mm_recycle_reset_delay", "mm_bar_code_delay", "mm_wallpaper_delay",
                           "mm_wallpaper_period", "mm_wallpaper_files", "mm_simplified_barcode_auth"};
    for (const char* name : plain) {
        const QString field = QLatin1String(name);
        int def = 0;
        // With the default inside the statement, a NULL in mm_wallpaper_delay shows as 10; without
        // it the value would load as 0 and be raised to 3, the lowest the box allows.
        const QString expression = vmSettingsCoalesced(field, &def)
                                       ? QStringLiteral("coalesce(Main.%1, %2)").arg(field).arg(def)
                                       : QStringLiteral("Main.") + field;
        selection.addCol(expression, field, field);
    }
    selection.setTable(&table);
}

// Two sources: m_changed covers controls that are written only on apply, the table's own state
// covers what setField() has already put into the record.
bool TfmVMSettingsCard::hasChanges() const
{
    return m_changed || (table.active() && (table.isEditing() || table.isModified()));
}

void TfmVMSettingsCard::editRecord()
{
    m_card.editRecord();
}

// For fields written while the user edits. It does nothing without a record or while controls are
// being filled, so loading cannot put the record into edit state.
void TfmVMSettingsCard::setField(const char* name, const TJValue& value)
{
    if (!table.active() || m_loading)
        return;
    editRecord();
    table.fieldByName(QLatin1String(name))->setValue(value);
}

// Stops when no record could be loaded, leaving the controls untouched. loadControls() goes before
// loadSaecoPrograms(), which keeps the program just selected while it refills the boxes.
void TfmVMSettingsCard::refreshCard()
{
    if (!m_card.loadRecord(mnDeleteRestore))
        return;
    // Restoring and marking as deleted need a stored record, so a card with a key not above 0
    // keeps the command disabled.
    mnDeleteRestore->setEnabled(m_card.rights->allowed(opEdit) && m_card.key.toLongLong() > 0);
    loadControls(table.fieldByName(QStringLiteral("timetable"))->asString());
    m_card.fi->doAfterRefresh(this, &table);
    m_card.updateCaption();
    updateRights();
    loadSaecoPrograms();
    loadMachines();
}

// Refills the two Saeco boxes and m_saecoPrograms, from which addRow() and editRow() offer
// programs. Names of deleted programs are left out.
void TfmVMSettingsCard::loadSaecoPrograms()
{
    TJTable programs;
    programs.JClient = m_card.connection;
    programs.setTrackChanges(false);
    programs.setSQL({QStringLiteral("select id, name"), QStringLiteral("from tbSaecoProgram"),
                     QStringLiteral("where isDeleted = 0"), QStringLiteral("order by name")});
    programs.selectFromDB(30);
    m_saecoPrograms.clear();
    for (int i = 0; i < programs.recordCount(); ++i)
        m_saecoPrograms << programs.fieldByName(QStringLiteral("name"))->valueAt(programs.recordAt(i)).toString();
    // The earlier value is put back at the end, not plain false, so a caller that is itself
    // loading stays in that state.
    const bool loading = m_loading;
    m_loading = true;
    for (QComboBox* c : {ed_saeco_startup_prg, ed_saeco_button_prg}) {
        const QString chosen = c->currentText();
        c->clear();
        c->addItem(QString());
        c->addItems(m_saecoPrograms);
        // findText() gives -1 for a name that is no longer listed, and max() turns that into 0,
        // the blank entry.
        c->setCurrentIndex(std::max(0, c->findText(chosen)));
    }
    m_loading = loading;
}

// Reads the machines that use this profile. Left joins keep a machine without a model or a point
// in the list, with those columns empty.
void TfmVMSettingsCard::loadMachines()
{
    tbVM.setSQL({QStringLiteral("select Main.id as id, Main.terminal_id as terminal_id, Main.isDeleted as isDeleted, "
                                "tbManufacturer__Dict.name as manufacturer, tbVMModel__Dict.name as vmModel, "
                                "Main.vmModel_id as vmModel_id, Main.serialNumber as serialNumber, "
                                "tbVMKind__Dict.name as vmKind, tbSubdivision__Dict.name as subdivision, "
                                "tbPoint__Dict.name as point, Main.point_id as point_id, Main.location as location"),
                 QStringLiteral("from tbVM Main"),
                 QStringLiteral("Left Join tbVMModel tbVMModel__Dict On tbVMModel__Dict.id = Main.vmModel_id"),
                 QStringLiteral("Left Join tbManufacturer tbManufacturer__Dict On tbManufacturer__Dict.id = "
                                "tbVMModel__Dict.manufacturer_id"),
                 QStringLiteral("Left Join tbVMKind tbVMKind__Dict On tbVMKind__Dict.id = tbVMModel__Dict.vmKind_id"),
                 QStringLiteral("Left Join tbPoint tbPoint__Dict On tbPoint__Dict.id = Main.point_id"),
                 QStringLiteral("Left Join tbSubdivision tbSubdivision__Dict On tbSubdivision__Dict.id = "
                                "tbPoint__Dict.subdivision_id"),
                 QStringLiteral("where Main.vmSettings_id = ?")});
    // The table is reused on each refresh; without clearing, a second value would pile up behind
    // the statement's single placeholder.
    tbVM.clearParams();
    tbVM.addParam(TJValue(m_card.key.toInt()), TFieldType::Integer);
    tbVM.selectFromDB(30);
    // The grid heads its columns with the fields' labels, which the
    // statement's aliases would otherwise give.
    for (int i = 0; i < m_vmLayout->columnCount(); ++i)
        if (TField* f = tbVM.findField(m_vmLayout->column(i).fieldName))
            f->setDisplayLabel(m_vmLayout->column(i).caption);
}

// Rebuilds the whole list. The four-digit groups are kept under Qt::UserRole in the program's
// cell, because column 1 holds text meant for reading; listRows() takes them from there. The first
// row becomes current, so addRow() and editRow() select their own row afterwards.
void TfmVMSettingsCard::fillList(QTableWidget* list, const QList<TVMTimetableRow>& rows)
{
    list->setRowCount(0);
    for (const TVMTimetableRow& r : rows) {
        const int row = list->rowCount();
        list->insertRow(row);
        auto* program = new QTableWidgetItem(r.prgName);
        program->setData(Qt::UserRole, r.hhmm);
        list->setItem(row, 0, program);
        list->setItem(row, 1, new QTableWidgetItem(TfmAuditTime::timetableText(r.hhmm)));
    }
    if (list->rowCount() > 0)
        list->setCurrentCell(0, 0);
}

// The reverse of fillList(), which puts an item into both cells of a row; a row added without a
// first item would be a null pointer here.
QList<TVMTimetableRow> TfmVMSettingsCard::listRows(QTableWidget* list) const
{
    QList<TVMTimetableRow> rows;
    for (int i = 0; i < list->rowCount(); ++i)
        rows.append({list->item(i, 0)->text(), list->item(i, 0)->data(Qt::UserRole).toString()});
    return rows;
}

// Moves the record into the controls. m_loading stays set meanwhile so that setField() ignores
// side effects, and both flags are cleared together at the end.
void TfmVMSettingsCard::loadControls(const QString& timetable)
{
    m_loading = true;
    // The timetable text can be unreadable. The flag is put back before the error goes on, or
    // later edits of the name would be ignored.
    try {
        m_xml.read(timetable);
    } catch (...) {
        m_loading = false;
        throw;
    }
    // An empty period becomes -1, which setValue() raises to the box's minimum of 10.
    const auto period = [](const QString& text) { return text.isEmpty() ? -1 : text.toInt(); };
    const TVMTimetableSection eva = m_xml.eva();
    // The stored text is an index into the box: "2" selects "List 2", an empty text selects
    // nothing. getTimetableXml() writes it back in the same form.
    for (auto [combo, text] : {std::pair{ed_eva_startup_prg, eva.startupPrg}, std::pair{ed_eva_button_prg, eva.buttonPrg}}) {
        bool ok = false;
        const int index = text.toInt(&ok);
        if (text.isEmpty())
            combo->setCurrentIndex(-1);
        else if (ok && index >= 0 && index < combo->count())
            combo->setCurrentIndex(index);
    }
    ed_eva_check_period->setValue(period(eva.checkPeriod));
    fillList(tbEva, eva.rows);
    const TVMTimetableSection saeco = m_xml.saeco();
    // Saeco programs are stored by name. On the first load the boxes are still empty, since their
    // programs are read later, so the name is added to have something to select;
    // loadSaecoPrograms() then looks it up in the real list.
    for (auto [combo, text] :
         {std::pair{ed_saeco_startup_prg, saeco.startupPrg}, std::pair{ed_saeco_button_prg, saeco.buttonPrg}}) {
        if (combo->findText(text) < 0)
            combo->addItem(text);
        combo->setCurrentIndex(combo->findText(text));
    }
    ed_saeco_check_period->setValue(period(saeco.checkPeriod));
    fillList(tbSaeco, saeco.rows);

    const auto field = [this](const char* name) { return table.fieldByName(QLatin1String(name)); };
    // NULL is tested first, so a record without a value shows an unticked box.
    for (const VMSettingsCheck& c : kVMSettingsChecks)
        check(QLatin1String(c.control))->setChecked(!field(c.field)->isNull() && field(c.field)->asInteger() == 1);
    for (const VMSettingsNumber& n : kVMSettingsNumbers) {
        const TField* f = field(n.field);
        // Clamped as a 64-bit number before the cast, so a huge stored value cannot wrap around.
        // For no_sales_delay a NULL shows as 10 and 20000 as 10000.
        const qint64 v = f->isNull() ? 0 : f->asLargeInt();
        spin(QLatin1String(n.control))->setValue(int(std::clamp<qint64>(v, n.min, n.max)));
    }
    edName->setText(field("name")->asString());
    edIsDefault->setChecked(!field("isDefault")->isNull() && field("isDefault")->asInteger() == 1);
    edMM_service_password->setText(field("mm_service_password")->asString());
    edMM_support_phone->setText(field("mm_support_phone")->asString());
    // An empty time shows as 00:00. With both ends at 00:00 the window counts as 0 minutes, which
    // apply() takes as no limit.
    edNswBegin->setText(field("no_sales_begin")->asString().isEmpty() ? QStringLiteral("00:00")
                                                                      : field("no_sales_begin")->asString());
    edNswEnd->setText(field("no_sales_end")->asString().isEmpty() ? QStringLiteral("00:00")
                                                                  : field("no_sales_end")->asString());
    // setChecked() does not emit clicked, so the dependent boxes have to be enabled or disabled
    // explicitly after loading.
    updateEnabled();
    // Accepts both kinds of line break and drops empty lines; apply() joins the names with "\r\n".
    m_wallpapers = field("mm_wallpaper_files")->asString().split(QRegularExpression(QStringLiteral("\r?\n")),
                                                                  Qt::SkipEmptyParts);
    edMM_wallpaper_files->setText(QStringLiteral("<a href=\"#\">%1</a>")
                                      .arg(TranslateFmt(QStringLiteral("Файлы: %"), {m_wallpapers.size()})));
    // Without the files dialog the count shows, greyed, and nothing opens.
    edMM_wallpaper_files->setEnabled(bool(EditWallpapers));
    edMM_wallpaper_files->setToolTip(EditWallpapers ? QString() : TAvailability::notImplementedTip());
    // Setting the spin boxes has emitted valueChanged, so the mark is cleared after the last of
    // them. A freshly loaded card then has no unsaved changes.
    m_loading = false;
    m_changed = false;
}

// Ties each dependent number to its check box. A disabled box keeps its value, and apply() still
// stores it, so ticking the criterion again brings the old number back.
void TfmVMSettingsCard::updateEnabled()
{
    const auto on = [this](const char* name) { return check(QLatin1String(name))->isChecked(); };
    const auto enable = [this](const char* name, bool e) { spin(QLatin1String(name))->setEnabled(e); };
    enable("edSnackPercent", on("edUseSnackPercent"));
    enable("edSnackCell", on("edUseSnackCell"));
    enable("edSnackRest", on("edUseSnackCell"));
    for (const VMSettingsDowntime& d : kVMSettingsDowntimes)
        enable(d.delay, on(d.check));
    enable("edMinChange", on("chbUseMinChange"));
    enable("edBc_temp_log_period", on("edBc_temp_log"));
    for (const VMSettingsBlock& b : kVMSettingsBlocks) {
        const QByteArray p(b.prefix);
        const bool e = on(p + "control");
        for (const char* part : {"min", "max", "hysteresis"})
            enable(p + part, e);
    }
}

// Writes the controls into the same m_xml that loadControls() read, so apply() depends on a load
// having gone before. For EVA-DTS both no selection (-1) and the blank entry (0) are written as an
// empty text; Saeco programs go in by name.
QString TfmVMSettingsCard::getTimetableXml()
{
    TVMTimetableSection eva;
    eva.startupPrg = ed_eva_startup_prg->currentIndex() >= 1 ? QString::number(ed_eva_startup_prg->currentIndex())
                                                             : QString();
    eva.buttonPrg = ed_eva_button_prg->currentIndex() >= 1 ? QString::number(ed_eva_button_prg->currentIndex())
                                                           : QString();
    eva.checkPeriod = QString::number(ed_eva_check_period->value());
    eva.rows = listRows(tbEva);
    m_xml.setEva(eva);
    TVMTimetableSection saeco;
    saeco.startupPrg = ed_saeco_startup_prg->currentText();
    saeco.buttonPrg = ed_saeco_button_prg->currentText();
    saeco.checkPeriod = QString::number(ed_saeco_check_period->value());
    saeco.rows = listRows(tbSaeco);
    m_xml.setSaeco(saeco);
    return m_xml.text();
}

// Equal times give 0, which the caller reads as no restriction. An end before the begin belongs to
// the next day: 22:00 to 06:00 is 1320 to 360 + 1440 = 1800, so 480 minutes; 08:00 to 20:00 gives
// 720.
int TfmVMSettingsCard::recordingWindowMinutes(const QString& begin, const QString& end)
{
    const int b = TfmAuditTime::minutesOf(begin);
    int e = TfmAuditTime::minutesOf(end);
    if (b == e)
        return 0;
    if (b > e)
        e += 1440;
    return e - b;
}

// Uses displayText() because text() leaves out the mask's blanks, and with them the position of
// the digits typed. A bad time is reset to 00:00 before the error goes on, so the field holds a
// valid time again and apply() stops.
void TfmVMSettingsCard::checkRecordingWindow(QLineEdit* edit)
{
    try {
        edit->setText(TfmAuditTime::normalizeTime(edit->displayText()));
    } catch (const Error&) {
        edit->setText(QStringLiteral("00:00"));
        throw;
    }
}

// Pages are found by their translated caption, so the text passed in must be the one buildPages()
// used. The page is brought forward first, since a control on a page that is not showing would
// take the focus unseen.
void TfmVMSettingsCard::focusOn(const char* page, QWidget* w)
{
    for (int i = 0; i < pageControl->count(); ++i)
        if (pageControl->tabText(i) == Translate(QString::fromUtf8(page)))
            pageControl->setCurrentIndex(i);
    w->setFocus();
}

// Checks, stores and announces the record, or does nothing when there is no change. The window
// check and the period question come before the table is touched. The temperature checks come
// after some fields are set: an error there leaves the table in edit state with m_changed still
// standing, and the next call sets those fields again.
void TfmVMSettingsCard::apply(bool reload)
{
    if (!hasChanges())
        return;
    // Completes both times before minutesOf() reads them, whether or not the user has left the
    // fields.
    checkRecordingWindow(edNswBegin);
    checkRecordingWindow(edNswEnd);
    const int window = recordingWindowMinutes(edNswBegin->text(), edNswEnd->text());
    // A delay as long as the window could not run out inside it. From 08:00 to 09:00 the window is
    // 60 minutes, so a delay of 60 is refused and 59 is accepted. Unticked criteria are not looked
    // at.
    if (window > 0)
        for (const VMSettingsDowntime& d : kVMSettingsDowntimes)
            if (check(QLatin1String(d.check))->isChecked() && spin(QLatin1String(d.delay))->value() >= window) {
                focusOn("Критерии", check(QLatin1String(d.check)));
                throw Error(Translate(QString::fromUtf8(d.refusal)));
            }
    // Gathers ticked criteria whose delay is shorter than the EVA-DTS check period. Delays are in
    // minutes and the period in seconds: 10 minutes are 600 seconds, so a period of 900 puts the
    // criterion on the list.
    QStringList late;
    for (const VMSettingsDowntime& d : kVMSettingsDowntimes)
        if (check(QLatin1String(d.check))->isChecked() &&
            qint64(spin(QLatin1String(d.delay))->value()) * 60 < ed_eva_check_period->value())
            late << Translate(QString::fromUtf8(d.name));
    // One name and several names need different wording. Declining either question returns before
    // the record is touched, so the edits stay in the controls.
    if (late.size() == 1 &&
        !AskOkCancelFmt(QStringLiteral("Период проверки состояния ТА по протоколу EVA-DTS больше интервала фиксации ошибки %."),
                        {late.first()}))
        return;
    if (late.size() > 1 &&
        !AskOkCancelFmt(QStringLiteral("Период проверки состояния ТА по протоколу EVA-DTS больше интервала фиксации ошибок %."),
                        {late.join(QStringLiteral(", "))}))
        return;

    editRecord();
    const auto set = [this](const char* name, const TJValue& v) { table.fieldByName(QLatin1String(name))->setValue(v); };
    set("timetable", TJValue(getTimetableXml()));
    for (const VMSettingsCheck& c : kVMSettingsChecks)
        set(c.field, TJValue(check(QLatin1String(c.control))->isChecked() ? 1 : 0));
    // Holds back the block temperatures and the mm_ numbers until the blocks have been checked.
    // bc_temp_log_period matches none of the prefixes, so it is written here.
    for (const VMSettingsNumber& n : kVMSettingsNumbers)
        if (!QByteArray(n.field).startsWith("bc_snack") && !QByteArray(n.field).startsWith("bc_bev") &&
            !QByteArray(n.field).startsWith("mm_"))
            set(n.field, TJValue(spin(QLatin1String(n.control))->value()));
    set("no_sales_begin", TJValue(edNswBegin->text()));
    set("no_sales_end", TJValue(edNswEnd->text()));

    for (const VMSettingsBlock& b : kVMSettingsBlocks) {
        const QByteArray p(b.prefix);
        // The limits of a block that is not controlled are not compared, though they are stored
        // all the same.
        if (!check(QLatin1String(p + "control"))->isChecked())
            continue;
        QSpinBox* min = spin(QLatin1String(p + "min"));
        const int max = spin(QLatin1String(p + "max"))->value();
        if (min->value() >= max) {
            focusOn("Bianchi Control", min);
            throw Error(Translate(QString::fromUtf8(b.orderRefusal)));
        }
        // The hysteresis must be smaller than the span. With minimum 2 and maximum 8 a hysteresis
        // of 6 gives 8 - 6 = 2 and is refused, while 5 gives 3 and passes.
        if (max - spin(QLatin1String(p + "hysteresis"))->value() <= min->value()) {
            focusOn("Bianchi Control", min);
            throw Error(Translate(QString::fromUtf8(b.hysteresisRefusal)));
        }
    }
    // The numbers left out above; the two conditions are exact opposites, so each row of the table
    // is written once.
    for (const VMSettingsNumber& n : kVMSettingsNumbers)
        if (QByteArray(n.field).startsWith("bc_snack") || QByteArray(n.field).startsWith("bc_bev") ||
            QByteArray(n.field).startsWith("mm_"))
            set(n.field, TJValue(spin(QLatin1String(n.control))->value()));
    set("mm_service_password", edMM_service_password->text().isEmpty() ? TJValue() : TJValue(edMM_service_password->text()));
    set("mm_support_phone", edMM_support_phone->text().isEmpty() ? TJValue() : TJValue(edMM_support_phone->text()));
    set("mm_wallpaper_files", m_wallpapers.isEmpty() ? TJValue() : TJValue(m_wallpapers.join(QStringLiteral("\r\n"))));

    m_card.fi->doApply(this, &table);
    // Called again after doApply(), which receives the table and may change its state, so that
    // post() finds the record in edit state.
    editRecord();
    table.post();
    m_card.fi->doBeforePost(this, &table);
    const int newId = table.applyToDB(&m_card.rights->forPost(m_card.key));
    // The first save of a new record. The key and the id field take the number the database gave,
    // so that the steps below and a later save work with the stored record.
    if (newId > 0 && m_card.key.toLongLong() <= 0) {
        m_card.key = QString::number(newId);
        table.edit();
        table.fieldByName(QStringLiteral("id"))->setValue(TJValue(newId));
        table.post();
    }
    selection.recordId = m_card.key;
    // Comes after the post of the new id; otherwise that assignment would leave the record looking
    // modified.
    table.resetChanges();
    m_card.updateCaption();
    m_card.fi->doAfterPost(this, &table);
    m_card.fi->setFormKey(this, m_card.key);
    // Reads back what was stored. This also refills the controls, the Saeco programs and the
    // machines.
    if (reload)
        refreshCard();
    refreshOpenLists();
    // Reached only when the steps before it raised nothing, so a failed save leaves the card
    // marked as changed. Without a reload this is the line that clears the mark before the card
    // closes.
    m_changed = false;
}

// Announces the profile by table name and key. It also serves as m_card's recordChanged hook.
void TfmVMSettingsCard::refreshOpenLists()
{
    TCardContext::notifyRecordChanged(QStringLiteral("tbVMSettings"), m_card.key);
}

// Runs from the constructor, after each refresh and as the callback of the rights object, so it
// sets the states afresh each time. Without a rights object it leaves them alone.
void TfmVMSettingsCard::updateRights()
{
    if (!m_card.rights)
        return;
    mnNewElement->setEnabled(m_card.rights->allowed(opInsert));
    const bool canEdit = m_card.rights->allowed(opEdit);
    // Repeats the condition of refreshCard(), as a change of rights can arrive without a refresh.
    mnDeleteRestore->setEnabled(canEdit && m_card.key.toLongLong() > 0);
    mnApply->setEnabled(canEdit);
    btOk->setEnabled(canEdit);
    btApply->setEnabled(canEdit);
    const bool canDelete = m_card.rights->allowed(opDelete);
    mnEvaDelete->setEnabled(canDelete);
    // Without the delete right the record's own command would only be
    // refused after its question.
    mnDelete->setEnabled(canDelete);
}

// Opens the timetable dialog and appends its result. For EVA-DTS the dialog keeps its own program
// names; for Saeco they are replaced by a blank entry and the programs last read.
void TfmVMSettingsCard::addRow(bool saeco)
{
    TfmAuditTime d(this);
    if (saeco) {
        d.edProgramName->clear();
        d.edProgramName->addItem(QString());
        d.edProgramName->addItems(m_saecoPrograms);
    }
    // A function set in ExecAuditTime stands in for the modal dialog. Leaving without acceptance
    // changes nothing.
    if (!(ExecAuditTime ? ExecAuditTime(d) : d.exec() == QDialog::Accepted))
        return;
    QTableWidget* list = saeco ? tbSaeco : tbEva;
    QList<TVMTimetableRow> rows = listRows(list);
    rows.append({d.programName(), d.getTimetable()});
    fillList(list, rows);
    // fillList() has made the first row current, so the new last row is selected here.
    list->setCurrentCell(int(rows.size()) - 1, 0);
    // The table widgets have no change signal connected, so the mark has to be set by hand; the
    // row reaches the database with the next apply().
    m_changed = true;
}

// Works on a copy of the rows and rebuilds the list only after acceptance. Does nothing for an
// empty list or without a current row.
void TfmVMSettingsCard::editRow(bool saeco)
{
    QTableWidget* list = saeco ? tbSaeco : tbEva;
    const int row = list->currentRow();
    if (list->rowCount() == 0 || row < 0)
        return;
    TfmAuditTime d(this);
    // The Saeco names must be in the box before setTimetable() is given the row's program.
    if (saeco) {
        d.edProgramName->clear();
        d.edProgramName->addItem(QString());
        d.edProgramName->addItems(m_saecoPrograms);
    }
    QList<TVMTimetableRow> rows = listRows(list);
    d.setTimetable(rows[row].prgName, rows[row].hhmm);
    if (!(ExecAuditTime ? ExecAuditTime(d) : d.exec() == QDialog::Accepted))
        return;
    rows[row] = {d.programName(), d.getTimetable()};
    fillList(list, rows);
    // Keeps the edited row current after the rebuild.
    list->setCurrentCell(row, 0);
    m_changed = true;
}

// Removes the row from the list alone; the stored timetable changes with the next apply(), so
// dropping the card's changes brings the row back.
void TfmVMSettingsCard::deleteRow(bool saeco)
{
    QTableWidget* list = saeco ? tbSaeco : tbEva;
    if (list->rowCount() == 0 || list->currentRow() < 0)
        return;
    if (!AskYesNo(QStringLiteral("Удалить запись?")))
        return;
    list->removeRow(list->currentRow());
    m_changed = true;
}

// Opens the card of the machine at the table's current record. The empty test comes first because
// there is then no record to take an id from.
void TfmVMSettingsCard::openMachine()
{
    if (tbVM.isEmpty())
        return;
    const int id = tbVM.fieldByName(QStringLiteral("id"))->asInteger();
    OpenInterfaceFrom(this, QStringLiteral("fiVMCard"), QString::number(id));
}

void TfmVMSettingsCard::deleteRestoreClick(bool down)
{
    m_card.markDeleted(down);
}

void TfmVMSettingsCard::refreshClick()
{
    m_card.refreshClick();
}

void TfmVMSettingsCard::deleteClick()
{
    m_card.deleteClick();
}

// The hasChanges and apply hooks from the constructor give m_card what it needs to ask about
// unsaved edits and save them.
bool TfmVMSettingsCard::canClose()
{
    return m_card.canClose();
}

void TfmVMSettingsCard::closeEvent(QCloseEvent* event)
{
    m_card.closeEvent(event);
}

} // namespace zx
