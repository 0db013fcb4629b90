#pragma once

#include "core/connection/QueryDataset.h"

#include <vector>

namespace zx {

class TCustomAccessValidator;
class TJTransport;
class TSelection;

// A selection and the dataset that receives its rows.
struct TSelectionTarget {
    const TSelection* selection = nullptr;
    TQueryDataset* dataset = nullptr;
};

// Binds the dataset to the selection: table name, key field, the statement
// with each "?name" outside quoted literals reduced to a bare "?", the named
// parameters in marker order, and the posted fields.
void PrepareSelectionTable(const TSelection& selection, TQueryDataset& dataset);

// One request per selection in one batch: each dataset is bound to its
// selection first, then loaded as selectTables loads it.
void SelectSelections(TJTransport& connection, const std::vector<TSelectionTarget>& selections, int timeoutSec = 30,
                      TCustomAccessValidator* validator = nullptr);

} // namespace zx
