#pragma once

#include "appserver/base/FbDatabase.h"

#include <QString>

#include <vector>

namespace zx {

// The description of an exchange plan as the plan card saves it to a file
// (request 48) and loads it back (request 49): the plan's own fields, its
// elements by table name in their unloading order, its converters. Our own
// layout:
//   <exchangePlan version="1">
//     <name>…</name> … the fields …
//     <elements><element table="tbClient"><caption>…</caption>…</element></elements>
//     <converters><converter><caption>…</caption>…</converter></converters>
//   </exchangePlan>
// CR inside a text is written "&#13;", so that templates keep their line
// breaks through a file whose lines end in CR LF.
struct TExchangePlanDescription {
    struct TField {
        QString name;
        QString value;
        bool null = true;
    };
    struct TElement {
        QString table;
        std::vector<TField> fields;
    };
    std::vector<TField> fields;
    std::vector<TElement> elements;
    std::vector<std::vector<TField>> converters;
};

// The plan's fields, element fields and converter fields the description
// carries, in its order. The plan's id, bit and message numbers are the
// database's own and never travel.
const std::vector<const char*>& ExchangePlanFields();
const std::vector<const char*>& ExchangePlanElementFields();
const std::vector<const char*>& ExchangePlanConverterFields();

QString WriteExchangePlanXml(const TExchangePlanDescription& description);
// Outside input: zx::Error naming the fault (not XML, an unknown element, a
// required field missing or empty, a flag that is not 0 or 1, too much of
// anything). Bounded in size and depth.
TExchangePlanDescription ReadExchangePlanXml(const QString& xml);

// Request 48.
QString ExchangePlanXml(TFbDatabase& db, TFbTransaction& tr, qint64 planId);
// Request 49: replaces the plan's fields, elements and converters, keeping
// its id, bit and message numbers. zx::Error for an unknown table or plan;
// the caller's transaction then changes nothing.
void SetExchangePlanXml(TFbDatabase& db, TFbTransaction& tr, qint64 planId, const QString& xml);

} // namespace zx
