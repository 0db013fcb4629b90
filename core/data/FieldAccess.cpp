#include "core/data/FieldAccess.h"

#include "core/data/DataSet.h"
#include "core/data/Field.h"

#include <QLatin1String>
#include <QString>

namespace zx {

qint64 FieldId(const TDataSet& t, const char* name)
{
    const TField* f = t.findField(QLatin1String(name));
    return f && !f->isNull() ? f->asLargeInt() : 0;
}

bool FieldIsNull(const TDataSet& t, const char* name)
{
    return FieldIsNull(t, QString(QLatin1String(name)));
}

bool FieldIsNull(const TDataSet& t, const QString& name)
{
    const TField* f = t.findField(name);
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
    SetFieldValue(t, QString(QLatin1String(name)), value);
}

void SetFieldValue(TDataSet& t, const QString& name, const TJValue& value)
{
    TField* f = t.findField(name);
    if (!f)
        return;
    if (value.isNull())
        f->clear();
    else
        f->setValue(value);
}

} // namespace zx
