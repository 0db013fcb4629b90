#pragma once

#include "core/data/JTable.h"

#include <QDialog>

#include <functional>
#include <memory>

namespace zx {

class GridLayoutModel;
class GridView;
class TKernelAPI;

// "Платежи": what the bank paid for one invoice (request 1043).
class TfmPersonalAccountIncome : public QDialog {
    Q_OBJECT
public:
    TfmPersonalAccountIncome(TKernelAPI& kernel, int invoiceId, QWidget* parent = nullptr);
    ~TfmPersonalAccountIncome() override;

    TJTable tbPayments;
    GridView* grid = nullptr;

    // The request and the rows; an error is shown as a warning and closes.
    void load();

    static void execute(TKernelAPI& kernel, int invoiceId, QWidget* parent);
    // Tests look at the dialog instead of running it.
    using TRunner = std::function<void(TfmPersonalAccountIncome&)>;
    static TRunner& runner();

protected:
    void showEvent(QShowEvent* event) override;

private:
    TKernelAPI& m_kernel;
    int m_invoiceId;
    bool m_loaded = false;
    std::unique_ptr<GridLayoutModel> m_layout;
};

// The payments table's fields, with its calculated description.
void DefinePaymentFields(TJTable& table);

} // namespace zx
