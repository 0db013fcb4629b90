#include "audit/frTalento.h"

#include "audit/fmTalentoReceipt.h"
#include "audit/formats/AuditFormatsServices.h"
#include "core/gui/ErrorHandler.h"
#include "core/gui/FormTranslator.h"
#include "core/services/KernelAPI.h"
#include "core/text/Error.h"
#include "core/text/Prompt.h"
#include "core/text/TextHelpers.h"
#include "core/text/Translate.h"

#include <QColor>
#include <QComboBox>
#include <QDateEdit>
#include <QEvent>
#include <QFont>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QSignalBlocker>
#include <QTimer>
#include <QToolButton>
#include <QTreeWidget>
#include <QVBoxLayout>

#include <algorithm>

namespace zx {

namespace {

constexpr int kTalentoTimeoutSec = 180;
constexpr int kTalentoDrinkRole = Qt::UserRole + 1;

QTreeWidget* frTalentoTree(QWidget* parent, const char* name)
{
    auto* tree = new QTreeWidget(parent);
    tree->setObjectName(QLatin1String(name));
    tree->setColumnCount(2);
    tree->setHeaderHidden(true);
    tree->header()->setSectionResizeMode(0, QHeaderView::Stretch);
    tree->setColumnWidth(1, 170);
    return tree;
}

// The category item of a tree by its caption, made when missing.
QTreeWidgetItem* frTalentoCategory(QTreeWidget* tree, const QString& caption)
{
    for (int n = 0; n < tree->topLevelItemCount(); ++n)
        if (tree->topLevelItem(n)->text(0) == caption && tree->topLevelItem(n)->childCount() > 0)
            return tree->topLevelItem(n);
    auto* item = new QTreeWidgetItem(tree, {caption});
    QFont bold = item->font(0);
    bold.setBold(true);
    item->setFont(0, bold);
    item->setFirstColumnSpanned(true);
    return item;
}

void frTalentoSetList(QComboBox* list, const std::vector<TTalentoSettingItem>& items, qint64 value)
{
    const QSignalBlocker block(list);
    list->clear();
    for (const TTalentoSettingItem& i : items)
        list->addItem(Translate(i.text), i.value);
    int at = list->findData(value);
    if (at < 0) {
        // What the machine holds beyond the list is shown and kept.
        list->addItem(QString::number(value), value);
        at = list->count() - 1;
    }
    list->setCurrentIndex(at);
}

} // namespace

TfrTalento::TfrTalento(QWidget* parent, TKernelSource kernel, TTerminalSource terminal)
    : TInternalFrame(parent), m_kernel(std::move(kernel)), m_terminal(std::move(terminal))
{
    setObjectName(QStringLiteral("TfrTalento"));
    const auto button = [&](const char* name, const char* caption) {
        auto* b = new QPushButton(QString::fromUtf8(caption), this);
        b->setObjectName(QLatin1String(name));
        return b;
    };

    gbState = new QGroupBox(this);
    gbState->setObjectName(QStringLiteral("gbState"));
    btStateRefresh = button("btStateRefresh", "Обновить");
    trState = frTalentoTree(gbState, "trState");
    auto* stateLayout = new QVBoxLayout(gbState);
    stateLayout->addWidget(btStateRefresh, 0, Qt::AlignLeft);
    stateLayout->addWidget(trState, 1);

    gbSettings = new QGroupBox(QStringLiteral(" Настройки"), this);
    gbSettings->setObjectName(QStringLiteral("gbSettings"));
    btSettingsRefresh = button("btSettingsRefresh", "Обновить");
    btSettingsSave = button("btSettingsSave", "Сохранить");
    btSettingsSave->setEnabled(false);
    trSettings = frTalentoTree(gbSettings, "trSettings");
    trSettings->setEnabled(false);
    edHint = new QPlainTextEdit(gbSettings);
    edHint->setObjectName(QStringLiteral("edHint"));
    edHint->setReadOnly(true);
    edHint->setMaximumHeight(64);
    auto* settingsButtons = new QHBoxLayout;
    settingsButtons->addWidget(btSettingsRefresh);
    settingsButtons->addWidget(btSettingsSave);
    settingsButtons->addStretch(1);
    auto* settingsLayout = new QVBoxLayout(gbSettings);
    settingsLayout->addLayout(settingsButtons);
    settingsLayout->addWidget(trSettings, 1);
    settingsLayout->addWidget(edHint);

    gbRecipes = new QGroupBox(QStringLiteral(" Рецептура напитков"), this);
    gbRecipes->setObjectName(QStringLiteral("gbRecipes"));
    btRecipesRefresh = button("btRecipesRefresh", "Обновить");
    btRecipesSave = button("btRecipesSave", "Сохранить");
    btRecipesSave->setEnabled(false);
    trRecipes = frTalentoTree(gbRecipes, "trRecipes");
    trRecipes->setColumnCount(3);
    // The type name wants the room, not the drink's button.
    trRecipes->header()->setStretchLastSection(false);
    trRecipes->setColumnWidth(1, 130);
    trRecipes->setColumnWidth(2, 30);
    auto* recipeButtons = new QHBoxLayout;
    recipeButtons->addWidget(btRecipesRefresh);
    recipeButtons->addWidget(btRecipesSave);
    recipeButtons->addStretch(1);
    auto* recipesLayout = new QVBoxLayout(gbRecipes);
    recipesLayout->addLayout(recipeButtons);
    recipesLayout->addWidget(trRecipes, 1);

    auto* layout = new QHBoxLayout(this);
    layout->addWidget(gbState, 1);
    layout->addWidget(gbSettings, 1);
    layout->addWidget(gbRecipes, 1);

    // The settings rows, each with its editor; filled by the first reading.
    const auto& rows = TalentoSettingRows();
    for (size_t n = 0; n < rows.size(); ++n) {
        const TTalentoSettingRow& r = rows[n];
        QTreeWidgetItem* parentItem = frTalentoCategory(trSettings, Translate(r.category));
        auto* item = new QTreeWidgetItem(parentItem, {Translate(r.caption)});
        QWidget* editor = nullptr;
        if (r.kind == TTalentoSettingKind::Time) {
            auto* line = new QLineEdit(trSettings);
            line->setInputMask(QString());
            connect(line, &QLineEdit::editingFinished, this, [line] {
                if (const std::optional<qint64> t = ParseTalentoTime(line->text()))
                    line->setText(TalentoTimeText(*t));
            });
            editor = line;
        } else if (r.kind == TTalentoSettingKind::Date) {
            auto* date = new QDateEdit(trSettings);
            date->setDisplayFormat(QStringLiteral("dd.MM.yyyy"));
            date->setDateRange(QDate(2000, 1, 1), QDate(2099, 12, 31));
            editor = date;
        } else {
            auto* list = new QComboBox(trSettings);
            frTalentoSetList(list, r.items, r.items.empty() ? 0 : r.items.front().value);
            editor = list;
        }
        editor->setObjectName(QStringLiteral("edSetting%1").arg(n));
        editor->installEventFilter(this);
        if (r.shaded) {
            item->setBackground(0, QColor(238, 238, 238));
            item->setBackground(1, QColor(238, 238, 238));
        }
        trSettings->setItemWidget(item, 1, editor);
        m_settingEditors.push_back(editor);
        m_settingRows.push_back(item);
    }
    trSettings->expandAll();
    if (auto* type = qobject_cast<QComboBox*>(m_settingEditors[size_t(TalentoWasteTypeRow())]))
        connect(type, &QComboBox::currentIndexChanged, this, [this] { wasteTypeChanged(); });
    connect(trSettings, &QTreeWidget::currentItemChanged, this,
            [this](QTreeWidgetItem* current, QTreeWidgetItem*) { settingsRowChanged(current); });

    // The overview of the twenty drinks.
    for (int d = 1; d <= 10; ++d) {
        auto* category = new QTreeWidgetItem(trRecipes, {TranslateFmt(QStringLiteral("Напиток %"), {d})});
        QFont bold = category->font(0);
        bold.setBold(true);
        category->setFont(0, bold);
        for (int drink : {d, d + 10}) {
            auto* item = new QTreeWidgetItem(
                category, {drink > 10 ? QStringLiteral("X2") : Translate(QStringLiteral("Стандартный"))});
            item->setData(0, kTalentoDrinkRole, drink);
            auto* open = new QToolButton(trRecipes);
            open->setObjectName(QStringLiteral("btDrink%1").arg(drink));
            open->setText(QStringLiteral("…"));
            connect(open, &QToolButton::clicked, this, [this, drink] { Guarded([&] { editDrink(drink); }); });
            trRecipes->setItemWidget(item, 2, open);
        }
    }
    trRecipes->expandAll();

    connect(btStateRefresh, &QPushButton::clicked, this, [this] { Guarded([this] { refreshState(); }); });
    connect(btSettingsRefresh, &QPushButton::clicked, this, [this] { Guarded([this] { refreshSettings(); }); });
    connect(btSettingsSave, &QPushButton::clicked, this, [this] {
        Guarded([this] {
            snapWasteCount();
            writeSettings();
        });
    });
    connect(btRecipesRefresh, &QPushButton::clicked, this, [this] { Guarded([this] { refreshRecipes(); }); });
    connect(btRecipesSave, &QPushButton::clicked, this, [this] { Guarded([this] { writeRecipes(); }); });

    tmStateAge = new QTimer(this);
    tmStateAge->setObjectName(QStringLiteral("tmStateAge"));
    tmStateAge->setInterval(5000);
    connect(tmStateAge, &QTimer::timeout, this, [this] { updateStateCaption(); });

    drinkEditor = [](TfmTalentoReceipt& dialog) { dialog.exec(); };
    TranslateComponent(this);
    updateStateCaption();
}

TfrTalento::~TfrTalento() = default;

void TfrTalento::prepare()
{
    show();
}

int TfrTalento::terminal() const
{
    return m_terminal ? m_terminal() : 0;
}

void TfrTalento::updateStateCaption()
{
    QString caption = QLatin1Char(' ') + Translate(QStringLiteral("Текущее состояние"));
    if (stateTime.isValid()) {
        const double days = double(stateTime.msecsTo(QDateTime::currentDateTime())) / 86400000.0;
        caption += QStringLiteral(" (") + PeriodToText(days) + QLatin1Char(' ') + Translate(QStringLiteral("назад"))
                   + QLatin1Char(')');
    }
    gbState->setTitle(caption);
}

void TfrTalento::refreshState()
{
    const QByteArray block = m_kernel().readTalentoState(terminal(), kTalentoTimeoutSec);
    stateTime = QDateTime::currentDateTime();
    trState->clear();
    for (const TTalentoStateRow& row : DecodeTalentoState(block)) {
        QTreeWidgetItem* parentItem = row.category.isEmpty() ? nullptr : frTalentoCategory(trState, row.category);
        auto* item = parentItem ? new QTreeWidgetItem(parentItem, {row.caption, row.value})
                                : new QTreeWidgetItem(trState, {row.caption, row.value});
        item->setToolTip(1, row.value);
    }
    trState->expandAll();
    updateStateCaption();
    tmStateAge->start();
}

QString TfrTalento::stateValue(const QString& caption) const
{
    for (QTreeWidgetItemIterator it(trState); *it; ++it)
        if ((*it)->text(0) == caption)
            return (*it)->text(1);
    return QString();
}

// ---- Settings

void TfrTalento::fillSettings(const QByteArray& block)
{
    const TTalentoSettings s = TTalentoSettings::decode(block);
    const auto& rows = TalentoSettingRows();
    for (size_t n = 0; n < rows.size(); ++n) {
        const TTalentoSettingRow& r = rows[n];
        QWidget* editor = m_settingEditors[n];
        const qint64 v = s.values[n];
        if (auto* line = qobject_cast<QLineEdit*>(editor)) {
            line->setText(TalentoTimeText(v));
        } else if (auto* date = qobject_cast<QDateEdit*>(editor)) {
            date->setDate(QDate::fromJulianDay(v));
        } else if (auto* list = qobject_cast<QComboBox*>(editor)) {
            frTalentoSetList(list,
                             int(n) == TalentoWasteCountRow() ? TalentoWasteCountItems(s.values[size_t(TalentoWasteTypeRow())])
                                                              : r.items,
                             v);
        }
    }
}

TTalentoSettings TfrTalento::rowSettings() const
{
    TTalentoSettings s;
    s.kept = m_kept;
    s.fahrenheit = false;
    const auto& rows = TalentoSettingRows();
    for (size_t n = 0; n < rows.size(); ++n) {
        QWidget* editor = m_settingEditors[n];
        if (auto* line = qobject_cast<QLineEdit*>(editor)) {
            const std::optional<qint64> t = ParseTalentoTime(line->text());
            // A time that does not exist would switch the function off unseen.
            if (!t)
                throw Error(TranslateFmt(QStringLiteral("Неверное время \"%\" в строке \"%\"."),
                                         {line->text(), Translate(rows[n].caption)}));
            s.values.push_back(*t);
        } else if (auto* date = qobject_cast<QDateEdit*>(editor)) {
            s.values.push_back(date->date().toJulianDay());
        } else {
            s.values.push_back(qobject_cast<QComboBox*>(editor)->currentData().toLongLong());
        }
    }
    return s;
}

bool TfrTalento::settingsChanged() const
{
    if (!m_settingsRead)
        return false;
    // A machine in Fahrenheit, or with bytes the rebuild clears, differs from
    // its own rebuild: only an edit counts as a change.
    return rowSettings().rebuild() != TTalentoSettings::decode(m_settingsLast).rebuild();
}

void TfrTalento::refreshSettings()
{
    if (settingsChanged()) {
        const int answer = AskYesNoCancel(QStringLiteral("Сохранить изменения настроек Talento?"));
        if (answer == idCancel)
            return;
        if (answer == idYes)
            writeSettings();
    }
    const QByteArray block = m_kernel().readTalentoSettings(terminal(), kTalentoTimeoutSec);
    // A block of another length would be rebuilt with the machine's other
    // settings zeroed.
    if (block.size() != TTalentoSettings::kSize)
        throw Error(TranslateFmt(QStringLiteral("Некорректная длина (%)."), {int(block.size())}));
    m_settingsLast = block;
    m_kept = block.left(2);
    m_fahrenheit = quint8(block[3]) == 1;
    fillSettings(block);
    m_settingsRead = true;
    trSettings->setEnabled(true);
    btSettingsSave->setEnabled(true);
}

void TfrTalento::writeSettings()
{
    const QByteArray sent = rowSettings().rebuild();
    const QByteArray back = m_kernel().writeTalentoSettings(terminal(), sent, kTalentoTimeoutSec);
    if (back == sent) {
        ShowInfo(QStringLiteral("Настройки успешно сохранены."));
    } else {
        ShowWarning(Translate(QStringLiteral("Возвращённые настройки не совпадают с отправленными настройками."))
                    + QLatin1Char('\n') + StrToHex(sent) + QLatin1Char('\n') + StrToHex(back));
        fillSettings(sent);
    }
    m_settingsLast = back;
}

QString TfrTalento::settingText(int row) const
{
    QWidget* editor = m_settingEditors.at(size_t(row));
    if (auto* line = qobject_cast<QLineEdit*>(editor))
        return line->text();
    if (auto* date = qobject_cast<QDateEdit*>(editor))
        return date->date().toString(QStringLiteral("dd.MM.yyyy"));
    return qobject_cast<QComboBox*>(editor)->currentText();
}

void TfrTalento::setSettingText(int row, const QString& text)
{
    QWidget* editor = m_settingEditors.at(size_t(row));
    trSettings->setCurrentItem(m_settingRows.at(size_t(row)));
    if (auto* line = qobject_cast<QLineEdit*>(editor)) {
        line->setText(text);
        emit line->editingFinished();
    } else if (auto* date = qobject_cast<QDateEdit*>(editor)) {
        date->setDate(QDate::fromString(text, QStringLiteral("dd.MM.yyyy")));
    } else {
        auto* list = qobject_cast<QComboBox*>(editor);
        list->setCurrentIndex(list->findText(text));
    }
}

void TfrTalento::wasteTypeChanged()
{
    auto* type = qobject_cast<QComboBox*>(m_settingEditors[size_t(TalentoWasteTypeRow())]);
    auto* count = qobject_cast<QComboBox*>(m_settingEditors[size_t(TalentoWasteCountRow())]);
    frTalentoSetList(count, TalentoWasteCountItems(type->currentData().toLongLong()), count->currentData().toLongLong());
}

void TfrTalento::snapWasteCount()
{
    auto* type = qobject_cast<QComboBox*>(m_settingEditors[size_t(TalentoWasteTypeRow())]);
    auto* count = qobject_cast<QComboBox*>(m_settingEditors[size_t(TalentoWasteCountRow())]);
    const auto items = TalentoWasteCountItems(type->currentData().toLongLong());
    const qint64 v = count->currentData().toLongLong();
    const bool listed = std::any_of(items.begin(), items.end(), [&](const TTalentoSettingItem& i) { return i.value == v; });
    if (!listed)
        frTalentoSetList(count, items, items.front().value);
}

void TfrTalento::settingsRowChanged(QTreeWidgetItem* current)
{
    snapWasteCount();
    QString hint;
    const auto& rows = TalentoSettingRows();
    for (size_t n = 0; n < m_settingRows.size(); ++n)
        if (m_settingRows[n] == current)
            hint = Translate(rows[n].hint);
    edHint->setPlainText(hint);
}

// ---- Recipes

bool TfrTalento::recipesChanged() const
{
    return m_recipesReadOnce && m_recipes != m_recipesRead;
}

void TfrTalento::fillRecipes()
{
    for (QTreeWidgetItemIterator it(trRecipes); *it; ++it) {
        const int drink = (*it)->data(0, kTalentoDrinkRole).toInt();
        if (drink > 0)
            (*it)->setText(1, TalentoDrinkTypeName(TalentoDrinkType(m_recipes, drink)));
    }
}

QString TfrTalento::drinkText(int drink) const
{
    for (QTreeWidgetItemIterator it(trRecipes); *it; ++it)
        if ((*it)->data(0, kTalentoDrinkRole).toInt() == drink)
            return (*it)->text(1);
    return QString();
}

void TfrTalento::refreshRecipes()
{
    if (recipesChanged()) {
        const int answer = AskYesNoCancel(QStringLiteral("Сохранить изменения рецептур Talento?"));
        if (answer == idCancel)
            return;
        if (answer == idYes)
            writeRecipes();
    }
    const QByteArray block = m_kernel().readTalentoRecipes(terminal(), kTalentoTimeoutSec);
    if (block.size() != kTalentoRecipesSize)
        throw Error(Translate(QStringLiteral("Некорректная длина (")) + QString::number(block.size())
                    + QStringLiteral(")."));
    m_recipesRead = block;
    m_recipes = block;
    m_recipesReadOnce = true;
    fillRecipes();
    btRecipesSave->setEnabled(true);
}

void TfrTalento::writeRecipes()
{
    const QByteArray sent = m_recipes;
    const QByteArray back = m_kernel().writeTalentoRecipes(terminal(), sent, kTalentoTimeoutSec);
    if (back == sent) {
        ShowInfo(QStringLiteral("Рецептуры успешно сохранены."));
    } else {
        ShowWarning(QStringLiteral("Возвращённые рецептуры не совпадают с отправленными рецептурами."));
        fillRecipes();
    }
    m_recipesRead = back;
    m_recipes = back;
}

void TfrTalento::editDrink(int drink)
{
    if (!m_recipesReadOnce) {
        refreshRecipes();
        if (!m_recipesReadOnce)
            return;
    }
    const QByteArray record = TalentoDrinkRecord(m_recipes, drink);
    if (record.isEmpty())
        return;
    TfmTalentoReceipt dialog(this);
    dialog.setWindowTitle(TalentoDrinkCaption(drink));
    dialog.setRecord(record);
    drinkEditor(dialog);
    if (!dialog.accepted)
        return;
    m_recipes = TalentoWithDrinkRecord(m_recipes, drink, dialog.record);
    fillRecipes();
}

void TfrTalento::beforeClose()
{
    if (settingsChanged()) {
        const int answer = AskYesNoCancel(QStringLiteral("Сохранить изменения настроек Talento?"));
        if (answer == idCancel)
            throw Abort();
        if (answer == idYes)
            writeSettings();
    }
    if (recipesChanged()) {
        const int answer = AskYesNoCancel(QStringLiteral("Сохранить изменения рецептур Talento?"));
        if (answer == idCancel)
            throw Abort();
        if (answer == idYes)
            writeRecipes();
    }
}

} // namespace zx
