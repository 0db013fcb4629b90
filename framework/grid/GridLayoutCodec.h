#pragma once

#include "framework/grid/GridLayoutModel.h"
#include "framework/grid/LayoutValues.h"

#include <functional>

namespace zx {

// The layout strings a grid's layout is stored as, each under the grid's key
// followed by its suffix ("_Bands", "_Headers", ...).
class GridLayoutCodec {
public:
    // The values in the order they are stored; "_ShowGroupPanel" only for grids.
    static TLayoutValues save(const GridLayoutModel& model);

    struct LoadOptions {
        // Grouping stored with the layout is not restored.
        bool noGrouping = false;
        // Called once the user-field document is loaded, before any column is
        // placed, so that user-field columns exist when their entries are read.
        std::function<void(GridLayoutModel&)> applyUserFields;
    };

    // `read` gives the stored text of a suffix, empty when there is none. A
    // malformed value stops where it went wrong; what was applied stays, and
    // the other values are still read.
    static void load(GridLayoutModel& model, const std::function<QString(const QString& suffix)>& read,
                     const LoadOptions& options);
    static void load(GridLayoutModel& model, const std::function<QString(const QString& suffix)>& read)
    {
        load(model, read, LoadOptions());
    }
};

} // namespace zx
