/*
 * Defines what the step list, the step group list and the step group card show, and holds the
 * pointer through which other code reaches the module. Each form handler wraps the selection and
 * form it is given in a TCover, sets the table and its FROM text, then adds the columns. The
 * constructor publishes the module for instance(), and the destructor removes the interfaces
 * before it withdraws that pointer.
 */
#include "tasks/steps/dmSync.h"

#include "framework/base/FmInterface.h"
#include "framework/forms/Cover.h"

namespace zx {

namespace {
// Not an owner: the constructor sets it and the destructor clears it, so instance() gives null
// before the module is made and after it is gone.
TdmSync* g_dmSync = nullptr;

const QString kPosted = QStringLiteral("*");
} // namespace

void SetUpStepListColumns(TCover& c)
{
    // The alias Main set in the FROM text must stay, because the column expressions below refer to
    // it.
    c.setTable(QStringLiteral("tbStep"));
    c.setFrom(QStringLiteral("tbStep Main"));
    c.addCol(QStringLiteral("Main.id"));
    c.addCol(QStringLiteral("Main.isDeleted"), QString(), kPosted);
    c.addCol(QStringLiteral("Main.name"), QString(), kPosted).AddColumn(QStringLiteral("Наименование | Задача"));
    // The text lists the link field, the joined table, its key and the field to show, so the list
    // gets the type's name instead of its number.
    c.addLJCol(QStringLiteral("Main.stepType_id tbStepType id name"), QStringLiteral("stepType"))
        .AddColumn(QStringLiteral("Тип | Задача"));
    c.addLJCol(QStringLiteral("Main.stepGroup_id tbStepGroup id name"), QStringLiteral("stepGroup"))
        .AddColumn(QStringLiteral("Группа | Задача"));
    c.addCol(QStringLiteral("Main.stepStatus")).AddColumn(QStringLiteral("Запущена | Задача"), QStringLiteral("Check"));
    c.addCol(QStringLiteral("Main.lastStarted")).AddColumn(QStringLiteral("Запущено | Последний запуск"));
    c.addLJCol(QStringLiteral("Main.start_user_id tbUser id name"), QStringLiteral("start_user"))
        .AddColumn(QStringLiteral("Пользователь | Последний запуск"));
    c.addCol(QStringLiteral("Main.lastFinished")).AddColumn(QStringLiteral("Завершено | Последний запуск"));
    c.addLJCol(QStringLiteral("Main.termination_user_id tbUser id name"), QStringLiteral("termination_user"))
        .AddColumn(QStringLiteral("Прервано | Последний запуск"));
    c.addCol(QStringLiteral("Main.lastErrorDescr"))
        .AddColumn(QStringLiteral("Ошибка | Последний запуск"), QStringLiteral("Memo"));
    c.addCol(QStringLiteral("Main.nextStart")).AddColumn(QStringLiteral("Время | Следующий запуск"));
    c.addCol(QStringLiteral("Main.errorRepeatCount"))
        .AddColumn(QStringLiteral("Кол-во попыток | Выполнение с ошибкой"));
    c.addCol(QStringLiteral("Main.errorPause")).AddColumn(QStringLiteral("Пауза, сек. | Выполнение с ошибкой"));
    c.addLJCol(QStringLiteral("Main.success_step_id tbStep id name"), QStringLiteral("success_step"))
        .AddColumn(QStringLiteral("При успешном выполнении | Следующая задача"));
    c.addLJCol(QStringLiteral("Main.error_step_id tbStep id name"), QStringLiteral("error_step"))
        .AddColumn(QStringLiteral("При выполнении с ошибкой | Следующая задача"));
}

TdmSync::TdmSync(QObject* parent) : QObject(parent)
{
    // The object name is the first part of names such as "dmSync.fiStep"; a different name here
    // would break that lookup.
    setObjectName(QStringLiteral("dmSync"));
    g_dmSync = this;
}

TdmSync::~TdmSync()
{
    uninstallInterfaces();
    // If a second module was made while this one lived, the pointer already refers to the second,
    // and it must survive this destructor.
    if (g_dmSync == this)
        g_dmSync = nullptr;
}

TdmSync* TdmSync::instance()
{
    return g_dmSync;
}

void TdmSync::uninstallInterfaces()
{
    // The QPointer turns null by itself when the object has already been destroyed with its
    // window, and deleting null does nothing, so repeated calls do no harm.
    delete m_interfaces.data();
    m_interfaces = nullptr;
}

void TdmSync::fiStepFormCreate(TFmCreateArgs& a)
{
    TCover c = getCover(a.sel, a.fm);
    SetUpStepListColumns(c);
}

void TdmSync::fiStepGroupFormCreate(TFmCreateArgs& a)
{
    TCover c = getCover(a.sel, a.fm);
    c.setTable(QStringLiteral("tbStepGroup"));
    c.setFrom(QStringLiteral("tbStepGroup Main"));
    c.addCol(QStringLiteral("Main.id"));
    c.addCol(QStringLiteral("Main.isDeleted"), QString(), kPosted);
    c.addCol(QStringLiteral("Main.name"), QString(), kPosted).AddColumn(QStringLiteral("Наименование"));
}

void TdmSync::fiStepGroupCardFormCreate(TFmCreateArgs& a)
{
    // Same table and columns as the group list, but the name goes through AddField instead of
    // AddColumn.
    TCover c = getCover(a.sel, a.fm);
    c.setTable(QStringLiteral("tbStepGroup"));
    c.setFrom(QStringLiteral("tbStepGroup Main"));
    c.addCol(QStringLiteral("Main.id"));
    c.addCol(QStringLiteral("Main.isDeleted"), QString(), kPosted);
    c.addCol(QStringLiteral("Main.name"), QString(), kPosted)
        .AddField(QStringLiteral("Наименование"), QString(), nullptr, true);
}

} // namespace zx
