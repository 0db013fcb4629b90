#pragma once

#include "core/connection/AccessValidator.h"
#include "framework/base/FmInterface.h"

#include <QPointer>
#include <QString>

#include <functional>

namespace zx {


// The rights of one open form: what it asks the rights checker before it
// loads, saves, deletes or runs an action, and its registration with the
// checker, so that a change of the user's rights reaches it (updateRights).
// A form keeps one as a member: it registers when the form has applied its
// rights for the first time and unregisters when the form goes.
class TFormRights : public TRightsForm {
public:
    using TUpdate = std::function<void()>;

    // update re-applies the rights to the form's commands.
    TFormRights(TFmInterface* fi, TRightsFormKind kind, QString className, TUpdate update,
                TAccessValidator& validator = accessValidator());
    ~TFormRights() override;
    TFormRights(const TFormRights&) = delete;
    TFormRights& operator=(const TFormRights&) = delete;

    // Applies the rights once and joins the checker's forms.
    void registerForm();
    void unregisterForm();
    bool isRegistered() const;

    // The checker prepared for a request of the form, to be handed to it.
    TAccessValidator& forLoad();
    // Edit for a saved record (a key above 0), else insert.
    TAccessValidator& forPost(const QString& key);
    TAccessValidator& forDelete();
    TAccessValidator& forAction(const QString& actionName);

    // Asked at once: a refusal, or a checker that cannot answer, is false.
    bool allowed(uint8_t operation) const;
    bool actionAllowed(const QString& actionName) const;
    // Raises the checker's refusal.
    void check(uint8_t operation);

    TFmInterface* fi() const { return m_fi; }

    TRightsFormKind rightsFormKind() const override { return m_kind; }
    QString rightsClassName() const override { return m_className; }
    void updateRights() override;

private:
    QPointer<TFmInterface> m_fi;
    TRightsFormKind m_kind;
    QString m_className;
    TUpdate m_update;
    TAccessValidator& m_validator;
};

} // namespace zx
