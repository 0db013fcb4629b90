#pragma once

#include "core/data/JTable.h"

#include <QDateTime>
#include <QDialog>

#include <array>
#include <memory>

class QLabel;
class QLineEdit;
class QTimer;
class QToolButton;

namespace zx {

class GridLayoutModel;
class GridView;
class TDataSet;
class TJClient;

// What a machine sold between the previous collection (or loading) and this
// document: per cell, product and price level, the tests, and the card and
// overpay money of the period. Read-only; the grid exports.
class TfmCollectionSales : public QDialog {
    Q_OBJECT
public:
    explicit TfmCollectionSales(TJClient* connection, QWidget* parent = nullptr);
    ~TfmCollectionSales() override;

    // The kinds of the previous document: "3, 4" since a collection, "2, 4"
    // since a loading.
    static QString kindsText(bool sinceCollection);
    // The latest earlier undeleted document of those kinds, posted or not;
    // one date-time parameter, the current document's date.
    static QString previousSql(qint64 vmId, bool sinceCollection);
    // Sales by the old settings of the documents after the previous one up
    // to the current one, tests by the new settings of the previous one up
    // to the one before the current; parameters P, C, P, C.
    static QString salesSql(qint64 vmId);
    // Parameters P, C.
    static QString moneySql(qint64 vmId);
    // The price levels in band order; the test level last.
    static const std::array<const char*, 7>& levels();
    // The levels (by levels()) with no sale and no test in any row.
    static std::array<bool, 7> emptyLevels(TDataSet& sales);

    // Set by the opener before showing.
    qint64 prevId = 0;
    QDateTime prevDt;
    qint64 curId = 0;
    QDateTime curDt;
    qint64 vmId = 0;

    // The two queries in one batch, the sums, the empty bands hidden.
    void load();
    // The tool bar's fourth button: every band and column back.
    void showAllColumns();
    // Writes the grid to the file by its extension; false when nothing was
    // written (an extension no export writes).
    bool exportTo(const QString& fileName);
    void exportClick();
    void copyClick();
    void prevDocClick();

    TJTable tbSales;
    TJTable tbMoney;
    QLabel* lbHeading = nullptr;
    QLineEdit* edPrevDoc = nullptr;
    QToolButton* btPrevDoc = nullptr;
    QLineEdit *edOverpay = nullptr, *edCardIn = nullptr, *edCardOut = nullptr, *edLoadedChange = nullptr,
              *edCard2In = nullptr, *edCard2Out = nullptr;
    GridView* grid = nullptr;
    GridLayoutModel* layout() const { return m_layout.get(); }
    QTimer* Timer1 = nullptr;

protected:
    void showEvent(QShowEvent* event) override;
    void closeEvent(QCloseEvent* event) override;
    void done(int result) override;

private:
    void unregister();

    TJClient* m_connection;
    std::unique_ptr<GridLayoutModel> m_layout;
    bool m_shown = false;
    bool m_registered = false;
};

// For the service document at the dataset's current row (its vm_id, docDt
// and id): the previous collection (sinceCollection) or loading, then the
// sales since it in a modal window; a message when there is none.
void showCollectionSales(TDataSet& document, bool sinceCollection, TJClient* connection);

} // namespace zx
