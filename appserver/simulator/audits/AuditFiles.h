#pragma once

#include "appserver/base/FbDatabase.h"

#include <QDateTime>
#include <QString>

#include <utility>
#include <vector>

namespace zx {

// What the server does with a machine audit once it is stored: the service
// document made from it and the file written from it for the operator's own
// systems (setting 1009). Shared by the kernel requests and by the saving of
// an audit a user loaded by hand.

// Makes the service document of the audit and marks the audit processed;
// returns the document's id. An EVA-DTS report without its trailer may be
// cut: its document is left unposted with a posting error saying so, and the
// audit's doc_error says it too. Raises zx::Error when the audit or its
// machine is gone.
int CreateServiceDocFromAudit(TFbTransaction& tr, int auditId);

// An audit stored with status 1, by a user or by a device, is processed at
// once: a service document, or the reason there is none in doc_error (the
// audit stays stored either way). With unloading on arrival it is also
// written as a file under filesFolder.
void ProcessArrivedVmAudit(TFbTransaction& tr, int auditId, const QString& filesFolder);

// A saved audit whose machine already has an audit of the same moment and
// the same file is refused: a save the client gave up waiting for may well
// have been stored, and its retry must not store it twice.
void RefuseStoredVmAuditAgain(TFbTransaction& tr, int auditId);

// Each saved audit is refused when it is stored already (above); audits
// saved with status 1 are processed at once: a service document, or
// the reason there is none in doc_error. With unloading on arrival, each
// saved audit is also written as a file under filesFolder.
void ProcessSavedVmAudits(TFbTransaction& tr, const std::vector<std::pair<QString, qint64>>& saved,
                          const QString& filesFolder);

// Writes every audit of the period that passes the setting's filters under
// the folder "AuditFiles" of filesFolder; returns how many files were
// written. Raises zx::Error, writing nothing, without a setting, with a
// folder outside "AuditFiles" or a period that ends before it starts.
int UnloadVmAuditFiles(TFbTransaction& tr, const QString& filesFolder, const QDateTime& start, const QDateTime& end);

// The audit written on its arrival when the setting says so; a setting that
// cannot be used writes nothing and stops no delivery.
void UnloadArrivedVmAudit(TFbTransaction& tr, const QString& filesFolder, int auditId);

// A file-name part with the characters no file name may hold replaced by "_".
QString AuditFileSafeName(const QString& text);

} // namespace zx
