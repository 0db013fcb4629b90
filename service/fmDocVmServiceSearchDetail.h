#pragma once

#include <QDialog>

#include <memory>

class QPushButton;

namespace zx {

class GridLayoutModel;
class GridView;
class TDataSet;

// The documents that hold one audit, for the user to pick one: OK, a double
// click or Enter in the grid take the current row.
class TfmDocVmServiceSearchDetail : public QDialog {
    Q_OBJECT
public:
    // table: the search's rows, left positioned on the chosen one.
    explicit TfmDocVmServiceSearchDetail(TDataSet* table, QWidget* parent = nullptr);
    ~TfmDocVmServiceSearchDetail() override;

    GridView* grid = nullptr;
    QPushButton* btOk = nullptr;
    QPushButton* btCancel = nullptr;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    std::unique_ptr<GridLayoutModel> m_layout;
};

} // namespace zx
