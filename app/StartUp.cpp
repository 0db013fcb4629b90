#include "app/StartUp.h"

#include "app/dmMain.h"
#include "app/dmSync.h"
#include "app/fmPassword.h"
#include "core/gui/ErrorHandler.h"
#include "core/gui/FormTranslator.h"
#include "core/gui/GuiCommon.h"
#include "core/gui/MessageBox.h"
#include "core/gui/dmCommon.h"
#include "core/text/Translate.h"
#include "core/text/Translator.h"
#include "mainwindow/fmMain.h"

#include <QPainter>
#include <QPainterPath>

namespace zx {

TZxApplication::TZxApplication(int& argc, char** argv) : QApplication(argc, argv) {}

bool TZxApplication::notify(QObject* receiver, QEvent* event)
{
    bool handled = false;
    Guarded([&] { handled = QApplication::notify(receiver, event); });
    return handled;
}

QIcon ApplicationIcon()
{
    QIcon icon;
    for (int size : {16, 32, 48, 64, 128}) {
        QPixmap pixmap(size, size);
        pixmap.fill(Qt::transparent);
        QPainter p(&pixmap);
        p.setRenderHint(QPainter::Antialiasing);
        const qreal s = size;
        QPainterPath body;
        body.addRoundedRect(QRectF(s * 0.04, s * 0.04, s * 0.92, s * 0.92), s * 0.2, s * 0.2);
        p.fillPath(body, QColor(0x1f, 0x6f, 0xb2));
        QPen pen(Qt::white, qMax(1.5, s * 0.12), Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin);
        p.setPen(pen);
        const QPointF z[] = {{s * 0.28, s * 0.3}, {s * 0.72, s * 0.3}, {s * 0.28, s * 0.7}, {s * 0.72, s * 0.7}};
        p.drawPolyline(z, 4);
        p.end();
        icon.addPixmap(pixmap);
    }
    return icon;
}

int RunStartUp(const TCommandLine& commandLine, const TStartUpHooks& hooks)
{
    TdmMain dmMain;
    TdmSync dmSync;
    if (hooks.dataModuleCreated)
        hooks.dataModuleCreated(dmMain);
    {
        TfmPassword login(dmMain.JClient, commandLine);
        dmMain.mainForm = &login;
        if (login.exec() != QDialog::Accepted)
            return 0;
    }
    TMainContext context;
    context.client = &dmMain.JClient;
    context.tbAccess = &dmMain.tbAccess;
    context.rights = &dmMain.tbAccessRights;
    context.login = dmMain.JClient.login();
    context.userID = dmMain.JClient.getUserID();
    TfmMain main(context);
    main.installUpdate = [&dmMain] { dmMain.installUpdate(); };
    dmMain.mainForm = &main;
    main.show();
    if (hooks.mainWindowShown)
        hooks.mainWindowShown(main);
    return QApplication::exec();
}

int RunZx(const TCommandLine& commandLine)
{
    QApplication::setWindowIcon(ApplicationIcon());
    TTranslator translator;
    globalTranslator = &translator;
    translator.setApplicationTitleHook([](const QString& title) {
        SetApplicationTitle(title);
        QGuiApplication::setApplicationDisplayName(title);
    });
    translator.setApplicationTitle(QStringLiteral("Зорвикс"));
    SetApplicationTitle(QStringLiteral("Зорвикс"));
    installMessageBoxPrompt();
    TdmCommon common;
    SetBuiltInGridTexts();

    const int result = RunStartUp(commandLine);
    globalTranslator = nullptr;
    return result;
}

} // namespace zx
