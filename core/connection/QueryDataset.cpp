/*
 * Maps between wire values and the field kinds of SQL parameters: one function infers a kind from
 * a value's type, the other converts a value to a given kind. Both are stateless, and a kind
 * inferred as Unknown makes the conversion hand the value back as it came.
 */
#include "core/connection/QueryDataset.h"

namespace zx {

namespace {

// The time-stamp code lies beyond the named kinds.
constexpr TFieldType kTimeStamp = TFieldType(36);

} // namespace

TFieldType ParamFieldTypeOf(const TJValue& value)
{
    switch (value.type()) {
    case TJValueType::Int8:
    case TJValueType::Int16:
        return TFieldType::Smallint;
    case TJValueType::Int32:
        return TFieldType::Integer;
    case TJValueType::UInt32:
    // Unsigned 32-bit values take Float because 4000000000 exceeds the signed 32-bit limit of
    // 2147483647, while a double holds it exactly.
    case TJValueType::Single:
    case TJValueType::Double:
        return TFieldType::Float;
    case TJValueType::Currency:
        return TFieldType::BCD;
    case TJValueType::DateTime:
        return TFieldType::DateTime;
    case TJValueType::Text:
        return TFieldType::String;
    case TJValueType::Bool:
        return TFieldType::Boolean;
    case TJValueType::Int64:
        return TFieldType::Largeint;
    default:
        return TFieldType::Unknown;
    }
}

TJValue ParamValueOfType(const TJValue& value, TFieldType fieldType)
{
    // Null returns before the switch, so it stays null whatever the kind and no converter sees it.
    if (value.isNull())
        return value;
    switch (fieldType) {
    case TFieldType::Largeint:
        // Keys are 64-bit on the server: cutting one to 32 bits would pick
        // another record or fail.
        return TJValue(value.toInt64());
    case TFieldType::Smallint:
    case TFieldType::Integer:
    case TFieldType::Word:
    case TFieldType::AutoInc:
        return TJValue(value.toInt());
    case TFieldType::Boolean:
        return TJValue(value.toBool());
    case TFieldType::Float:
    case TFieldType::Currency:
    // Money passes through a double too, which keeps about 15 significant digits.
    case TFieldType::BCD:
        return TJValue(value.toDouble());
    case TFieldType::Date:
    case TFieldType::Time:
    case TFieldType::DateTime:
        return TJValue::fromDays(value.toDays());
    default:
        // Kinds without a case, such as String, Unknown and code 37, return the value unconverted;
        // code 36 converts like DateTime.
        return fieldType == kTimeStamp ? TJValue::fromDays(value.toDays()) : value;
    }
}

} // namespace zx
