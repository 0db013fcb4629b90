#include "mainwindow/MainServices.h"

#include "core/query/Selection.h"
#include "mainwindow/fmMain.h"

#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>

namespace zx {

namespace {
bool g_extmode = false;
}

bool extmode()
{
    return g_extmode;
}

void setExtmode(bool on)
{
    g_extmode = on;
}

bool ExtModeMarkerExists(const QString& folder)
{
    return QFileInfo::exists(QDir(folder).filePath(QStringLiteral("extmode")));
}

QString ProgramFilePath(const QString& name)
{
    const QString appDir = QCoreApplication::instance() ? QCoreApplication::applicationDirPath() : QDir::currentPath();
    const QString beside = QDir(appDir).filePath(name);
    if (QFileInfo::exists(beside))
        return beside;
    // Installed: bin/ and share/zx/ are siblings under the prefix, wherever
    // the prefix was chosen at install time.
    return QDir::cleanPath(appDir + QStringLiteral("/../share/zx/") + name);
}

QMdiArea* mainMdiArea()
{
    TfmMain* main = fmMain();
    return main ? main->mdiArea() : nullptr;
}

void addFirmFilter(TSelection& selection, const QString& firmField)
{
    TfmMain* main = fmMain();
    if (!main)
        return;
    addFirmFilter(selection, firmField, main->login(), main->userID());
}

void addFirmFilter(TSelection& selection, const QString& firmField, const QString& login, int userId)
{
    if (login.compare(QStringLiteral("admin"), Qt::CaseInsensitive) == 0)
        return;
    const QString user = QStringLiteral("FirmFilterUser");
    // A second call for the same selection must not join the user twice.
    if (selection.from.contains(user, Qt::CaseInsensitive))
        return;
    selection.from += QStringLiteral(" inner join tbUser %1 on %1.id = ?firmFilterUserId").arg(user);
    // allFirms opens every firm to the user; otherwise only the firms granted
    // through tbUserFirm.
    const QString condition =
        QStringLiteral("(%1.allFirms = 1 or %2 in (select uf.firm_id from tbUserFirm uf"
                       " where uf.user_id = %1.id and uf.hasAccess = 1))")
            .arg(user, firmField);
    selection.where = selection.where.trimmed().isEmpty()
                          ? condition
                          : QStringLiteral("(%1) and %2").arg(selection.where, condition);
    selection.addParam(QStringLiteral("firmFilterUserId"), TJValue(userId), TFieldType::Integer);
}

} // namespace zx
