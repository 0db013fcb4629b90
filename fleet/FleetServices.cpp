#include "fleet/FleetServices.h"

#include "core/connection/JClient.h"
#include "core/data/Field.h"
#include "core/data/JTable.h"
#include "fleet/CsdCallInterfaces.h"
#include "fleet/DocPmTuningInterfaces.h"
#include "fleet/DocVMPlacingInterfaces.h"
#include "fleet/DocVmInventoryInterfaces.h"
#include "fleet/FirmwareUpload.h"
#include "fleet/FleetCardKit.h"
#include "fleet/FleetPictures.h"
#include "fleet/OperatorFormInterfaces.h"
#include "fleet/PMParamsInterfaces.h"
#include "fleet/SMSInterfaces.h"
#include "fleet/SensorSettingsInterfaces.h"
#include "fleet/SnackLoadingInterfaces.h"
#include "fleet/SimInterfaces.h"
#include "fleet/TerminalInterfaces.h"
#include "fleet/VMAuditInterfaces.h"
#include "fleet/VMCardPages.h"
#include "fleet/VMInterfaces.h"
#include "fleet/VmParkInterfaces.h"
#include "fleet/fmCellVmSettings.h"
#include "fleet/fmMonitor.h"
#include "fleet/fmVmStgHistory.h"
#include "fleet/fmWebMoneyReturn.h"
#include "framework/forms/fmCard.h"
#include "mainwindow/MainServices.h"

#include <QDoubleSpinBox>
#include <QLineEdit>
#include <QPainter>
#include <QPixmap>

namespace zx {

namespace {

// A disc for the terminal's connection (green online, grey offline, an
// empty ring without a terminal) and a badge for an error: red for the
// machine's own, orange for any other.
QIcon vmStatePicture(int state)
{
    const bool noTerminal = state >= 6;
    const bool connected = state % 2 == 0 && !noTerminal;
    const bool machineError = state == 2 || state == 3;
    const bool otherError = state == 4 || state == 5 || state == 7;
    return DrawnFleetIcon([&](QPainter& p, qreal unit) {
        const QRectF disc(1.5 * unit, 1.5 * unit, 11 * unit, 11 * unit);
        if (noTerminal) {
            p.setPen(QPen(QColor(120, 120, 120), 1.5 * unit));
            p.setBrush(Qt::white);
        } else {
            p.setPen(QPen(connected ? QColor(20, 110, 30) : QColor(90, 90, 90), unit));
            p.setBrush(connected ? QColor(60, 180, 75) : QColor(170, 170, 170));
        }
        p.drawEllipse(disc);
        if (machineError || otherError) {
            const QRectF badge(8 * unit, 8 * unit, 7.5 * unit, 7.5 * unit);
            p.setPen(QPen(Qt::white, unit));
            p.setBrush(machineError ? QColor(220, 30, 30) : QColor(245, 150, 20));
            p.drawEllipse(badge);
            p.setPen(QPen(Qt::white, 1.4 * unit, Qt::SolidLine, Qt::RoundCap));
            p.drawLine(QPointF(badge.center().x(), badge.top() + 1.8 * unit),
                       QPointF(badge.center().x(), badge.center().y() + 0.6 * unit));
            p.drawPoint(QPointF(badge.center().x(), badge.bottom() - 1.6 * unit));
        }
    });
}

} // namespace

void InstallFleetSubsystem()
{
    RegisterSubsystemInstaller(QStringLiteral("fleet"), [](const TSubsystemContext& context) {
        new TVMInterfaces(context.owner, context.client);
        // After the card itself: its pages chain to the card's handlers.
        new TVMCardPages(context.owner);
        new TVMAuditInterfaces(context.owner, context.client);
        new TVmParkInterfaces(context.owner);
        new TTerminalInterfaces(context.owner, context.client);
        new TSMSInterfaces(context.owner, context.client);
        new TCsdCallInterfaces(context.owner);
        new TSimInterfaces(context.owner, context.client);
        new TPMParamsInterfaces(context.owner, context.client);
        registerFirmwareUpload(context.owner, context.client);
        new TSensorSettingsInterfaces(context.owner);
        registerCellVmSettings(context.owner);
        new TOperatorFormInterfaces(context.owner);
        new TSnackLoadingInterfaces(context.owner, context.client);
        registerVmStgHistory(context.owner);
        new TDocVMPlacingInterfaces(context.owner);
        new TDocPmTuningInterfaces(context.owner);
        new TDocVmInventoryInterfaces(context.owner);
        // The main window docks the monitor and destroys it when it closes;
        // the factory goes with the window's objects.
        TJClient* client = context.client;
        setMonitorFactory([client]() -> QWidget* { return new TfmMonitor(client); });
        QObject::connect(context.owner, &QObject::destroyed, [] { setMonitorFactory(nullptr); });
    });
}

const QList<QIcon>& imVMState()
{
    static const QList<QIcon> pictures = [] {
        QList<QIcon> list;
        for (int state = 0; state <= 7; ++state)
            list.push_back(vmStatePicture(state));
        return list;
    }();
    return pictures;
}

int& acquiringContractVmId()
{
    static int id = 0;
    return id;
}

void refreshVmCardState(TfmCard& card)
{
    TJTable state;
    state.JClient = card.table.JClient.get();
    state.SQL = {QStringLiteral("select Main.id, eva_err_codes, err_descr, state_tm, softwareVersion, hasBrontavikExt, "
                                "T.isConnected, T.connection_tm, T.disconnection_tm,  SimCard.balance, "
                                "SimCard.balance_tm, SimCard.balance_reply, Main.vendista_sn  from tbVM Main left join "
                                "tbTerminal T On T.id = Main.terminal_id left join tbSimCard SimCard On SimCard.id = "
                                "T.simCard_id where Main.id = ")
                 + card.table.fieldByName(QStringLiteral("id"))->asString()};
    state.selectFromDB(30);
    if (state.isEmpty())
        return;
    TJTable& t = card.table;
    takeServerValues(t, state, 1);
}

bool returnWebMoney(const QString& wmid, const QString& purse, double amount, const QString& txnId, QWidget* parent)
{
    TfmWebMoneyReturn dialog(mainKernelAPI(), parent);
    dialog.edWMID->setText(wmid);
    dialog.edPurse->setText(purse);
    dialog.edAmount->setValue(amount);
    dialog.txnId = txnId;
    return dialog.exec() == QDialog::Accepted;
}

} // namespace zx
