/*
 * Edits the workspace's forecast settings: two intervals in days and, for ingredients and for
 * snacks, a filter mode with a list of ids. The constructor only builds and wires the controls;
 * the first show calls load(), which copies the workspace's fields into them and fetches the names
 * for the stored ids. Edits stay in the controls and raise m_changed, until writeBack() copies
 * everything to the workspace at once. That happens on OK, or when done() asks about unsaved
 * changes and the answer is yes. m_loaded keeps the values set by load() from counting as edits.
 */
#include "logistics/priority/fmPointServicePrioritySettings.h"

#include "core/connection/JClient.h"
#include "core/connection/SystemRequests.h"
#include "core/data/Field.h"
#include "core/gui/ErrorHandler.h"
#include "core/gui/FormTranslator.h"
#include "core/text/Prompt.h"
#include "core/text/Translate.h"
#include "framework/base/CardContext.h"
#include "framework/base/FmInterface.h"
#include "framework/base/fmManager.h"
#include "framework/controls/ColumnBuilder.h"
#include "logistics/priority/ServicePriorityRules.h"
#include "logistics/priority/fmPointServicePriority.h"

#include <QComboBox>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QListWidget>
#include <QPushButton>
#include <QSpinBox>
#include <QVBoxLayout>

namespace zx {

namespace {

// The order of the items is the meaning of the stored filter value: 0 takes all, 1 only the
// listed, 2 all but the listed. filterChosen() and load() rely on these indexes.
QComboBox* filterBox(QWidget* parent, const char* name, const char* all, const char* only, const char* except)
{
    auto* box = new QComboBox(parent);
    box->setObjectName(QLatin1String(name));
    box->addItems({QString::fromUtf8(all), QString::fromUtf8(only), QString::fromUtf8(except)});
    return box;
}

QPushButton* button(QWidget* parent, const char* caption, const char* name)
{
    auto* b = new QPushButton(QString::fromUtf8(caption), parent);
    b->setObjectName(QLatin1String(name));
    return b;
}

// Reads the names for the stored ids, sorted by name. With the ids 3,7 the condition is "where id
// in (3,7)"; with none it is "where 0 = 1", because an empty "in ()" is not valid in standard SQL,
// while this still gives a result set without rows. An id that is no longer in the table yields no
// row and so drops out of the list.
QString listStatement(const char* table, const QString& stored)
{
    const QString ids = ServicePriorityIds(stored);
    return QStringLiteral("select id, name from ") + QLatin1String(table)
        + (ids.isEmpty() ? QStringLiteral(" where 0 = 1") : QStringLiteral(" where id in (") + ids + QLatin1Char(')'))
        + QStringLiteral(" order by name");
}

} // namespace

TfmPointServicePrioritySettings::TfmPointServicePrioritySettings(TfmPointServicePriority* workspace, QWidget* parent)
    : QDialog(parent), m_workspace(workspace)
{
    setObjectName(QStringLiteral("fmPointServicePrioritySettings"));
    setWindowTitle(QStringLiteral("Настройки"));
    tbContainerType.setTrackChanges(false);
    tbSnack.setTrackChanges(false);

    auto* top = new QGridLayout;
    edSaleRateInterval = new QSpinBox(this);
    edSaleRateInterval->setObjectName(QStringLiteral("edSaleRateInterval"));
    edSaleRateInterval->setRange(10, 100);
    edMaxCalculatedDelay = new QSpinBox(this);
    edMaxCalculatedDelay->setObjectName(QStringLiteral("edMaxCalculatedDelay"));
    edMaxCalculatedDelay->setRange(3, 100);
    top->addWidget(new QLabel(QStringLiteral("Интервал определения скорости продаж, дни:"), this), 0, 0);
    top->addWidget(edSaleRateInterval, 0, 1);
    top->addWidget(new QLabel(QStringLiteral("Интервал прогноза, дни:"), this), 1, 0);
    top->addWidget(edMaxCalculatedDelay, 1, 1);
    top->setColumnStretch(2, 1);

    // Builds one half of the dialog. The list and button pointers are passed by reference because
    // the widgets are created here and stored in the members; the filter must exist before the
    // call, as it is only moved into the group.
    const auto half = [this](const char* panel, const char* caption, QComboBox* filter, QListWidget*& list,
                             const char* listName, QPushButton*& addButton, const char* addName,
                             QPushButton*& removeButton, const char* removeName) {
        auto* group = new QGroupBox(QString::fromUtf8(caption), this);
        group->setObjectName(QLatin1String(panel));
        filter->setParent(group);
        list = new QListWidget(group);
        list->setObjectName(QLatin1String(listName));
        addButton = button(group, "Добавить", addName);
        removeButton = button(group, "Удалить", removeName);
        auto* buttons = new QHBoxLayout;
        buttons->addWidget(addButton);
        buttons->addWidget(removeButton);
        buttons->addStretch(1);
        auto* l = new QVBoxLayout(group);
        l->addWidget(filter);
        l->addWidget(list, 1);
        l->addLayout(buttons);
        return group;
    };
    edContainerTypeFilterType = filterBox(this, "edContainerTypeFilterType", "Учитывать все ингредиенты",
                                          "Учитывать ингредиенты:", "Не учитывать ингредиенты:");
    edSnackFilterType = filterBox(this, "edSnackFilterType", "Учитывать все снеки", "Учитывать снеки:",
                                  "Не учитывать снеки:");
    pnLeft = half("pnLeft", "Ингредиенты", edContainerTypeFilterType, grContainerType, "grContainerType",
                  btContainerTypeAdd, "btContainerTypeAdd", btContainerTypeDelete, "btContainerTypeDelete");
    pnRight = half("pnRight", "Снеки", edSnackFilterType, grSnack, "grSnack", btSnackAdd, "btSnackAdd", btSnackDelete,
                   "btSnackDelete");
    auto* halves = new QHBoxLayout;
    halves->addWidget(pnLeft, 1);
    halves->addWidget(pnRight, 1);

    pnBottom = new QWidget(this);
    pnBottom->setObjectName(QStringLiteral("pnBottom"));
    btOk = button(pnBottom, "OK", "btOk");
    btOk->setDefault(true);
    btCancel = button(pnBottom, "Отмена", "btCancel");
    auto* bottom = new QHBoxLayout(pnBottom);
    bottom->setContentsMargins(0, 0, 0, 0);
    bottom->addStretch(1);
    bottom->addWidget(btOk);
    bottom->addWidget(btCancel);

    auto* root = new QVBoxLayout(this);
    root->addLayout(top);
    root->addLayout(halves, 1);
    root->addWidget(pnBottom);
    resize(640, 420);

    // The default way to pick a value, held in a member so that it can be replaced.
    // fiContainerType picks from tbContainerType; any other interface name is treated as goods
    // from tbNomenclature, so a third kind of list would need its own branch.
    ChooseValue = [this](const QString& fiName, int& id, QString& name) {
        const bool types = fiName == QLatin1String("fiContainerType");
        return ChooseModalValue(TfmManager::findFmInterface(fiName), this,
                                types ? QStringLiteral("tbContainerType") : QStringLiteral("tbNomenclature"),
                                QStringLiteral("name"), QString(),
                                Translate(types ? QStringLiteral("Типы контейнеров") : QStringLiteral("Номенклатура")),
                                id, name);
    };
    // load() sets the same controls the user does, and their signals arrive here too; they count
    // as edits only once loading is over.
    const auto changedFlag = [this] {
        if (m_loaded)
            m_changed = true;
    };
    connect(edSaleRateInterval, &QSpinBox::valueChanged, this, changedFlag);
    connect(edMaxCalculatedDelay, &QSpinBox::valueChanged, this, changedFlag);
    // The helper is captured by copy, since the local variable is gone when the signal fires.
    connect(edContainerTypeFilterType, &QComboBox::currentIndexChanged, this, [this, changedFlag] {
        filterChosen(edContainerTypeFilterType, grContainerType, btContainerTypeAdd, btContainerTypeDelete);
        changedFlag();
    });
    connect(edSnackFilterType, &QComboBox::currentIndexChanged, this, [this, changedFlag] {
        filterChosen(edSnackFilterType, grSnack, btSnackAdd, btSnackDelete);
        changedFlag();
    });
    connect(btContainerTypeAdd, &QPushButton::clicked, this, [this] { Guarded([this] { addContainerType(); }); });
    connect(btSnackAdd, &QPushButton::clicked, this, [this] { Guarded([this] { addSnack(); }); });
    connect(btContainerTypeDelete, &QPushButton::clicked, this, [this] { Guarded([this] { removeContainerType(); }); });
    connect(btSnackDelete, &QPushButton::clicked, this, [this] { Guarded([this] { removeSnack(); }); });
    connect(btOk, &QPushButton::clicked, this, [this] { Guarded([this] { btOkClick(); }); });
    connect(btCancel, &QPushButton::clicked, this, &QDialog::reject);

    // The manager may be absent; m_registered remembers whether there is a registration to undo.
    if (TfmManager* manager = TFmInterface::fmManager()) {
        manager->addForm(this);
        manager->loadPosition(QString(), this, true);
        m_registered = true;
    }
    TranslateComponent(this);
}

TfmPointServicePrioritySettings::~TfmPointServicePrioritySettings()
{
    // Covers a dialog destroyed without passing through done(), which otherwise removes the
    // registration and clears the flag, so deleteForm() runs once for each addForm().
    if (m_registered)
        if (TfmManager* m = TFmInterface::fmManager())
            m->deleteForm(this);
}

void TfmPointServicePrioritySettings::showEvent(QShowEvent* event)
{
    QDialog::showEvent(event);
    // A dialog can be shown more than once, for example after being minimized; loading again would
    // overwrite edits that are not saved yet.
    if (!m_loaded)
        Guarded([this] { load(); });
}

void TfmPointServicePrioritySettings::resizeEvent(QResizeEvent* event)
{
    QDialog::resizeEvent(event);
    // The halves stay equal by their stretch; the bottom panel spans the
    // width by the layout.
}

void TfmPointServicePrioritySettings::load()
{
    // Stays false until the lists are filled, so if the request throws, the next show tries again.
    m_loaded = false;
    // The spin boxes clamp to their ranges: a stored sale interval of 5 appears as 10, and a
    // stored forecast interval of 200 as 100. The workspace keeps its own value until writeBack().
    edSaleRateInterval->setValue(m_workspace->SALE_RATE_INTERVAL);
    edMaxCalculatedDelay->setValue(m_workspace->MAX_CALCULATED_DELAY);
    // A stored value outside 0 to 2 is pulled to the nearest end, so 5 selects the last item
    // rather than nothing.
    edContainerTypeFilterType->setCurrentIndex(qBound(0, m_workspace->CONTAINER_TYPE_FILTER, 2));
    edSnackFilterType->setCurrentIndex(qBound(0, m_workspace->SNACK_FILTER, 2));
    // Called directly because currentIndexChanged is not emitted when the index stays the same, as
    // when the stored filter is 0 and the box already stands at 0.
    filterChosen(edContainerTypeFilterType, grContainerType, btContainerTypeAdd, btContainerTypeDelete);
    filterChosen(edSnackFilterType, grSnack, btSnackAdd, btSnackDelete);
    tbContainerType.close();
    tbContainerType.SQL = {listStatement("tbContainerType", m_workspace->CONTAINER_TYPE_IDS)};
    tbSnack.close();
    tbSnack.SQL = {listStatement("tbNomenclature", m_workspace->SNACK_IDS)};
    TSystemRequests(TCardContext::requireConnection()).selectTables({&tbContainerType, &tbSnack}, 30);
    for (auto [t, list] : {std::pair{&tbContainerType, grContainerType}, std::pair{&tbSnack, grSnack}}) {
        // Clearing first keeps a repeated load from listing the items twice.
        list->clear();
        for (t->first(); !t->eof(); t->next()) {
            auto* item = new QListWidgetItem(t->fieldByName(QStringLiteral("name"))->asString(), list);
            // The id travels with the item under UserRole; listIds() reads it back from there, and
            // the text is only for display.
            item->setData(Qt::UserRole, t->fieldByName(QStringLiteral("id"))->asInteger());
        }
        // remove() works on the current item, so a filled list starts with one selected.
        if (list->count() > 0)
            list->setCurrentRow(0);
    }
    m_loaded = true;
    m_changed = false;
}

// The list and its buttons are usable only for filters 1 and 2. With filter 0 they are greyed but
// the items stay, so writeBack() still stores their ids and switching the filter back brings the
// same list into use.
void TfmPointServicePrioritySettings::filterChosen(QComboBox* filter, QListWidget* list, QPushButton* add,
                                                   QPushButton* remove)
{
    const bool on = filter->currentIndex() == 1 || filter->currentIndex() == 2;
    list->setEnabled(on);
    add->setEnabled(on);
    remove->setEnabled(on);
    QPalette p = list->palette();
    // The colour comes from the dialog's palette, not the list's, because the list's own Base may
    // already be the grey set by an earlier call.
    p.setColor(QPalette::Base, palette().color(on ? QPalette::Base : QPalette::Button));
    list->setPalette(p);
}

void TfmPointServicePrioritySettings::add(QListWidget* list, const QString& fiName)
{
    int id = 0;
    QString name;
    // A cancelled choice or an id that is not positive leaves the list and m_changed untouched.
    if (!ChooseValue(fiName, id, name) || id <= 0)
        return;
    auto* item = new QListWidgetItem(name, list);
    item->setData(Qt::UserRole, id);
    list->setCurrentItem(item);
    m_changed = true;
}

void TfmPointServicePrioritySettings::remove(QListWidget* list)
{
    if (list->count() == 0 || !list->currentItem())
        return;
    if (!AskOkCancel(QStringLiteral("Запись будет удалена.")))
        return;
    // takeItem() hands the item over to the caller, so it has to be deleted here.
    delete list->takeItem(list->currentRow());
    m_changed = true;
}

void TfmPointServicePrioritySettings::addContainerType()
{
    add(grContainerType, QStringLiteral("fiContainerType"));
}

void TfmPointServicePrioritySettings::addSnack()
{
    add(grSnack, QStringLiteral("fiNomenclature"));
}

void TfmPointServicePrioritySettings::removeContainerType()
{
    remove(grContainerType);
}

void TfmPointServicePrioritySettings::removeSnack()
{
    remove(grSnack);
}

// Joins the ids in the order shown, for example 7,3, where newly added items come last; an empty
// list gives an empty string. The next load() passes this text to listStatement().
QString TfmPointServicePrioritySettings::listIds(const QListWidget* list)
{
    QStringList ids;
    for (int i = 0; i < list->count(); ++i)
        ids << QString::number(list->item(i)->data(Qt::UserRole).toInt());
    return ids.join(QLatin1Char(','));
}

// Copies all six settings together, whichever was edited. Clearing m_changed keeps done() from
// asking again, and m_saved records the save independently of the dialog's result code.
void TfmPointServicePrioritySettings::writeBack()
{
    m_workspace->SALE_RATE_INTERVAL = edSaleRateInterval->value();
    m_workspace->MAX_CALCULATED_DELAY = edMaxCalculatedDelay->value();
    m_workspace->CONTAINER_TYPE_FILTER = edContainerTypeFilterType->currentIndex();
    m_workspace->SNACK_FILTER = edSnackFilterType->currentIndex();
    m_workspace->CONTAINER_TYPE_IDS = listIds(grContainerType);
    m_workspace->SNACK_IDS = listIds(grSnack);
    m_changed = false;
    m_saved = true;
}

void TfmPointServicePrioritySettings::btOkClick()
{
    // Must come before accept(), which ends in done(): with m_changed still set, the user would be
    // asked to save right after pressing OK. Without edits the workspace is not touched and
    // m_saved is not set.
    if (m_changed)
        writeBack();
    accept();
}

// OK, Cancel and closing the window all end here, so the question about unsaved changes is asked
// in one place.
void TfmPointServicePrioritySettings::done(int result)
{
    if (m_changed) {
        // Cancel returns before QDialog::done(), so the dialog stays open with its edits. Yes
        // saves but keeps the result passed in: after the Cancel button the settings are written
        // although the result is Rejected.
        const int answer = AskYesNoCancel(QStringLiteral("Сохранить изменения?"));
        if (answer == idCancel)
            return;
        if (answer == idYes)
            writeBack();
        else
            m_changed = false;
    }
    if (m_registered) {
        // Cleared before the call so that the destructor does not remove the form a second time.
        m_registered = false;
        if (TfmManager* m = TFmInterface::fmManager())
            m->deleteForm(this);
    }
    QDialog::done(result);
}

} // namespace zx
