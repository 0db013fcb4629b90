#include "service/ServiceLinesWalk.h"

#include "core/data/DataSet.h"
#include "core/data/Field.h"

#include <exception>

namespace zx {

TServiceLinesWalk::TServiceLinesWalk(TDataSet* lines, bool storedOrder)
    : m_t(lines && lines->active() ? lines : nullptr), m_storedOrder(storedOrder)
{
    if (!m_t)
        return;
    if (m_t->isEditing())
        m_t->post();
    m_t->disableControls();
    if (!m_t->isEmpty())
        if (const TField* id = m_t->findField(QStringLiteral("id")))
            m_id = id->value();
    if (!m_storedOrder)
        return;
    m_sort = m_t->sortFields();
    try {
        m_t->setSortFields(QString());
    } catch (...) {
        m_t->enableControls();
        throw;
    }
}

TServiceLinesWalk::~TServiceLinesWalk()
{
    if (!m_t)
        return;
    try {
        if (m_t->isEditing()) {
            try {
                m_t->post();
            } catch (const std::exception&) {
                m_t->cancel();
            }
        }
        if (m_storedOrder)
            m_t->setSortFields(m_sort);
        if (m_id.isNull() || !m_t->locate(QStringLiteral("id"), m_id))
            m_t->first();
    } catch (const std::exception&) {
        // The error that broke the walk off is the one to report.
    }
    m_t->enableControls();
}

} // namespace zx
