#pragma once

#include <QDialog>
#include <QPointer>

#include <memory>
#include <utility>
#include <vector>

namespace zx {

class GridLayoutModel;
class GridView;
class TDataSet;

// The price history of a goods item as its card keeps it: the rows of the
// item's hidden price dataset that the caller let through (one price type),
// newest first, to be looked at only.
class TfmNomenclaturePriceHistory : public QDialog {
    Q_OBJECT
public:
    explicit TfmNomenclaturePriceHistory(QWidget* parent = nullptr);
    ~TfmNomenclaturePriceHistory() override;

    // Not owned; it must outlive the dialog. The grid sorts the dataset
    // itself, so the order it had comes back when the dialog closes.
    void setDataSet(TDataSet* dataSet);

    GridView* grid = nullptr;

protected:
    void showEvent(QShowEvent* event) override;
    void done(int result) override;

private:
    void restoreOrder();

    std::unique_ptr<GridLayoutModel> m_layout;
    TDataSet* m_dataSet = nullptr;
    QString m_sortFields;
    // The bound fields' own labels, put back when the dialog lets them go.
    std::vector<std::pair<QString, QString>> m_labels;
    bool m_centred = false;
};

} // namespace zx
