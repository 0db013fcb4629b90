#pragma once

#include "app/AccessRights.h"
#include "core/connection/JClient.h"
#include "core/data/JTable.h"

#include <QObject>
#include <QPointer>
#include <QTimer>

#include <functional>
#include <memory>

namespace zx {

class TExecForm;

// The application data module: the main connection, the user's rights and
// what runs after every successful handshake.
class TdmMain : public QObject {
    Q_OBJECT
public:
    explicit TdmMain(QObject* parent = nullptr);
    ~TdmMain() override;

    static const QString kRightsQuery;

    TJClient JClient;
    TJTable tbAccess;
    TDataSetRights tbAccessRights{tbAccess};
    QTimer tmSoftwareUpdate;
    TExecForm* execForm() const { return m_execForm.get(); }

    // The form that tmSoftwareUpdate closes: the login dialog during the
    // login, the main window afterwards.
    QPointer<QWidget> mainForm;

    // Reloads tbAccess for the connection's user; true when its rows changed.
    // The default is reloadRightsByVersion.
    std::function<bool(TdmMain&)> reloadRights;
    // Fetches the program update into the target, reporting whole per cent;
    // onProgress returns false to cancel. The default downloads it over a
    // private copy of the main connection.
    using TUpdateFetch = std::function<void(const QString& target, const std::function<bool(int)>& onProgress)>;
    TUpdateFetch fetchUpdate;
    // Starts the installer script detached; false when it could not start.
    std::function<bool(const QString& script)> startInstaller;

    void JClientAfterAuthentication(TJClient& sender);
    void installUpdate();
    void tmSoftwareUpdateTimer();

    // <per-user folder>/Update/setup.
    static QString updateTarget();
    // Writes the sh script beside the target that starts it detached with
    // "/SILENT"; returns its path.
    static QString writeUpdateScript(const QString& target);
    // Runs the rights query as a data-versioned query: an unchanged version
    // brings no rows and the rights stand (false).
    static bool reloadRightsByVersion(TdmMain& dm);

private:
    std::unique_ptr<TExecForm> m_execForm;
};

} // namespace zx
