#pragma once

#include "framework/grid/InspectorLayoutModel.h"
#include "framework/grid/LayoutValues.h"

#include <functional>

namespace zx {

// The layout strings a card inspector is stored as, each under the
// inspector's key followed by its suffix ("_DividerPos", "_RowsHeight", ...).
class InspectorLayoutCodec {
public:
    static TLayoutValues save(const InspectorLayoutModel& model);
    // `read` gives the stored text of a suffix, empty when there is none. A
    // malformed value stops where it went wrong; what was applied stays.
    static void load(InspectorLayoutModel& model, const std::function<QString(const QString& suffix)>& read);
};

} // namespace zx
