#include "app/AccessRights.h"

#include "core/data/DataSet.h"
#include "core/data/Field.h"
#include "core/text/Error.h"

namespace zx {

bool TDataSetRights::locateRight(int objectType, const QString& name)
{
    if (!m_table.active())
        return false;
    TField* type = m_table.fieldByName(QStringLiteral("objectType"));
    TField* objectName = m_table.fieldByName(QStringLiteral("name"));
    for (m_table.first(); !m_table.eof(); m_table.next()) {
        if (type->asInteger() == objectType && objectName->asString().compare(name, Qt::CaseInsensitive) == 0)
            return true;
    }
    return false;
}

int TDataSetRights::rightValue(const QString& column) const
{
    if (!m_table.active() || m_table.isEmpty())
        throw Error(QStringLiteral("No current rights row."));
    return m_table.fieldByName(column)->asInteger();
}

} // namespace zx
