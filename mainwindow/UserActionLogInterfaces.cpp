#include "mainwindow/UserActionLogInterfaces.h"

#include "framework/forms/Cover.h"

namespace zx {

TUserActionLogInterfaces::TUserActionLogInterfaces(QObject* owner) : QObject(owner)
{
    setObjectName(QStringLiteral("UserActionLogInterfaces"));
    fiUserActionLog =
        NewListInterface(owner, QStringLiteral("fiUserActionLog"), QStringLiteral("Лог действий пользователей"));
    fiUserActionLog->OnFormCreate = [this](TFmCreateArgs& a) { fiUserActionLogFormCreate(a); };
}

void TUserActionLogInterfaces::fiUserActionLogFormCreate(TFmCreateArgs& a)
{
    TCover c = getCover(a.sel, a.fm);
    c.setTable(QStringLiteral("tbUserActionLog"));
    c.setFrom(QStringLiteral("tbUserActionLog Main"));
    c.setCanInsert(false);
    c.setCanCopyRec(false);
    c.setCanEdit(false);
    c.setCanDelete(false);
    c.setCanDeleteMark(false);
    c.setGridEditing(false);
    c.addDateIntervalFilter(QStringLiteral("dt"), QStringLiteral("Время действия"));

    const auto col = [&c](const char* expression, const char* caption, const char* kind = nullptr, int sum = 0) {
        c.addCol(QLatin1String(expression))
            .AddColumn(QString::fromUtf8(caption), kind ? QLatin1String(kind) : QString(), sum);
    };
    const auto join = [&c](const char* spec, const char* alias, const char* caption) {
        c.addLJCol(QLatin1String(spec), alias ? QLatin1String(alias) : QString())
            .AddColumn(QString::fromUtf8(caption));
    };
    c.addCol(QStringLiteral("Main.id"));
    col("Main.dt", "Время | Действие");
    join("Main.userActionType_id tbUserActionType id name", nullptr, "Тип | Действие");
    join("Main.sys_user_id tbUser id name", nullptr, "Пользователь | Действие");
    join("Main.userActionResult_id tbUserActionResult id name", nullptr, "Результат | Действие");
    col("Main.amount", "Сумма | Действие", nullptr, 1);
    col("Main.descr", "Описание | Действие", "Memo");
    col("Main.err", "Ошибка | Действие", "Memo");
    col("Main.terminal_id", "№ | Терминал");
    join("Main.terminal_id tbTerminal id hardware_version", "hardware_version", "Версия устройства | Терминал");
    join("Main.terminal_id tbTerminal id software_version", "software_version", "Версия ПО | Терминал");
    join("Main.vm_id tbVM id vmModel_id tbVMModel id manufacturer_id tbManufacturer id name", "manufacturer",
         "Производитель | Торговый автомат");
    join("Main.vm_id tbVM id vmModel_id tbVMModel id name", "vmModel", "Модель | Торговый автомат");
    join("Main.vm_id tbVM id serialNumber", "serialNumber", "Серийный номер | Торговый автомат");
    join("Main.vm_id tbVM id vmModel_id tbVMModel id vmKind_id tbVMKind id name", "vmKind",
         "Тип | Торговый автомат");
    join("Main.vm_id tbVM id point_id tbPoint id subdivision_id tbSubdivision id name", "subdivision",
         "Подразделение | Торговый автомат");
    join("Main.vm_id tbVM id point_id tbPoint id name", "point", "Торговая точка | Торговый автомат");
    join("Main.vm_id tbVM id location", "location", "Местоположение | Торговый автомат");
}

} // namespace zx
