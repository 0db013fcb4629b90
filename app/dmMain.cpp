#include "app/dmMain.h"

#include "app/fmSoftwareUpdate.h"
#include "core/connection/AccessValidator.h"
#include "core/connection/FileTransfer.h"
#include "core/connection/SystemRequests.h"
#include "core/gui/ExecForm.h"
#include "core/text/Error.h"
#include "core/text/Files.h"
#include "core/text/Prompt.h"
#include "core/text/Translate.h"
#include "mainwindow/MainServices.h"
#include "mainwindow/fmMain.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>

namespace zx {

namespace {

QString shellQuoted(const QString& text)
{
    QString quoted = text;
    quoted.replace(QLatin1Char('\''), QStringLiteral("'\\''"));
    return QLatin1Char('\'') + quoted + QLatin1Char('\'');
}

} // namespace

const QString TdmMain::kRightsQuery = QStringLiteral(
    "select g.id, r.canView, r.canInsert, r.canEdit, r.canDelete, r.canMarkAsDeleted, r.canDoActions,\n"
    "  g.name, g.objectType\n"
    "from (select Main.guiObject_id as id,\n"
    "    case when sum(Main.canView) > 0 then 1 else 0 end as canView,\n"
    "    case when sum(Main.canInsert) > 0 then 1 else 0 end as canInsert,\n"
    "    case when sum(Main.canEdit) > 0 then 1 else 0 end as canEdit,\n"
    "    case when sum(Main.canDelete) > 0 then 1 else 0 end as canDelete,\n"
    "    case when sum(Main.canMarkAsDeleted) > 0 then 1 else 0 end as canMarkAsDeleted,\n"
    "    case when sum(Main.canDoActions) > 0 then 1 else 0 end as canDoActions\n"
    "  from tbRoleGUIObject Main\n"
    "  inner join tbUserRole ur on ur.role_id = Main.role_id and ur.user_id = ? and ur.hasAccess = 1\n"
    "  group by Main.guiObject_id) r\n"
    "inner join tbGUIObject g on g.id = r.id");

TdmMain::TdmMain(QObject* parent) : QObject(parent), m_execForm(std::make_unique<TExecForm>())
{
    setObjectName(QStringLiteral("dmMain"));
    JClient.setExecFormDelay(2);
    JClient.setChangeScreenCursor(true);
    JClient.setAppServerMinVersion(QStringLiteral("1.0.0"));
    JClient.setServerType(QStringLiteral("ZX"));
    JClient.setApplicationID(QStringLiteral("zx"));
    JClient.setConnectionProperty(QString());
    JClient.setExecUi(m_execForm.get());
    JClient.AfterAuthentication = [this](TJClient& sender) { JClientAfterAuthentication(sender); };

    tbAccess.setJClient(&JClient);
    tbAccess.KeyField = QStringLiteral("id");
    tbAccess.setSQL(kRightsQuery.split(QLatin1Char('\n')));

    tmSoftwareUpdate.setSingleShot(false);
    tmSoftwareUpdate.setInterval(10);
    connect(&tmSoftwareUpdate, &QTimer::timeout, this, &TdmMain::tmSoftwareUpdateTimer);

    reloadRights = &TdmMain::reloadRightsByVersion;
    fetchUpdate = [this](const QString& target, const std::function<bool(int)>& onProgress) {
        DownloadProgramUpdate(JClient, target, onProgress, 30);
    };
    startInstaller = [](const QString& script) {
        return QProcess::startDetached(QStringLiteral("/bin/sh"), {script});
    };
}

TdmMain::~TdmMain()
{
    JClient.AfterAuthentication = nullptr;
    JClient.setExecUi(nullptr);
    if (accessValidator().tbAccess() == &tbAccessRights)
        accessValidator().setTbAccess(nullptr);
}

void TdmMain::JClientAfterAuthentication(TJClient& sender)
{
    if (sender.isUpdateRequired() || sender.isAppServerTooOld()) {
        const QString question = Translate(QStringLiteral("Версия программы не соответствует версии сервера приложений."))
                                 + QLatin1Char('\r')
                                 + Translate(QStringLiteral("Будет установлена новая версия программы."));
        if (!AskOkCancel(question)) {
            sender.disconnect();
            throw Abort();
        }
        installUpdate();
        tmSoftwareUpdate.start();
        throw Abort();
    }
    if (!reloadRights || !reloadRights(*this))
        return;
    if (TfmMain* main = fmMain())
        main->applyMenuRights();
    accessValidator().updateForms();
}

bool TdmMain::reloadRightsByVersion(TdmMain& dm)
{
    TJTable& table = dm.tbAccess;
    table.clearParams();
    table.addParam(TJValue(dm.JClient.getUserID()));
    const QString heldVersion = table.dataVersion();
    const QString heldSql = table.lastSentSql();
    const QString heldParams = table.lastSentParams();
    const bool wasOpen = table.active();
    TSystemRequests(dm.JClient).selectTablesByVersion({&table}, 30);
    // Another user id makes other rows even where the tables kept their
    // versions; a server that follows no table of the query sends no version
    // and the rows every time.
    return !wasOpen || table.dataVersion().isEmpty() || table.dataVersion() != heldVersion
           || table.lastSentSql() != heldSql || table.lastSentParams() != heldParams;
}

QString TdmMain::updateTarget()
{
    return GetUserDataDir() + QStringLiteral("/Update/setup");
}

QString TdmMain::writeUpdateScript(const QString& target)
{
    const QFileInfo info(target);
    const QString script = info.absolutePath() + QLatin1Char('/') + info.completeBaseName() + QStringLiteral(".sh");
    // The installer must outlive this program, which closes right after it
    // started the script.
    const QString text = QStringLiteral("#!/bin/sh\n") + shellQuoted(info.absoluteFilePath())
                         + QStringLiteral(" /SILENT </dev/null >/dev/null 2>&1 &\n");
    SaveStringToFile(script, text.toUtf8());
    QFile::setPermissions(script, QFile::permissions(script) | QFileDevice::ExeOwner | QFileDevice::ExeUser);
    return script;
}

void TdmMain::installUpdate()
{
    const QString target = updateTarget();
    {
        TfmSoftwareUpdate dialog(target, fetchUpdate);
        dialog.exec();
        if (!dialog.errorText.isEmpty())
            throw Error(dialog.errorText);
    }
    QFile::setPermissions(target, QFile::permissions(target) | QFileDevice::ExeOwner | QFileDevice::ExeUser
                                      | QFileDevice::ReadOwner);
    const QString script = writeUpdateScript(target);
    if (startInstaller && !startInstaller(script))
        throw Error(TranslateFmt(QStringLiteral("Не удалось запустить программу установки %."), {script}));
    if (TfmMain* main = fmMain())
        main->updatePending = false;
}

void TdmMain::tmSoftwareUpdateTimer()
{
    tmSoftwareUpdate.stop();
    if (mainForm)
        mainForm->close();
}

} // namespace zx
