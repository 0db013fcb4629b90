#include "framework/forms/CardLinks.h"

#include "core/connection/JClient.h"
#include "core/connection/SystemRequests.h"
#include "core/data/Field.h"
#include "core/data/JTable.h"
#include "core/text/Error.h"
#include "core/text/Prompt.h"
#include "framework/base/Availability.h"
#include "framework/base/FmInterface.h"
#include "framework/dialogs/fmMerge.h"
#include "framework/dialogs/fmMergeProgress.h"

namespace zx {

QString LinkedWindowKey(int tableId, qint64 recordId)
{
    return QString::number(tableId) + QLatin1Char('-') + QString::number(recordId);
}

TFmInterface* FindInterfaceByFormClass(const QString& formClass)
{
    for (TFmInterface* fi : TFmInterface::registry())
        if (fi->FormClass.compare(formClass, Qt::CaseInsensitive) == 0)
            return fi;
    return nullptr;
}

void TCardLinks::bindAction(QAction* action, const QString& formClass)
{
    if (TFmInterface* fi = FindInterfaceByFormClass(formClass))
        TAvailability::bindInterface(action, fi->objectName());
    else
        TAvailability::apply(action, false);
}

qint64 TCardLinks::recordId() const
{
    if (!table || !table->active() || table->isEmpty())
        return 0;
    const TField* id = table->findField(QStringLiteral("id"));
    return id && !id->isNull() ? id->asLargeInt() : 0;
}

QWidget* TCardLinks::open(const QString& formClass, const QVariantList& values)
{
    TFmInterface* target = FindInterfaceByFormClass(formClass);
    if (!target)
        return nullptr;
    return target->open(values, LinkedWindowKey(tableId, recordId()), modal);
}

bool TCardLinks::saveFirst(bool alsoWhenChanged)
{
    const bool unsaved = recordId() < 1 || (alsoWhenChanged && HasChanges && HasChanges());
    if (!unsaved)
        return true;
    if (!AskYesNo(QStringLiteral("Перед выполнением операции необходимо сохранить изменения. Сохранить изменения?")))
        return false;
    if (!SaveRecord)
        throw Error(QStringLiteral("Card cannot be saved (TCardLinks)."));
    SaveRecord();
    return recordId() > 0;
}

QWidget* TCardLinks::openHistory()
{
    if (recordId() <= 0 || updateTable.isEmpty())
        return nullptr;
    return open(QString::fromLatin1(kHistory),
                {QStringLiteral("parentFmInterface"), fi ? fi->objectName() : QString()});
}

QWidget* TCardLinks::openRegMoving()
{
    if (!saveFirst(false))
        return nullptr;
    return open(QString::fromLatin1(kRegMoving), {});
}

QWidget* TCardLinks::openDocSubordination()
{
    if (!saveFirst(false))
        return nullptr;
    return open(QString::fromLatin1(kDocSubordination), {});
}

QString TCardLinks::mergeNameField(const TJTable& table, const QString& firstRowField)
{
    return table.findField(QStringLiteral("name")) ? QStringLiteral("name") : firstRowField;
}

int TCardLinks::startMerge()
{
    if (!saveFirst(true))
        return 0;
    const QString nameField = mergeNameField(*table, firstRowField);
    qint64 first = 0;
    qint64 second = 0;
    QString firstName, secondName;
    bool ok = false;
    if (ExecMergeDialog) {
        ok = ExecMergeDialog(fi, table, nameField, first, second, firstName, secondName);
    } else {
        TfmMerge dialog(card);
        dialog.prepare(fi, table, nameField);
        ok = dialog.exec() == QDialog::Accepted;
        first = dialog.firstId();
        second = dialog.secondId();
        firstName = dialog.firstName();
        secondName = dialog.secondName();
    }
    if (!ok)
        return 0;
    if (!connection)
        throw Error(QStringLiteral("Connection is not defined (TCardLinks.startMerge)."));
    const int processId = TSystemRequests(*connection).startMerge(tableId, first, second, 30);
    if (ExecMergeProgress) {
        ExecMergeProgress(firstName, secondName, processId);
    } else {
        TfmMergeProgress progress(card);
        progress.prepare(connection, firstName, secondName, processId);
        progress.exec();
    }
    return processId;
}

} // namespace zx
