#pragma once

#include "core/data/DataSet.h"

#include <QDialog>

class QPushButton;
class QTableWidget;

namespace zx {

class TJTable;

// "Договорные цены": one contract price per product of the counter act's
// lines; applying writes it to every line of that product whose contract
// price differs.
class TfmDocCounterActPrice : public QDialog {
    Q_OBJECT
public:
    explicit TfmDocCounterActPrice(TJTable* lines, QWidget* parent = nullptr);

    // id, name, price: a row per product name.
    TDataSet tbPrice;
    bool modified = false;
    QTableWidget* grid = nullptr;
    QPushButton* btOk = nullptr;
    QPushButton* btCancel = nullptr;

    // The price rows from the lines: the first non-empty contract price of
    // each product.
    static void buildPrices(TJTable& lines, TDataSet& prices);
    // Each line whose contract price differs from its product's row gets it
    // (an empty price empties it); returns how many lines changed.
    static int applyPrices(TDataSet& prices, TJTable& lines);

    void fillPrices();
    void apply();
    void accept() override;
    void reject() override;

protected:
    void showEvent(QShowEvent* event) override;

private:
    void showRows();
    void priceEdited(int row, int column);
    // False when the user chose to stay.
    bool confirmClose();

    TJTable* m_lines;
    bool m_filled = false;
    bool m_showing = false;
};

} // namespace zx
