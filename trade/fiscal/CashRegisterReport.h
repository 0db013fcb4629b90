#pragma once

#include "framework/report/ReportTemplate.h"

#include <QString>

#include <memory>

namespace zx {

class TReport;

// "Заявление о регистрации ККТ" (frCashRegister), the cash register card's
// print form: the tax service's application for registering the register,
// from two queries on the register's id. The first reads the register with
// its firm, the second the firm's machines that print through a cash
// register. An address part is written with its type before it ("ул
// Тверская"), a district with its type after it; the city is the region's
// name where the address has no city, district or settlement type (a
// federal city).
class TCashRegisterReport {
public:
    static const QString& reportName();
    // The register and its firm; the one parameter is the register's id.
    static QString registerSql();
    // The firm's machines with a fiscal terminal, by serial number.
    static QString machinesSql();
    static TReportTemplate reportTemplate();
    static std::shared_ptr<TReport> report();
};

} // namespace zx
