/*
 * Puts a form's questions to the rights checker, naming the form's entity interface and the
 * operation or action asked about. The for* methods hand the checker back for the request to use,
 * while allowed, actionAllowed and check run its check() at once. The checker keeps a pointer to
 * the form between registerForm and unregisterForm.
 */
#include "framework/base/FormRights.h"

#include "core/text/Error.h"
#include "framework/base/FmInterface.h"

namespace zx {

TFormRights::TFormRights(TFmInterface* fi, TRightsFormKind kind, QString className, TUpdate update,
                         TAccessValidator& validator)
    : m_fi(fi), m_kind(kind), m_className(std::move(className)), m_update(std::move(update)), m_validator(validator)
{
}

TFormRights::~TFormRights()
{
    // The checker's list holds this raw pointer, so it has to leave the list before the object
    // goes.
    unregisterForm();
}

void TFormRights::registerForm()
{
    // Runs before the form is added: if the update throws, the form stays unregistered.
    updateRights();
    m_validator.addForm(this);
}

void TFormRights::unregisterForm()
{
    m_validator.removeForm(this);
}

bool TFormRights::isRegistered() const
{
    return m_validator.forms().contains(const_cast<TFormRights*>(this));
}

// Without its interface a check would name no object and so pass: a form
// whose interface has gone may do nothing.
static TFmInterface* checkedInterface(TFmInterface* fi)
{
    if (!fi)
        throw Error(QStringLiteral("The form has no entity interface (TFormRights)."));
    return fi;
}

TAccessValidator& TFormRights::forLoad()
{
    // m_fi is a QPointer and turns null when the interface is destroyed, in which case this
    // throws.
    return m_validator.forInterface(checkedInterface(m_fi), opView);
}

TAccessValidator& TFormRights::forPost(const QString& key)
{
    return m_validator.forPost(checkedInterface(m_fi), key);
}

TAccessValidator& TFormRights::forDelete()
{
    return m_validator.forInterface(checkedInterface(m_fi), opDelete);
}

TAccessValidator& TFormRights::forAction(const QString& actionName)
{
    // Actions are looked up by name alone, so no interface is needed here.
    return m_validator.forAction(actionName);
}

bool TFormRights::allowed(uint8_t operation) const
{
    // The try also covers checkedInterface, so a form whose interface has gone gets false here,
    // where check() would throw.
    try {
        m_validator.forInterface(checkedInterface(m_fi), operation).check();
        return true;
    } catch (...) {
        return false;
    }
}

bool TFormRights::actionAllowed(const QString& actionName) const
{
    try {
        m_validator.forAction(actionName).check();
        return true;
    } catch (...) {
        return false;
    }
}

void TFormRights::check(uint8_t operation)
{
    m_validator.forInterface(checkedInterface(m_fi), operation).check();
}

void TFormRights::updateRights()
{
    // Calling an empty std::function would throw.
    if (m_update)
        m_update();
}

} // namespace zx
