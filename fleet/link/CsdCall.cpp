/*
 * Places a call to a SIM card through the server and looks up the number to dial. csdCall asks the
 * options in a dialog, sends the number and the delay to the kernel service, and opens the
 * progress window on the connection id it gets back. The two phone queries share one lookup, and
 * the time helpers turn minutes into seconds and milliseconds into text.
 */
#include "fleet/link/CsdCall.h"

#include "core/connection/JClient.h"
#include "core/data/JTable.h"
#include "core/services/KernelAPI.h"
#include "core/services/KernelKinds.h"
#include "core/text/Error.h"
#include "core/text/Translate.h"
#include "fleet/link/fmCsdDialog.h"
#include "framework/base/FmInterface.h"
#include "framework/base/fmManager.h"
#include "mainwindow/MainServices.h"

#include <QCheckBox>
#include <QDoubleSpinBox>
#include <QVariantList>
#include <QWidget>

#include <cmath>

namespace zx {

const char* const kCsdCallDialog = "TfmCsdCall";

namespace {

QString csdCallPhoneOf(TJTransport* connection, const char* sql, int id)
{
    // Without a connection or a positive id no query is run; the caller gets the same empty string
    // as when no row is found, and csdCall refuses an empty number.
    if (!connection || id <= 0)
        return QString();
    TJTable t;
    t.JClient = connection;
    t.SQL = {QString::fromUtf8(sql)};
    t.addParam(TJValue(id));
    t.selectFromDB(30);
    if (t.isEmpty())
        return QString();
    return t.fieldByName(QStringLiteral("phone"))->asString();
}

} // namespace

int csdDelaySeconds(bool holdLine, double minutes)
{
    // A NaN or infinite value has to be stopped here, since converting it to int is undefined. For
    // the rest, 0.125 minutes is 7.5 seconds and gives 8, while 0.375 is 22.5 and gives 22.
    if (!holdLine || !std::isfinite(minutes) || minutes <= 0)
        return 0;
    // nearbyint rounds an exact half to the even neighbour in the default
    // rounding mode; the edit keeps the minutes far below the int range.
    return int(std::nearbyint(minutes * 60.0));
}

int csdDelaySeconds(const TfmCsdDialog& dialog)
{
    return csdDelaySeconds(dialog.chbDelayBeforeDisconnect->isChecked(), dialog.edDelay->value());
}

QString csdTimeText(qint64 ms)
{
    // A negative span counts as zero and part of a second is dropped: 59999 ms shows "00:59".
    // 3907000 ms is 3907 seconds, so one hour, 65 % 60 = 5 minutes and 7 seconds: "1:05:07".
    const qint64 seconds = std::max<qint64>(0, ms) / 1000;
    const qint64 hours = seconds / 3600;
    const QString minSec = QStringLiteral("%1:%2")
                               .arg((seconds / 60) % 60, 2, 10, QLatin1Char('0'))
                               .arg(seconds % 60, 2, 10, QLatin1Char('0'));
    return hours > 0 ? QString::number(hours) + QLatin1Char(':') + minSec : minSec;
}

void csdCall(const QString& phone, QWidget* form)
{
    const QString number = phone.trimmed();
    // Checked before the dialog, so that nobody chooses options for a call that cannot be made.
    if (number.isEmpty())
        throw Error(Translate(QStringLiteral("Номер SIM-карты терминала неизвестен.")));
    TfmCsdDialog dialog(form);
    if (dialog.exec() != QDialog::Accepted)
        return;
    const int delay = csdDelaySeconds(dialog);
    TKernelAPI* kernel = mainKernelAPI();
    if (!kernel)
        throw Error(QStringLiteral("Connection is not defined (csdCall)."));
    const int connectionId = kernel->connectCsd(number, delay, kernel::kDeviceTimeoutSec);
    TFmInterface* progress = TfmManager::findFmInterface(QStringLiteral("fiCSDProgress"));
    if (!progress)
        throw Error(QStringLiteral("Unknown TfmInterface."));
    // A form shown modally has no parent window; the progress has to be
    // modal as well, or it would open behind it unreachable.
    const bool modal = !form || !form->parentWidget();
    progress->open({QStringLiteral("phone"), number}, QString::number(connectionId), modal);
}

QString terminalSimPhone(TJTransport* connection, int terminalId)
{
    return csdCallPhoneOf(connection,
                          "select sc.phone from tbTerminal Main join tbSimCard sc on sc.id = Main.simCard_id "
                          "where Main.id = ?",
                          terminalId);
}

QString vmSimPhone(TJTransport* connection, int vmId)
{
    // Both joins are inner: a machine without a terminal, or whose terminal has no SIM card,
    // yields no row and so an empty phone.
    return csdCallPhoneOf(connection,
                          "select sc.phone from tbVM Main join tbTerminal T on T.id = Main.terminal_id "
                          "join tbSimCard sc on sc.id = T.simCard_id where Main.id = ?",
                          vmId);
}

} // namespace zx
