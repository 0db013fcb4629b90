#pragma once

// What other subsystems use of the audit decoders and protocol descriptions.
// They include this header and nothing else of audit/formats/. Everything
// here is headless: no widget, no main window.

// ---- EVA-DTS audits: the element dictionary ("dtsprotocol", getDTSProtocol),
// the reading of reports and the model's cell numbering, the audit sheet with
// the EVA-DTS rendering into it, the sheet's copy and .xlsx save, and the
// choice of renderer by protocol and audit program.
#include "audit/formats/AuditRendererKind.h"
#include "audit/formats/AuditSheet.h"
#include "audit/formats/AuditSheetExport.h"
#include "audit/formats/DTSProtocol.h"
#include "audit/formats/DtsReport.h"
#include "audit/formats/EvaDtsAudit.h"
#include "audit/formats/VMModelInfo.h"

// ---- Machine parameter tuning: the protocol description ("vmprotocol",
// getVMProtocol), the value codec, the read and write scripts and the reply.
#include "audit/formats/TuningScript.h"
#include "audit/formats/TuningValue.h"
#include "audit/formats/VMProtocol.h"

// ---- EVA-DTS files loaded by hand and machine event codes; the audit-file
// unloading setting; the audit script editor's guess from a sample.
#include "audit/formats/AuditSampleGuess.h"
#include "audit/formats/AuditUnloadSetting.h"
#include "audit/formats/EvaDtsFile.h"
// ---- The other audit kinds: payment-module audits (block and text form),
// parameter audits of protocol 1, binary and GPE audits of protocol 2 and
// coffee-machine counters, each with its sheet.
#include "audit/formats/BinaryAudit.h"
#include "audit/formats/CoffeeMachineAudit.h"
#include "audit/formats/GpeProtocol.h"
#include "audit/formats/PaymentModuleAudit.h"
#include "audit/formats/VmpAudit.h"
// What an audit brings into a service document, read whole first.
#include "audit/formats/ServiceImportPlan.h"
// The coffee machines' own blocks: Talento state, settings and drinks, and
// the Carimali cell recipes.
#include "audit/formats/CarimaliRecipe.h"
#include "audit/formats/TalentoDrink.h"
#include "audit/formats/TalentoSettings.h"
#include "audit/formats/TalentoState.h"

#include <QString>

#include <memory>
#include <mutex>

namespace zx {

// Loads a protocol description once, on the first call, and keeps it. A load
// that failed is not tried again: every later call raises the same error, so a
// half-read description never passes for a whole one.
class TVMProtocolLoader {
public:
    explicit TVMProtocolLoader(QString fileName) : m_fileName(std::move(fileName)) {}
    const TVMProtocol& get();

private:
    QString m_fileName;
    std::mutex m_mutex;
    std::unique_ptr<TVMProtocol> m_protocol;
    QString m_error;
    bool m_tried = false;
};

// The "vmprotocol" description beside the program (else in share/zx), loaded
// on the first call and kept for the run. Raises zx::Error when it cannot be
// loaded, on this and every later call.
const TVMProtocol& getVMProtocol();

} // namespace zx
