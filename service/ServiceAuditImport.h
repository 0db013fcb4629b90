#pragma once

#include "audit/formats/AuditFormatsServices.h"
#include "service/ServiceCarryOver.h"

#include <QByteArray>
#include <QString>

#include <functional>

namespace zx {

class TDataSet;
class TfmCard;

// The machine's numbering, price lists and decimal points as the header
// holds them.
TServiceImportSettings serviceImportSettings(const TDataSet& header);

// Writes a plan into the open card: header fields first, then each line found
// by exactly (cell, isSnack) or appended, written and posted. The sales
// table's controls and sorting are off meanwhile; on every exit its sorting
// comes back and the line that was current before becomes current again
// (when it is gone: the first line with firstWhenGone, else wherever the
// table is). Nothing goes to the server: the user saves the document.
void applyServiceImportPlan(const TServiceImportPlan& plan, TDataSet* header, TDataSet* sales, bool firstWhenGone);

// The importers by the machine's protocol: each reads the whole audit first
// and raises zx::ConvertError, the card unchanged, when it cannot.
void loadEvaAuditToVmService(const QString& audit, TDataSet& header, TDataSet* sales);
void loadVmpAuditToVmService(const QByteArray& audit, TDataSet& header, TDataSet* sales);
void loadCoffeeMachineAuditToVmService(const QByteArray& audit, TDataSet* sales);
void loadPaymentModuleAuditToVmService(const QByteArray& blocks, TDataSet& header, TDataSet* sales);

// Which importer the header's audit goes to, by the machine's protocol (no
// protocol counting as 0) and, for protocol 5, the audit's program.
enum class TServiceAuditImporter { None, Vmp, Eva, PaymentModuleBlocks, PaymentModuleText, Coffee };
TServiceAuditImporter serviceAuditImporter(int vmProtocolId, const QString& auditPrgName);

// The header's audit_file into the document by the importer that fits; a
// protocol-1 audit then refills the cash totals from the sales.
void importAuditIntoService(TServiceCardData& d);

} // namespace zx
