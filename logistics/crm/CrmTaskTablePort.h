#pragma once

#include "logistics/crm/CrmTaskRules.h"

#include <QString>
#include <QVariant>

namespace zx {

class TField;
class TJTable;
class TJValue;

// A dataset's field as the rules read it: a date, a number or a text; null
// when empty.
QVariant crmFieldVariant(const TField* f);
QVariant crmJValueVariant(const TJValue& v);
bool crmIsDateField(const TField* f);

// A task's dataset as the task's rules see it: every assignment runs the
// rules at once, also one that leaves the value as it was (the dataset then
// tells nothing). The card counts the dataset's own change events in fired,
// so that a change it reports is not handled twice.
class TCrmTaskTablePort : public TCrmTaskRecordPort {
public:
    explicit TCrmTaskTablePort(TJTable& table) : m_table(table) {}
    TCrmTaskRules* rules = nullptr;
    int fired = 0;

    QVariant value(const QString& field) const override;
    QVariant prevValue(const QString& field) const override;
    void setValue(const QString& field, const QVariant& value) override;

private:
    TJTable& m_table;
};

} // namespace zx
