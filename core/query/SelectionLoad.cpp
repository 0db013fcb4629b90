/*
 * Binds datasets to the statements their selections prepare and loads them together over one
 * connection; a dataset has to be bound before the load reads it.
 */
#include "core/query/SelectionLoad.h"

#include "core/connection/JTransport.h"
#include "core/connection/SystemRequests.h"
#include "core/query/Selection.h"

namespace zx {

void PrepareSelectionTable(const TSelection& selection, TQueryDataset& dataset)
{
    PrepareSelectionTable(selection.prepareStatement(), dataset);
}

void SelectSelections(TJTransport& connection, const std::vector<TSelectionTarget>& selections, int timeoutSec,
                      TCustomAccessValidator* validator)
{
    // Raw pointers in the order of the selections; the datasets stay the caller's.
    std::vector<TQueryDataset*> datasets;
    for (const TSelectionTarget& s : selections) {
        PrepareSelectionTable(*s.selection, *s.dataset);
        datasets.push_back(s.dataset);
    }
    TSystemRequests(connection).selectTables(datasets, timeoutSec, validator);
}

} // namespace zx
