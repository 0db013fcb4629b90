#include "audit/AuditServices.h"

#include "audit/fmAuditScript.h"
#include "audit/fmEvaDtsError.h"
#include "audit/fmLoadEvaFileDialog.h"
#include "audit/fmVMAuditUnloading.h"
#include "audit/frVMAudit.h"
#include "core/connection/JClient.h"
#include "core/data/JTable.h"
#include "fleet/FleetServices.h"
#include "framework/base/FmInterface.h"
#include "framework/base/fmManager.h"
#include "mainwindow/MainServices.h"
#include "reference/ReferenceServices.h"

#include <QCheckBox>
#include <QObject>
#include <QWidget>

namespace zx {

namespace {

QWidget* auditServicesParent(QObject* owner)
{
    return qobject_cast<QWidget*>(owner);
}

// The connection of a card's record, as the hooks of the cards hand them.
TJClient* auditServicesClient(TDataSet& record)
{
    auto* table = dynamic_cast<TJTable*>(&record);
    return table ? dynamic_cast<TJClient*>(table->JClient.get()) : nullptr;
}

void auditServicesLoadEvaFile(TJClient* client, QWidget* parent)
{
    TfmLoadEvaFileDialog dialog(client, parent);
    if (dialog.exec() != QDialog::Accepted || !dialog.chbShowAuditCard->isChecked() || dialog.newAuditId() <= 0)
        return;
    if (TFmInterface* card = TfmManager::findFmInterface(QStringLiteral("fiVMAuditCard")))
        card->open({}, QString::number(dialog.newAuditId()), false);
}

void auditServicesClear()
{
    setVMAuditFrameFactory({});
    setEvaDtsErrorDialog({});
    setAuditScriptEditor({});
    UnregisterMenuDialog(QStringLiteral("TfmLoadEvaFileDialog"));
    UnregisterMenuDialog(QStringLiteral("TfmVMAuditUnloading"));
}

} // namespace

void InstallAuditSubsystem()
{
    RegisterSubsystemInstaller(QStringLiteral("audit"), [](const TSubsystemContext& context) {
        setVMAuditFrameFactory([](QWidget* parent) -> TInternalFrame* { return new TfrVMAudit(parent); });
        setEvaDtsErrorDialog([](TJTransport* connection, const QString& codes, int vmModelId, QWidget* parent) {
            TfmEvaDtsError dialog(connection, parent);
            dialog.evaErrCodes = codes;
            dialog.vmModelId = vmModelId;
            dialog.exec();
        });
        setAuditScriptEditor([](TDataSet& header, QWidget* parent) {
            TfmAuditScript dialog(auditServicesClient(header), header, parent);
            dialog.exec();
        });
        QObject* owner = context.owner;
        TJClient* client = context.client;
        if (client) {
            RegisterMenuDialog(QStringLiteral("TfmLoadEvaFileDialog"),
                               [client, owner] { auditServicesLoadEvaFile(client, auditServicesParent(owner)); });
            RegisterMenuDialog(QStringLiteral("TfmVMAuditUnloading"), [client, owner] {
                TfmVMAuditUnloading dialog(client, auditServicesParent(owner));
                dialog.exec();
            });
        }
        // The hooks go with the main window's objects.
        if (owner)
            QObject::connect(owner, &QObject::destroyed, [] { auditServicesClear(); });
    });
}

} // namespace zx
