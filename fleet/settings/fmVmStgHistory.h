#pragma once

#include "core/data/JTable.h"
#include "fleet/settings/VmStgHistory.h"
#include "framework/base/InternalForm.h"

#include <QDialog>

#include <functional>
#include <memory>

class QCheckBox;
class QLineEdit;
class QPlainTextEdit;
class QSpinBox;
class QSplitter;
class QTimer;
class QToolButton;

namespace zx {

class GridLayoutModel;
class GridView;
class TDateInterval;
class TFmInterface;

// "Фильтрация": one drink, one snack cell or one container; ticking one box
// clears the other two.
class TfmVmStgHistoryProduct : public QDialog {
    Q_OBJECT
public:
    explicit TfmVmStgHistoryProduct(QWidget* parent = nullptr);

    void setOptions(const TVmStgHistoryOptions& o);
    // The three switches and numbers into o; the rest of o stays.
    void takeOptions(TVmStgHistoryOptions& o) const;

    QCheckBox* chbDrink = nullptr;
    QSpinBox* edDrink = nullptr;
    QCheckBox* chbSnack = nullptr;
    QSpinBox* edSnack = nullptr;
    QCheckBox* chbContainer = nullptr;
    QSpinBox* edContainer = nullptr;

private:
    void switched(QCheckBox* box);
};

// "История изменения настроек ТА": the service documents of one machine in a
// period whose products, prices, drink recipes or containers differ from the
// document before, each with a readable account of the changes.
class TfmVmStgHistory : public TInternalForm {
    Q_OBJECT
public:
    static constexpr const char* kFormClass = "TfmVmStgHistory";
    static void registerClass();

    // Takes the machine id from the pending request; raises when there is no
    // request or the key is not a whole number.
    explicit TfmVmStgHistory(QWidget* parent = nullptr);
    ~TfmVmStgHistory() override;

    void updateRights() override {}
    void recordChanged(const QString&, const QString&) override {}

    // Reads the period's documents anew; the current document stays current.
    // Raises the server's error with the list left empty.
    void refreshHistory();
    // The cell filter through its dialog (ExecProduct answers it in tests).
    void chooseProduct();
    void clearProduct();
    void openDocument();
    void openMachine();

    int vmId() const { return m_vmId; }
    const TVmStgHistoryOptions& options() const { return m_options; }

    std::function<bool(TfmVmStgHistoryProduct&)> ExecProduct;

    TDateInterval* edDate = nullptr;
    QLineEdit* edVM = nullptr;
    QToolButton* btVM = nullptr;
    QToolButton* btRefresh = nullptr;
    QCheckBox* chbNomenclature = nullptr;
    QCheckBox* chbFiller = nullptr;
    QCheckBox* chbReceipt = nullptr;
    QCheckBox* chbPrice = nullptr;
    QLineEdit* edProduct = nullptr;
    QToolButton* btProduct = nullptr;
    QToolButton* btProductClear = nullptr;
    GridView* grid = nullptr;
    QPlainTextEdit* mmChanges = nullptr;
    QSplitter* splitter = nullptr;
    QTimer* timer = nullptr;

    // One row per document (id, docNo, docDt, isActual, point, the four
    // flags and changes).
    TJTable table;
    TJTable tbVM;
    TJTable tbSale;
    TJTable tbFiller;

protected:
    void closeEvent(QCloseEvent* event) override;

private:
    void readOptions();
    void showChanges();
    void firstRefresh();
    void storeSettings();

    TFmInterface* m_fi = nullptr;
    bool m_modal = false;
    bool m_loading = true;
    bool m_closed = false;
    int m_vmId = 0;
    TVmStgHistoryOptions m_options;
    std::unique_ptr<GridLayoutModel> m_layout;
};

// The history's entity interface (fiVmStgHistory, key: the machine's id),
// which makes the machine card's command live.
TFmInterface* registerVmStgHistory(QObject* owner);

} // namespace zx
