#pragma once

#include "framework/grid/BandedHeaderView.h"
#include "framework/grid/GridLayoutModel.h"

#include "core/text/XmlElement.h"

#include "framework/grid/GridView.h"

#include <QObject>
#include <QPointer>
#include <QStringList>

#include <array>
#include <functional>
#include <vector>

class QAction;
class QMenu;

namespace zx {

class TJTable;

// A column's caption and band as its builder gave them ("Цена | Продажи").
struct TCaptionBand {
    QString fieldName;
    QString caption;
    QString band;
};

// The header companion of a list's grid: the header menu (filter, hide,
// fix, sort), sorting by header clicks, the registry of captions and bands,
// footer summaries kept by the table, and the user's own columns. It owns
// the grid filter and the user-field documents; both are kept as texts in
// the grid's layout, so they are stored and restored with it.
class TdxGridManager : public QObject {
    Q_OBJECT
public:
    // The header menu's items, in menu order.
    enum TMenuItem {
        miFilter,
        miHideColumn,
        miHideBand,
        miFixBandLeft,
        miFixBandRight,
        miUnfixBand,
        miFixColumnLeft,
        miFixColumnRight,
        miUnfixColumn,
        miSortAscending,
        miSortDescending,
        miSortClear,
        miCount
    };

    // Edits the filter of the grid's table for one field; true when the
    // filter changed. The filter editor installs itself here.
    using TFilterEditor = std::function<bool(TdxGridManager& manager, TXmlElement& filter, const QString& fieldName)>;
    static void setFilterEditor(TFilterEditor editor);

    explicit TdxGridManager(QObject* parent = nullptr);
    ~TdxGridManager() override;

    // The manager takes over the grid's header clicks; a freed grid is forgotten.
    void setGrid(GridView* grid);
    GridView* grid() const { return m_grid; }
    GridLayoutModel* layout() const;

    bool disableFiltering = false;
    // The grid's own switch for sorting by header clicks.
    bool autoSorting() const { return m_autoSorting; }
    void setAutoSorting(bool on) { m_autoSorting = on; }
    std::function<void(TdxGridManager* sender)> OnFilterChange;

    // ---- The documents the user edits. Reading auto-creates an empty one.
    TXmlElement filterXml() const;
    void setFilterXml(const TXmlElement& filter);
    TXmlElement userFieldsXml() const;
    void setUserFieldsXml(const TXmlElement& userFields);
    QStringList appliedUserFields;

    // ---- Mouse. True when the manager took the click; the host shows its
    // own menu only otherwise. pos is in the grid's coordinates.
    bool mouseUp(Qt::MouseButton button, Qt::KeyboardModifiers shift, const QPoint& pos);
    bool headerMouseUp(const THeaderHit& hit, Qt::MouseButton button, const QPoint& globalPos);
    // Whether a left click on a column header sorts through the manager.
    bool sortsOnHeaderClick() const;

    QMenu* menu() const { return m_menu; }
    QAction* menuItem(TMenuItem item) const { return m_items[size_t(item)]; }
    // The column (model column) and layout band under the last mouse-up; -1.
    int clickedColumn() const { return m_column; }
    int clickedBand() const { return m_band; }
    // What a host with its own hit test found; the menu's rules follow it.
    void setClicked(int column, int band);
    // Shows and hides the items for the remembered column and band.
    void prepareMenu();

    // ---- Table.
    // The grid's table; null when the grid shows no TJTable.
    TJTable* getTable() const;
    void applySort();
    void setTableSummaries();

    // ---- Captions and bands.
    void addCaptionBand(const QString& fieldName, const QString& captionText);
    // Raises "Column not found (fieldName = "<field>", TdxGridManager.getCaptionBand).".
    const TCaptionBand& getCaptionBand(const QString& fieldName) const;
    const std::vector<TCaptionBand>& captionBands() const { return m_captionBands; }
    void setFieldCaption(const QString& fieldName, const QString& caption);
    void setBandVisible(const QString& caption, bool visible);
    void clearCaptionBands() { m_captionBands.clear(); }

    void applyUserFields();
    // Repaints the filter signs and the underlines of user-field columns.
    void updateHeaderMarks();

private:
    void menuCommand(TMenuItem item);
    void sortCommand(TColumnSort sort);
    void filterCommand();
    int layoutColumn() const;
    bool isGrouped() const;
    bool loadsInPortions() const;
    TCaptionBand* findCaptionBand(const QString& fieldName);
    BandedHeaderView::TSectionMark headerMark(int column) const;

    QPointer<GridView> m_grid;
    QMetaObject::Connection m_headerConnection;
    bool m_autoSorting = true;
    QMenu* m_menu = nullptr;
    std::array<QAction*, miCount> m_items{};
    int m_column = -1;
    int m_band = -1;
    std::vector<TCaptionBand> m_captionBands;
    mutable QString m_markFilterText;
    mutable QStringList m_filteredAliases;
};

} // namespace zx
