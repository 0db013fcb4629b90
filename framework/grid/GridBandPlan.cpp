#include "framework/grid/GridBandPlan.h"

#include "framework/grid/GridLayoutModel.h"

namespace zx {

namespace {

int sideOfBand(const GridLayoutModel& layout, int band)
{
    switch (layout.band(band).fix) {
    case TBandFix::Left:
        return 0;
    case TBandFix::Right:
        return 2;
    case TBandFix::None:
        break;
    }
    return 1;
}

} // namespace

GridBandPlan::GridBandPlan(const GridLayoutModel& layout, const std::function<int(int)>& modelColumnOf,
                           const std::set<int>& grouped)
{
    for (int b = 0; b < layout.bandCount(); ++b) {
        const GridLayoutModel::Band& band = layout.band(b);
        const int side = sideOfBand(layout, b);
        THeaderBand headerBand{band.caption, b, {}};
        for (int r = 0; r < layout.rowCount(b); ++r) {
            for (int lc : layout.rowColumns(b, r)) {
                const int c = modelColumnOf(lc);
                if (c < 0 || !band.visible || !layout.column(lc).visible || grouped.count(c))
                    continue;
                if (shown[0].contains(c) || shown[1].contains(c) || shown[2].contains(c))
                    continue;
                shown[side] << c;
                headerBand.sections.push_back(c);
            }
        }
        if (!headerBand.sections.empty()) {
            captions = captions || !band.caption.trimmed().isEmpty();
            bands[side].push_back(std::move(headerBand));
        }
    }
    for (int side : {0, 1, 2})
        if (decoratedPane < 0 && !shown[side].isEmpty())
            decoratedPane = side;
}

} // namespace zx
