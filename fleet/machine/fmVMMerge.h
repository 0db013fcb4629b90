#pragma once

#include "core/data/JTable.h"
#include "core/services/KernelAPI.h"

#include <QDialog>
#include <QStringList>

#include <functional>
#include <memory>
#include <vector>

class QKeyEvent;
class QLabel;
class QPushButton;

namespace zx {

class GridLayoutModel;
class GridView;
class TButtonEdit;
class TDataSet;
class TField;
class TJTransport;

// One machine record as the merge compares and sends it.
struct TVmMergeMachine {
    int id = 0;
    int vmModelId = 0;
    QString vmModel;
    QString serialNumber;
    QString protocolSerialNumber;
    int vmProtocolId = 0;
    QString vmProtocol;
    // As the record holds it; empty when not set.
    QString maintenanceTime;
    bool hasRecycler = false;

    // The current record of a row of tbVM joined with its model's and
    // protocol's names.
    static TVmMergeMachine fromRecord(const TDataSet& t);
};

// A merged attribute: its name, its caption in the grid.
struct TVmMergeAttribute {
    const char* fld;
    const char* caption;
};
// In the order the grid shows them and the server takes them.
const std::vector<TVmMergeAttribute>& vmMergeAttributes();

// The text of an attribute the user compares: names rather than ids, "v"
// for a recycler.
QString vmMergeText(const TVmMergeMachine& m, const QString& fld);

struct TVmMergeRow {
    QString fld;
    QString param;
    QString value1;
    QString value2;
    bool checked1 = false;
    bool checked2 = false;
};

// A row per attribute whose texts differ. The first machine's value is
// offered unless it has none: an empty value is never what the user wants to
// keep over a filled one.
std::vector<TVmMergeRow> vmMergeDifferences(const TVmMergeMachine& first, const TVmMergeMachine& second);

// What the server is sent: every attribute from the first machine except
// those named in fromSecond.
TVmMergeParams vmMergeParams(const TVmMergeMachine& first, const TVmMergeMachine& second,
                             const QStringList& fromSecond);

// "Объединение ТА": the user picks the second record of the card's machine,
// chooses per differing attribute which value stays, and the server joins
// the two. OK closes only after the server merged them.
class TfmVMMerge : public QDialog {
    Q_OBJECT
public:
    explicit TfmVMMerge(TJTransport* connection, QWidget* parent = nullptr);
    ~TfmVMMerge() override;

    int firstVmId = 0;
    int secondVmId = 0;
    int resultVmId = 0;

    // The two machine rows, keyed by id.
    TJTable table;
    // The differing attributes the grid shows and the user ticks.
    TJTable tbGrid;

    QLabel* lbHeader = nullptr;
    QLabel* lbSecondVM = nullptr;
    TButtonEdit* edSecondVM = nullptr;
    QLabel* lbGrid = nullptr;
    GridView* grid = nullptr;
    QPushButton* btOk = nullptr;
    QPushButton* btCancel = nullptr;

    // Refills tbGrid for the two machines; raises when one of them is gone.
    void loadDifferences();
    // Button 0 chooses the second machine, button 1 opens its card; the
    // grid is rebuilt after either.
    void edSecondVMButtonClick(int button);
    void setSecondVm(int id, const QString& name);
    // Raises the refusal or the server's error and stays open.
    void btOkClick();

    // The attributes whose row ticks the second machine.
    QStringList chosenFromSecond();

    // Seams: the chooser, the card and the server; the program's by default.
    std::function<bool(int& id, QString& name)> Choose;
    std::function<void(int id)> OpenCard;
    TKernelAPI* kernel = nullptr;

protected:
    void keyPressEvent(QKeyEvent* event) override;

private:
    void tickChanged(TField& field);
    TKernelAPI& kernelAPI();

    TJTransport* m_connection = nullptr;
    std::unique_ptr<TKernelAPI> m_ownKernel;
    std::unique_ptr<GridLayoutModel> m_layout;
    bool m_ticking = false;
};

} // namespace zx
