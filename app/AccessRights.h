#pragma once

#include "core/connection/AccessValidator.h"

namespace zx {

class TDataSet;

// The rights checker's view of the rights dataset: rows located by object
// type and name, values read from the current row.
class TDataSetRights : public TRightsTable {
public:
    explicit TDataSetRights(TDataSet& table) : m_table(table) {}

    bool locateRight(int objectType, const QString& name) override;
    int rightValue(const QString& column) const override;

private:
    TDataSet& m_table;
};

} // namespace zx
