#pragma once

#include <QList>
#include <QString>

#include <cstdint>
#include <memory>
#include <vector>

namespace zx {

class TJValue;

// The check a batch runs after it has connected and logged in, just before its
// frame is written. The connection takes a clone when the batch starts, so the
// check it runs does not follow later changes to the original.
class TCustomAccessValidator {
public:
    virtual ~TCustomAccessValidator() = default;

    // Raises when the prepared operation is not allowed.
    virtual void check() = 0;
    virtual std::unique_ptr<TCustomAccessValidator> clone() const = 0;
};

// What the rights checker needs of an entity interface.
class TRightsDescriptor {
public:
    virtual ~TRightsDescriptor() = default;

    // The interface's own name, "fi" + entity.
    virtual QString interfaceName() const = 0;
    // The interface a temporary copy was made from; nullptr for an ordinary one.
    virtual const TRightsDescriptor* rightsTemplate() const { return nullptr; }

    // A temporary copy carries a made-up name of its own (for its settings
    // scope); its rights are those of the interface it was copied from.
    virtual QString rightsName() const;
};

// What the rights checker needs of the rights dataset (tbAccess): one row per
// interface object the user's roles grant anything on.
class TRightsTable {
public:
    virtual ~TRightsTable() = default;

    // Makes the row (objectType, name) current, the name compared without
    // regard to case; false when there is no such row.
    virtual bool locateRight(int objectType, const QString& name) = 0;
    // The 0/1 value of a column ("canView", "canInsert", "canEdit",
    // "canDelete") of the current row.
    virtual int rightValue(const QString& column) const = 0;
};

struct TRightsRow {
    int objectType = 0;
    QString name;
    int canView = 0;
    int canInsert = 0;
    int canEdit = 0;
    int canDelete = 0;
};

// The rights rows held in memory: used until the rights dataset is a client
// dataset of its own, and by tests.
class TMemoryRightsTable : public TRightsTable {
public:
    TMemoryRightsTable() = default;
    explicit TMemoryRightsTable(std::vector<TRightsRow> rows) : m_rows(std::move(rows)) {}

    void setRows(std::vector<TRightsRow> rows);
    void addRow(TRightsRow row) { m_rows.push_back(std::move(row)); }
    const std::vector<TRightsRow>& rows() const { return m_rows; }

    bool locateRight(int objectType, const QString& name) override;
    // Raises when no row is current or the column is not one of the four.
    int rightValue(const QString& column) const override;

private:
    std::vector<TRightsRow> m_rows;
    int m_current = -1;
};

// The kinds of registered window that know how to re-apply rights.
enum class TRightsFormKind {
    Unknown, // registered, but cannot re-apply rights
    Table,
    Card,
    PictureCard,
    Workspace,
};

// What the rights checker needs of a registered open form.
class TRightsForm {
public:
    virtual ~TRightsForm() = default;

    virtual TRightsFormKind rightsFormKind() const = 0;
    // The form's class name, for the message about an unknown kind.
    virtual QString rightsClassName() const = 0;
    virtual void updateRights() = 0;
};

// Operations as stored in the checker; other values are possible in the field
// and make getFieldName fail.
enum TAccessOperation : uint8_t {
    opView = 0,
    opInsert = 1,
    opEdit = 2,
    opDelete = 3,
};

// Object types of the rights rows.
constexpr int kRightsObjectInterface = 3;
constexpr int kRightsObjectAction = 4;

// The user's own rights, checked before a request that reads or changes data
// on behalf of a form or performs a protected action. Prepared by the caller
// with forInterface / forPost / forAction and handed to the batch, which runs
// a clone's check. The login "admin" (any case) has every right.
class TAccessValidator : public TCustomAccessValidator {
public:
    TAccessValidator() = default;
    TAccessValidator(const TAccessValidator&) = delete;
    TAccessValidator& operator=(const TAccessValidator&) = delete;

    TAccessValidator& forInterface(const TRightsDescriptor* descriptor, uint8_t operation);
    // Edit when the key is an integer above 0; a new record carries no key or a
    // negative temporary id, so anything else is an insert.
    TAccessValidator& forPost(const TRightsDescriptor* descriptor, const TJValue& key);
    TAccessValidator& forPost(const TRightsDescriptor* descriptor, const QString& key);
    TAccessValidator& forAction(const QString& actionName);

    void check() override;
    std::unique_ptr<TCustomAccessValidator> clone() const override;

    // The rights column of the prepared operation.
    QString getFieldName() const;

    const TRightsDescriptor* descriptor() const { return m_descriptor; }
    const QString& actionName() const { return m_actionName; }
    uint8_t operation() const { return m_operation; }

    // Not owned; the application data module's rights dataset.
    TRightsTable* tbAccess() const { return m_tbAccess; }
    void setTbAccess(TRightsTable* table) { m_tbAccess = table; }
    const QString& login() const { return m_login; }
    void setLogin(const QString& login) { m_login = login; }

    // Open forms, not owned: each registers when created and unregisters when
    // destroyed. A form already registered is not added twice.
    void addForm(TRightsForm* form);
    void removeForm(TRightsForm* form);
    const QList<TRightsForm*>& forms() const { return m_forms; }
    // Asks every registered form, in registration order, to re-apply rights.
    void updateForms();

private:
    void checkObject(int objectType, const QString& name) const;

    const TRightsDescriptor* m_descriptor = nullptr;
    QString m_actionName;
    uint8_t m_operation = opView;
    TRightsTable* m_tbAccess = nullptr;
    QString m_login;
    QList<TRightsForm*> m_forms;
};

// The process's one rights checker (user-interface thread only).
TAccessValidator& accessValidator();

} // namespace zx
