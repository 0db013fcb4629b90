/*
 * Asks for a host and port and has the kernel send a terminal there. btOkClick first offers port
 * corrections, then asks to confirm the resulting address, and only after that sends the request
 * and closes; a refused confirmation or an exception leaves the dialog open with its values.
 * defaultHost fills the host edit at construction, and terminalId has to be set before OK.
 */
#include "fleet/terminal/fmTerminalAnotherServer.h"

#include "core/gui/ErrorHandler.h"
#include "core/services/KernelAPI.h"
#include "core/text/Error.h"
#include "core/text/Prompt.h"
#include "core/text/Translate.h"
#include "fleet/kit/FleetCardKit.h"

#include <QFormLayout>
#include <QGuiApplication>
#include <QHBoxLayout>
#include <QLineEdit>
#include <QPushButton>
#include <QScreen>
#include <QSpinBox>
#include <QVBoxLayout>

namespace zx {

QString TfmTerminalAnotherServer::defaultHost;
QString TfmTerminalAnotherServer::secondAddress;

TfmTerminalAnotherServer::TfmTerminalAnotherServer(TKernelAPI* kernel, QWidget* parent)
    : QDialog(parent), m_kernel(kernel)
{
    setObjectName(QStringLiteral("TfmTerminalAnotherServer"));
    setWindowTitle(Translate(QStringLiteral("Отправка терминала на другой сервер")));
    setWindowFlags(windowFlags() & ~Qt::WindowContextHelpButtonHint);
    auto* layout = new QVBoxLayout(this);
    auto* fields = new QFormLayout;
    edHost = new QLineEdit(defaultHost, this);
    edHost->setObjectName(QStringLiteral("edHost"));
    edHost->setMinimumWidth(260);
    edPort = new QSpinBox(this);
    edPort->setObjectName(QStringLiteral("edPort"));
    // The spin box keeps the port within 1 to 65535, so btOkClick does not check it again.
    edPort->setRange(1, 65535);
    edPort->setValue(8000);
    fields->addRow(Translate(QStringLiteral("Хост:")), edHost);
    fields->addRow(Translate(QStringLiteral("Порт:")), edPort);
    layout->addLayout(fields);
    const TFleetDialogButtons okCancel = addFleetDialogButtons(*this, *layout);
    btOk = okCancel.ok;
    btCancel = okCancel.cancel;
    // Enter in either edit presses OK.
    btCancel->setAutoDefault(false);
    layout->setSizeConstraint(QLayout::SetFixedSize);
    connect(btOk, &QPushButton::clicked, this, [this] { Guarded([this] { btOkClick(); }); });
    if (const QScreen* screen = QGuiApplication::primaryScreen()) {
        // The layout has not sized the dialog yet during construction; without this, rect() would
        // give the wrong centre.
        adjustSize();
        move(screen->availableGeometry().center() - rect().center());
    }
}

void TfmTerminalAnotherServer::btOkClick()
{
    // The corrections compare the host as typed: a host with blanks around
    // it is not the provider's, whatever it becomes when sent.
    const QString host = edHost->text();
    // Yes changes the spin box itself, so the later checks and the confirmation see the new port;
    // No keeps the old one and the sequence continues. With the default host, ports 7000 to 7999
    // qualify: 7450 is offered as 8450.
    const auto correct = [this](int to) {
        if (AskYesNoFmt(QStringLiteral("Исправить % на %?"), {edPort->value(), to}))
            edPort->setValue(to);
    };
    // The provider's public server listens 1000 above its terminals' old ports.
    if (!defaultHost.isEmpty() && host.compare(defaultHost, Qt::CaseInsensitive) == 0 && edPort->value() / 1000 == 7)
        correct(edPort->value() + 1000);
    if (!secondAddress.isEmpty() && host == secondAddress && edPort->value() == 7000)
        correct(7001);
    if (!secondAddress.isEmpty() && host == secondAddress && edPort->value() == 6998)
        correct(6999);
    if (!AskOkCancelFmt(QStringLiteral("Терминал будет перенаправлен на сервер %."),
                        {host + QLatin1Char(':') + QString::number(edPort->value())}))
        return;
    // Tested only after the questions, so a missing kernel is reported once the user has
    // confirmed.
    if (!m_kernel)
        throw Error(Translate(QStringLiteral("Нет соединения с сервером.")));
    m_kernel->sendTerminalToServer(terminalId, host.trimmed(), edPort->value(), 180);
    accept();
}

} // namespace zx
