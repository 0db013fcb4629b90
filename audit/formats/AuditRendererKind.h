#pragma once

#include <QString>

namespace zx {

// Which renderer shows an audit record on the audit page.
enum class TAuditRendererKind {
    None,              // the sheet keeps what it shows
    VmProtocol,        // parameter audit of VM protocol 1
    Binary,            // binary audit of protocol 2
    EvaDts,            // EVA-DTS report (protocols 3 and 4, and every "List ..." program)
    PaymentModule,     // payment-module audit in block form
    PaymentModuleText, // the same in its text form, converted first
    CoffeeMachine,     // counter audit of a coffee machine
};

// By the record's protocol and audit program: a program named exactly
// "Payment Module" is a payment-module audit whatever its protocol, and one
// beginning with "List " (any case) an EVA-DTS report, which wins.
TAuditRendererKind ChooseAuditRenderer(int vmProtocolId, const QString& prgName);

} // namespace zx
