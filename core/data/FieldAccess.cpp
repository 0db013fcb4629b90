#include "core/data/FieldAccess.h"

#include "core/data/DataSet.h"
#include "core/data/Field.h"

#include <QLatin1String>

namespace zx {

qint64 FieldId(const TDataSet& t, const char* name)
{
    const TField* f = t.findField(QLatin1String(name));
    return f && !f->isNull() ? f->asLargeInt() : 0;
}

bool FieldIsNull(const TDataSet& t, const char* name)
{
    const TField* f = t.findField(QLatin1String(name));
    return !f || f->isNull();
}

double FieldNumber(const TDataSet& t, const char* name)
{
    const TField* f = t.findField(QLatin1String(name));
    return f && !f->isNull() ? f->asFloat() : 0.0;
}

TJValue FieldValue(const TDataSet& t, const char* name)
{
    const TField* f = t.findField(QLatin1String(name));
    return f ? f->value() : TJValue();
}

void SetFieldValue(TDataSet& t, const char* name, const TJValue& value)
{
    TField* f = t.findField(QLatin1String(name));
    if (!f)
        return;
    if (value.isNull())
        f->clear();
    else
        f->setValue(value);
}

} // namespace zx
