/*
 * Maps field kinds and in-memory value kinds to the type numbers that go with parameters, and
 * reshapes bare values to match. TypeNumberOf picks the source: a known field kind decides alone,
 * and the value is looked at only for Unknown.
 */
#include "core/wire/TypeNumbers.h"

namespace zx {

namespace {

// Field-kind codes beyond the enumeration that datasets use for parameters.
constexpr int kFieldTimeStamp = 36;
constexpr int kFieldFMTBcd = 37;

} // namespace

int ParamTypeNumber(TFieldType kind)
{
    // Switched as int so that codes outside the enumeration can be cases too; kinds not listed go
    // to fieldTypeToJavaType.
    switch (int(kind)) {
    case int(TFieldType::Currency):
    case int(TFieldType::BCD):
    case kFieldFMTBcd:
        return 6;
    case int(TFieldType::Word):
    case int(TFieldType::AutoInc):
        return 4;
    case kFieldTimeStamp:
        return 93;
    default:
        return fieldTypeToJavaType(kind);
    }
}

int ValueTypeNumber(const TJValue& value)
{
    switch (value.type()) {
    case TJValueType::Int8:
    case TJValueType::Int16:
        return 5;
    case TJValueType::Int32:
        return 4;
    case TJValueType::Single:
    case TJValueType::Double:
    case TJValueType::UInt32:
    case TJValueType::Currency:
        return 6;
    case TJValueType::Int64:
        return -5;
    case TJValueType::DateTime:
        return 93;
    case TJValueType::Text:
        return 12;
    case TJValueType::Bool:
        return 16;
    case TJValueType::Null:
        break;
    }
    return 1111;
}

// Widening to double keeps an unsigned value exact, 3000000000 included, and makes the writer use
// tag 5 instead of 8.
TJValue ValueForWire(const TJValue& value)
{
    switch (value.type()) {
    case TJValueType::Int8:
    case TJValueType::Int16:
        return TJValue(value.toInt());
    case TJValueType::Single:
    case TJValueType::UInt32:
    case TJValueType::Currency:
        return TJValue(value.toDouble());
    default:
        return value;
    }
}

int TypeNumberOf(const TJValue& value, TFieldType kind)
{
    return kind == TFieldType::Unknown ? ValueTypeNumber(value) : ParamTypeNumber(kind);
}

} // namespace zx
