/*
 * Connects the task rules to a table, turning field values into variants and variants back into
 * field values. Reads of a missing or null field give an empty variant. setValue compares fired
 * before and after the assignment and calls fieldChanged itself when it has not moved, so the
 * rules hear of an unchanged value too.
 */
#include "logistics/crm/CrmTaskTablePort.h"

#include "core/data/Field.h"
#include "core/data/JTable.h"
#include "core/text/Error.h"
#include "core/text/Translate.h"
#include "core/wire/JValue.h"

#include <QDate>
#include <QDateTime>
#include <QTime>

namespace zx {

QVariant crmFieldVariant(const TField* f)
{
    if (!f || f->isNull())
        return {};
    switch (f->dataType()) {
    // Plain dates come back as timestamps as well, which is why the rules compare days and not
    // texts.
    case TFieldType::Date:
    case TFieldType::DateTime:
        return f->asDateTime();
    case TFieldType::Smallint:
    case TFieldType::Integer:
    case TFieldType::Largeint:
        return f->asLargeInt();
    case TFieldType::Float:
    case TFieldType::BCD:
        return f->asFloat();
    default:
        return f->asString();
    }
}

QVariant crmJValueVariant(const TJValue& v)
{
    if (v.isNull())
        return {};
    if (v.isInteger())
        return v.toInt64();
    if (v.isFloat())
        return v.toDouble();
    return v.toString();
}

bool crmIsDateField(const TField* f)
{
    return f && (f->dataType() == TFieldType::Date || f->dataType() == TFieldType::DateTime);
}

QVariant TCrmTaskTablePort::value(const QString& field) const
{
    return crmFieldVariant(m_table.findField(field));
}

QVariant TCrmTaskTablePort::prevValue(const QString& field) const
{
    return crmJValueVariant(m_table.getPrevValueByName(field));
}

void TCrmTaskTablePort::setValue(const QString& field, const QVariant& value)
{
    TField* f = m_table.findField(field);
    // An unknown field is skipped without an error, and no rule runs for it.
    if (!f)
        return;
    const int before = fired;
    if (isEmptyValue(value))
        f->clear();
    else if (value.typeId() == QMetaType::QDate)
        f->setAsDateTime(QDateTime(value.toDate(), QTime(0, 0)));
    else if (value.typeId() == QMetaType::QDateTime)
        f->setAsDateTime(value.toDateTime());
    else if (value.typeId() == QMetaType::Double)
        f->setAsFloat(value.toDouble());
    else if (value.typeId() == QMetaType::Int || value.typeId() == QMetaType::LongLong)
        f->setAsInteger(value.toLongLong());
    else if (crmIsDateField(f)) {
        // The dotted form is tried first, then ISO. Unreadable text throws before the field is
        // touched, so the old value stays and no cascade starts.
        QDate d = QDate::fromString(value.toString().left(10), QStringLiteral("dd.MM.yyyy"));
        if (!d.isValid())
            d = QDate::fromString(value.toString().left(10), Qt::ISODate);
        if (!d.isValid())
            throw Error(TranslateFmt(QStringLiteral("\"%\" не является датой."), {value.toString()}));
        f->setAsDateTime(QDateTime(d, QTime(0, 0)));
    } else
        f->setAsString(value.toString());
    if (fired == before && rules)
        rules->fieldChanged(field);
}

} // namespace zx
