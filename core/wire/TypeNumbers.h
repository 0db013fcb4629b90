#pragma once

#include "core/wire/FieldType.h"
#include "core/wire/JValue.h"

namespace zx {

// The wire type number of a dataset parameter of the given field kind. Kinds
// the server has no number for are sent as the nearest one it has: currency
// and BCD as 6, word and auto-increment as 4, time-stamp (36) as 93.
int ParamTypeNumber(TFieldType kind);
// The wire type number of a bare value, by its in-memory kind.
int ValueTypeNumber(const TJValue& value);
// The value as sent beside ValueTypeNumber: small integers widened to 32 bits,
// floats and unsigned 32-bit values to double; 64-bit integers stay whole.
TJValue ValueForWire(const TJValue& value);
// A parameter: its type number (from the field kind, or from the value when
// the kind is Unknown), then the value.
int TypeNumberOf(const TJValue& value, TFieldType kind);

} // namespace zx
