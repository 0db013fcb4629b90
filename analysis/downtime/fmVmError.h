#pragma once

#include "analysis/downtime/VmErrorGrouping.h"
#include "analysis/downtime/VmErrorIntervals.h"
#include "analysis/downtime/VmErrorTree.h"
#include "core/data/JTable.h"
#include "framework/base/InternalForm.h"

#include <functional>
#include <memory>

class QAction;
class QCheckBox;
class QLabel;
class QLineEdit;
class QPushButton;
class QSplitter;
class QTimer;
class QToolBar;
class QToolButton;
class QTreeWidget;
class QTreeWidgetItem;

namespace zx {

class GridLayoutModel;
class TDateInterval;
class TFmInterface;
class TFormRights;
class TTreeListView;
class TfmVmErrorIgnoredErrors;
class TfmVmErrorInterval;
class TfmVmErrorMinDuration;

// "Простой торговых автоматов": how long the machines were down in a period,
// grouped as the user drags the fields, with the options that decide which
// errors count. Opened through fiVmError with the key "0".
class TfmVmError : public TInternalForm {
    Q_OBJECT
public:
    static constexpr const char* kFormClass = "TfmVmError";
    static void registerClass();

    explicit TfmVmError(QWidget* parent = nullptr);
    ~TfmVmError() override;

    void updateRights() override {}
    void recordChanged(const QString&, const QString&) override {}

    // The three tables of the period from the server, then the tree.
    void refresh();
    // The working table and the tree anew from the loaded tables; nothing
    // while the window opens; an empty Y section keeps the old tree.
    void buildResult();
    // Detail rows under the current leaf group.
    void gridDblClick();

    // The customizing bar's moves on the focused field node.
    void btTopClick();
    void btUpClick();
    void btDownClick();
    void btBottomClick();
    // Drag and drop: before a field, to the end of a section (a root node),
    // or, on the empty space (null), to the end of the hidden fields.
    void dropField(const QString& field, QTreeWidgetItem* target);

    void editMinDuration();
    void editInterval();
    void editIgnoredErrors();
    void exportTable();
    void toggleParams();

    // Seams for tests: the dialogs and the export's file name.
    std::function<bool(TfmVmErrorMinDuration&)> ExecMinDuration;
    std::function<bool(TfmVmErrorInterval&)> ExecInterval;
    std::function<bool(TfmVmErrorIgnoredErrors&)> ExecIgnoredErrors;
    std::function<QString()> AskExportName;

    const TVmErrorGrouping& grouping() const { return m_grouping; }
    // The field node of that name in the customizing tree.
    QTreeWidgetItem* fieldNode(const QString& name) const;
    QTreeWidgetItem* rootNode(int section) const;
    const TVmErrorOptions& options() const { return m_engine.options; }
    const TVmErrorIntervals& engine() const { return m_engine; }
    const TVmErrorTree& tree() const { return m_tree; }
    int buildCount() const { return m_builds; }
    bool ready() const { return m_ready; }
    // Footer texts as drawn.
    QString footerText(const QString& fieldName) const;

    TDateInterval* edDate = nullptr;
    QLabel* lbParams = nullptr;
    QToolBar* toolBar = nullptr;
    QAction* mnRefresh = nullptr;
    QAction* mnSearch = nullptr;
    QAction* mnCopy = nullptr;
    QAction* mnExportTable = nullptr;
    QAction* mnExpand = nullptr;
    QAction* mnCollapse = nullptr;
    QAction* mnColWidth = nullptr;
    QAction* mnColsWidth = nullptr;
    QAction* mnCustomize = nullptr;
    QAction* mnShowAllColumns = nullptr;
    QAction* mnShowTree = nullptr;
    QWidget* pnParams = nullptr;
    QCheckBox* chbVmShutdown = nullptr;
    QCheckBox* chbNotResponses = nullptr;
    QCheckBox* chbLowChange = nullptr;
    QCheckBox* chbErrorList = nullptr;
    QLineEdit* edErrorList = nullptr;
    QToolButton* btErrorList = nullptr;
    QCheckBox* chbMinDuration = nullptr;
    QLineEdit* edMinDuration = nullptr;
    QToolButton* btMinDuration = nullptr;
    QCheckBox* chbWorkDay = nullptr;
    QCheckBox* chbInterval = nullptr;
    QLineEdit* edInterval = nullptr;
    QToolButton* btInterval = nullptr;
    QSplitter* splitter = nullptr;
    QWidget* pnLeft = nullptr;
    QTreeWidget* trCustomizing = nullptr;
    QToolButton* btTop = nullptr;
    QToolButton* btUp = nullptr;
    QToolButton* btDown = nullptr;
    QToolButton* btBottom = nullptr;
    QToolButton* btCloseCustomizing = nullptr;
    QCheckBox* chbHighlight = nullptr;
    TTreeListView* grid = nullptr;
    QTimer* timer = nullptr;

    TJTable table;     // errors as loaded
    TJTable tbInfo;    // placements
    TJTable tbHoliday;
    TJTable tbResult;

protected:
    void closeEvent(QCloseEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void buildLayout();
    void setupResultTable();
    void setupGrid();
    void restoreSettings();
    void storeSettings();
    void firstRefresh();
    void renderCustomizing(const QString& focused);
    bool moveFocused(bool (TVmErrorGrouping::*move)(const QString&));
    QString focusedField() const;
    void showOptions();
    void readChecks();
    void fillResultTable();
    void applyColumns();
    void drawCell(const QModelIndex& index, struct TGridCellDrawArgs& args);
    int levelOfViewIndex(const QModelIndex& index) const;

    TFmInterface* m_fi = nullptr;
    bool m_modal = false;
    bool m_ready = false;
    bool m_firstBuild = true;
    bool m_closed = false;
    int m_builds = 0;
    QString m_searchText;
    QString m_dragged;
    TVmErrorGrouping m_grouping;
    TVmErrorIntervals m_engine;
    TVmErrorTree m_tree;
    std::unique_ptr<GridLayoutModel> m_layout;
    std::unique_ptr<TFormRights> m_rights;
};

// The workspace's entity interface, fiVmError, which lights up mnVmError.
TFmInterface* registerVmError(QObject* owner);

} // namespace zx
