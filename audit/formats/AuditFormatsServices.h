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

namespace zx {

} // namespace zx
