#pragma once

#include "core/wire/JValue.h"

#include <QString>

namespace zx {

class TDataSet;

// Reading and writing a record's fields by name where a field may be missing
// from the selection or null, as the document cards' rules do: a missing or
// null field reads as 0 (or Null); writing a missing field does nothing, and
// writing Null clears.
qint64 FieldId(const TDataSet& t, const char* name);
bool FieldIsNull(const TDataSet& t, const char* name);
bool FieldIsNull(const TDataSet& t, const QString& name);
double FieldNumber(const TDataSet& t, const char* name);
TJValue FieldValue(const TDataSet& t, const char* name);
void SetFieldValue(TDataSet& t, const char* name, const TJValue& value);
void SetFieldValue(TDataSet& t, const QString& name, const TJValue& value);

} // namespace zx
