/*
 * Decides whether the logged-in user may perform one prepared operation, by looking up a row in a
 * rights table. A caller first prepares the checker for an interface, a post or an action; check()
 * then turns the operation into a column name, finds the row by object type and name, and raises
 * unless the column is non-zero. The table and login must be set before that. The same checker
 * keeps the list of open forms and has them re-apply rights.
 */
#include "core/connection/AccessValidator.h"

#include "core/text/Error.h"
#include "core/text/Translate.h"
#include "core/wire/JValue.h"

namespace zx {

QString TRightsDescriptor::rightsName() const
{
    // Recursive, so a copy made from a copy resolves to the interface at the end of the chain.
    if (const TRightsDescriptor* t = rightsTemplate())
        return t->rightsName();
    return interfaceName();
}

// ---------------------------------------------------------------------------

void TMemoryRightsTable::setRows(std::vector<TRightsRow> rows)
{
    m_rows = std::move(rows);
    // The old index would point at an unrelated row of the new set.
    m_current = -1;
}

bool TMemoryRightsTable::locateRight(int objectType, const QString& name)
{
    for (size_t i = 0; i < m_rows.size(); ++i) {
        const TRightsRow& r = m_rows[i];
        if (r.objectType == objectType && r.name.compare(name, Qt::CaseInsensitive) == 0) {
            m_current = int(i);
            return true;
        }
    }
    // A failed search leaves the earlier row current, so test the result before calling
    // rightValue.
    return false;
}

int TMemoryRightsTable::rightValue(const QString& column) const
{
    if (m_current < 0 || size_t(m_current) >= m_rows.size())
        throw Error(QStringLiteral("No current record (TMemoryRightsTable.rightValue)."));
    const TRightsRow& r = m_rows[size_t(m_current)];
    if (column.compare(QLatin1String("canView"), Qt::CaseInsensitive) == 0)
        return r.canView;
    if (column.compare(QLatin1String("canInsert"), Qt::CaseInsensitive) == 0)
        return r.canInsert;
    if (column.compare(QLatin1String("canEdit"), Qt::CaseInsensitive) == 0)
        return r.canEdit;
    if (column.compare(QLatin1String("canDelete"), Qt::CaseInsensitive) == 0)
        return r.canDelete;
    throw Error(QStringLiteral("Field \"%1\" not found (TMemoryRightsTable.rightValue).").arg(column));
}

// ---------------------------------------------------------------------------

TAccessValidator& TAccessValidator::forInterface(const TRightsDescriptor* descriptor, uint8_t operation)
{
    m_descriptor = descriptor;
    m_operation = operation;
    // check() tests the descriptor and the action name independently; a name left from forAction
    // would demand a second right.
    m_actionName.clear();
    return *this;
}

TAccessValidator& TAccessValidator::forPost(const TRightsDescriptor* descriptor, const QString& key)
{
    bool ok = false;
    const qint64 id = key.toLongLong(&ok);
    // Key "17" gives opEdit; "-5", "0", an empty key or one too large for 64 bits gives opInsert.
    return forInterface(descriptor, ok && id > 0 ? opEdit : opInsert);
}

TAccessValidator& TAccessValidator::forPost(const TRightsDescriptor* descriptor, const TJValue& key)
{
    return forPost(descriptor, key.toString());
}

TAccessValidator& TAccessValidator::forAction(const QString& actionName)
{
    m_descriptor = nullptr;
    m_actionName = actionName;
    // An action's permission is therefore read from the canView column.
    m_operation = opView;
    return *this;
}

QString TAccessValidator::getFieldName() const
{
    switch (m_operation) {
    case opView:
        return QStringLiteral("canView");
    case opInsert:
        return QStringLiteral("canInsert");
    case opEdit:
        return QStringLiteral("canEdit");
    case opDelete:
        return QStringLiteral("canDelete");
    }
    throw Error(QStringLiteral("Unknown operation %1(TAccessValidator.getFieldName).").arg(m_operation));
}

void TAccessValidator::checkObject(int objectType, const QString& name) const
{
    const QString column = getFieldName();
    // The order matters: rightValue reads the row that locateRight has just made current. A
    // missing row denies like a zero.
    if (!m_tbAccess->locateRight(objectType, name) || m_tbAccess->rightValue(column) == 0)
        throw Error(Translate(QStringLiteral("Привилегии пользователя не позволяют выполнить операцию.")));
}

void TAccessValidator::check()
{
    if (!m_tbAccess)
        throw Error(QStringLiteral("Property \"tbAccess\" is not defined (TAccessValidator.check)."));
    if (m_login.compare(QLatin1String("admin"), Qt::CaseInsensitive) == 0)
        return;
    // Rights rows hold names without the two-letter prefix: "fiClient" is looked up as "Client".
    if (m_descriptor)
        checkObject(kRightsObjectInterface, m_descriptor->rightsName().mid(2));
    if (!m_actionName.isEmpty())
        checkObject(kRightsObjectAction, m_actionName);
}

std::unique_ptr<TCustomAccessValidator> TAccessValidator::clone() const
{
    // The descriptor and table pointers are shared, so both must outlive the clone. Registered
    // forms are not carried over.
    auto copy = std::make_unique<TAccessValidator>();
    copy->m_descriptor = m_descriptor;
    copy->m_actionName = m_actionName;
    copy->m_operation = m_operation;
    copy->m_tbAccess = m_tbAccess;
    copy->m_login = m_login;
    return copy;
}

void TAccessValidator::addForm(TRightsForm* form)
{
    if (form && !m_forms.contains(form))
        m_forms.append(form);
}

void TAccessValidator::removeForm(TRightsForm* form)
{
    m_forms.removeOne(form);
}

void TAccessValidator::updateForms()
{
    // A form may close itself (and so unregister) or open another while it
    // re-applies rights: walk a snapshot and skip the ones gone meanwhile.
    const QList<TRightsForm*> snapshot = m_forms;
    for (TRightsForm* form : snapshot) {
        if (!m_forms.contains(form))
            continue;
        // Raising here ends the walk: forms before this one are already updated, later ones are
        // not.
        if (form->rightsFormKind() == TRightsFormKind::Unknown)
            throw Error(QStringLiteral("Unknown form type \"%1\" (TAccessValidator.updateForms).")
                            .arg(form->rightsClassName()));
        form->updateRights();
    }
}

TAccessValidator& accessValidator()
{
    static TAccessValidator validator;
    return validator;
}

} // namespace zx
