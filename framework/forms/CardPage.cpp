#include "framework/forms/CardPage.h"

#include "core/query/Selection.h"

namespace zx {

bool TCardPage::boundToNoTable() const
{
    return m_selection && !m_selection->master() && m_selection->from.trimmed().isEmpty() &&
           m_selection->tableName.isEmpty();
}

} // namespace zx
