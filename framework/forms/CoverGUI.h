#pragma once

#include "framework/grid/GridLayoutModel.h"
#include "framework/grid/InspectorLayoutModel.h"

#include <QString>

#include <memory>

namespace zx {

class TCover;
class TFmInterface;

// What TCoverGUI.AddColumn built: the column's index in the bound form's grid,
// or, without a form, the stand-alone column the caller may still adjust. The
// stand-alone object lives until the cover builds its next column or row
// without a form, or until the cover goes.
struct TCoverBuiltColumn {
    int index = -1;
    GridLayoutModel::Column* standalone = nullptr;
};

// The same for TCoverGUI.AddField and inspector rows.
struct TCoverBuiltRow {
    int index = -1;
    InspectorLayoutModel::Row* standalone = nullptr;
};

// Shows the column a cover added last: as a grid column of a list or page, as
// a card row, or as a stand-alone spec when no form is bound (the pivot asks
// for the selection only and reads the captions from it). Owned by its cover.
class TCoverGUI {
public:
    TCoverGUI(const TCoverGUI&) = delete;
    TCoverGUI& operator=(const TCoverGUI&) = delete;

    // caption: "Caption", "Caption | Band" or "Caption ^ bandIndex"; format
    // "###,###,##0.##" when empty; required and the card reference only count
    // with a form.
    TCoverBuiltColumn AddColumn(const QString& caption, const QString& kind = QString(), int summaryType = 0,
                                const QString& format = QString(), TFmInterface* fmInterface = nullptr,
                                bool required = false, const QString& modalSD = QString());
    // caption: "Caption" or "Caption | Category".
    TCoverBuiltRow AddField(const QString& caption, const QString& kind = QString(),
                            TFmInterface* fmInterface = nullptr, bool required = false,
                            const QString& modalSD = QString());

    // The stand-alone object held from the last build without a form; null
    // after a build with a form.
    GridLayoutModel::Column* standaloneColumn() const { return m_column.get(); }
    InspectorLayoutModel::Row* standaloneRow() const { return m_row.get(); }

private:
    friend class TCover;
    explicit TCoverGUI(TCover* cover) : m_cover(cover) {}
    void freeStandalone();

    TCover* m_cover;
    std::unique_ptr<GridLayoutModel::Column> m_column;
    std::unique_ptr<InspectorLayoutModel::Row> m_row;
};

} // namespace zx
