#pragma once

#include "framework/base/FmInterface.h"

#include <QObject>

#include <memory>

namespace zx {

class TJClient;
class TKernelAPI;
class TfmCard;

// The audit files machines send: the list of them with where each machine
// stood when it was taken, the request of audits from all machines, the
// audit card with its texts and the service documents made from it, and
// the list of audit timetables.
class TVMAuditInterfaces : public QObject {
    Q_OBJECT
public:
    TVMAuditInterfaces(QObject* owner, TJClient* connection);
    ~TVMAuditInterfaces() override;

    TFmInterface* fiVMAudit = nullptr;
    TFmInterface* fiVMAuditCard = nullptr;
    TFmInterface* fiVMSettings = nullptr;
    TFmInterface* fiVMSettingsCard = nullptr;

    static const QString& pageAudit();
    static const QString& pageEvaDts();
    static const QString& pageSourceEvaDts();
    static const QString& pageGpe();
    static const QString& pageServices();
    static const QString& actionRequestAll();
    static const QString& actionClientDocument();
    static const QString& actionServerDocument();
    static const QString& actionScript();

    void fiVMAuditFormCreate(TFmCreateArgs& a);
    void fiVMAuditActionClick(TFmActionArgs& a);
    void fiVMAuditCardFormCreate(TFmCreateArgs& a);
    void fiVMAuditCardAfterRefresh(TFmTableArgs& a);
    void fiVMAuditCardActionClick(TFmActionArgs& a);
    void fiVMAuditCardButtonColumnClick(TFmButtonColumnArgs& a);
    void fiVMAuditCardMenuEdit(TFmMenuArgs& a);
    void fiVMSettingsFormCreate(TFmCreateArgs& a);

    // Runs the model's script on the audit as received and stores what it
    // makes as the processed audit; the card then shows it.
    void runAuditScript(TfmCard& card);

private:
    TKernelAPI& kernel();
    TJClient* m_connection;
    std::unique_ptr<TKernelAPI> m_ownKernel;
};

} // namespace zx
