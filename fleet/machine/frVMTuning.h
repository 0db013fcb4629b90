#pragma once

#include "fleet/machine/VMTuningTable.h"
#include "framework/forms/InternalFrame.h"

#include <functional>

class QAction;
class QLabel;
class QPlainTextEdit;
class QSplitter;
class QTableView;
class QTreeWidget;
class QTreeWidgetItem;

namespace zx {

class TKernelAPI;
class TVMTuningGrid;
class TVMTuningModel;

// The machine card's page "Настройка" for machines of protocol 1: the blocks
// of the protocol description on the left, the parameters of the chosen block
// with the values last read on the right. A block is read from the machine or
// its changed values written back, one request each.
class TfrVMTuning : public TInternalFrame {
    Q_OBJECT
public:
    using TKernelSource = std::function<TKernelAPI&()>;
    TfrVMTuning(QWidget* parent, TKernelSource kernel);
    ~TfrVMTuning() override;

    void prepare() override;
    void saveSettings() override;
    void refreshClick() override {}
    void beforeRefresh() override {}
    void afterRefresh() override {}
    void pageActivated() override;
    void beforeSave() override {}
    void beforeClose() override;

    void loadParameters();
    void readParameters();
    void btTuningApplyClick();

    // The shown block; -1 before one is chosen.
    int shownBlock() const { return m_par; }
    // Chooses the block node of par as a click on it would.
    void chooseBlock(int par);
    // The user's text for the value of the shown block's row, as the grid
    // posts it; false when it was refused (the message was shown).
    bool editValue(int shownRow, const QString& text);

    // Posts a value still in its editor, as the buttons and closing do first.
    void postEdit();

    TVMTuningTable& data() { return m_table; }
    bool modified() const { return m_table.modified; }

    QAction* btTuningRefresh = nullptr;
    QAction* btTuningApply = nullptr;
    QTreeWidget* grTree = nullptr;
    QLabel* pnParCaption = nullptr;
    QTableView* grTuning = nullptr;
    QPlainTextEdit* edDescr = nullptr;

private:
    void treeNodeChanged(QTreeWidgetItem* item);
    void rowChanged();
    // Sends the script and applies the reply; the rows keep their values when
    // the request fails.
    void exchange(const QString& script);
    int vmField(const char* name) const;

    TKernelSource m_kernel;
    TVMTuningTable m_table;
    TVMTuningModel* m_model = nullptr;
    TVMTuningGrid* m_grid = nullptr;
    QSplitter* m_splitter = nullptr;
    int m_par = -1;
};

} // namespace zx
