#pragma once

#include "audit/formats/VMModelInfo.h"
#include "core/wire/JValue.h"

#include <QByteArray>
#include <QString>
#include <QStringList>

#include <array>
#include <optional>
#include <vector>

namespace zx {

// What an audit brings into a service document, read whole before anything is
// written: a bad field found half-way would otherwise leave the document part
// audit and part carried over, and saved it would post wrong sales. The
// readers below are pure; the service card applies a plan in its order.

struct TServiceImportOp {
    enum Kind {
        Set,        // field := value
        SetIfEmpty, // field := value, only when the field is null or empty text
        Subtract,   // field := field - each of minus (a null counting as 0)
    };
    Kind kind = Set;
    QString field;
    TJValue value;
    QStringList minus;
};

// One sales line: found by exactly (cell, isSnack) or appended; the ops run
// on it in order and the line is posted.
struct TServiceImportLine {
    int cell = 0;
    bool isSnack = false;
    std::vector<TServiceImportOp> ops;
};

struct TServiceImportPlan {
    std::vector<TServiceImportOp> header; // in order, before the lines
    std::vector<TServiceImportLine> lines;
    // An EVA-DTS report without G85, SE and DXE: maybe cut short, so the
    // user is asked before it is applied.
    bool unfinished = false;
};

// The document's side of an import: the machine's decimal points, its model
// numbering and price lists (as the header holds them, read as text) and the
// model's flags.
struct TServiceImportSettings {
    std::optional<int> vmDecimalPoint;
    TJValue vmBanknoteDP;
    TVMModelInfo model;
    // normal, price1, price2, card, free, test
    std::array<QString, 6> priceLists;
    bool ignoreLA1 = false;
    bool pa301InPa201 = false;
};

// Each raises zx::ConvertError naming the element, line or byte offset when
// the audit cannot be read whole; nothing is planned then. An EVA-DTS report
// whose G85 check value does not match, or with more product lines than its
// machine can have, raises zx::Error.
TServiceImportPlan planEvaAuditImport(const QString& audit, const TServiceImportSettings& settings);
TServiceImportPlan planVmpAuditImport(const QByteArray& audit);
TServiceImportPlan planCoffeeMachineAuditImport(const QByteArray& audit);
TServiceImportPlan planPaymentModuleAuditImport(const QByteArray& blocks, const TServiceImportSettings& settings);

// The value of a header or line field a plan writes, for the tests and the
// card's checks: the last Set of the field, or null when none.
TJValue serviceImportPlannedHeader(const TServiceImportPlan& plan, const QString& field);

} // namespace zx
