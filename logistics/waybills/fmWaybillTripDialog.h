#pragma once

#include "core/data/JTable.h"
#include "logistics/waybills/WaybillTrips.h"

#include <QDialog>
#include <QString>

#include <functional>
#include <memory>
#include <optional>

class QAction;
class QPushButton;
class QToolBar;

namespace zx {

class GridLayoutModel;
class GridView;
class TfmWaybillTrip;

// "Выбор поездки": the trips an order's loading (prefix "from_") or
// unloading ("to_"), or a request (no prefix), may go on: those to the same
// destination. A trip made or edited from here shows at once.
class TfmWaybillTripDialog : public QDialog {
    Q_OBJECT
public:
    static constexpr const char* kFormClass = "TfmWaybillTripDialog";

    TfmWaybillTripDialog(const TWaybillTripTables& tables, TJClient* client, TDataSet* row, const QString& prefix,
                         QWidget* parent = nullptr);
    ~TfmWaybillTripDialog() override;

    void done(int result) override;

    void fillTrips();
    // The chosen trip's number; none on an empty grid.
    std::optional<int> chosenTrip() const;
    // "Создать элемент" and the edit button: the trip editor, then the
    // candidates again.
    void newTrip();
    void editTrip();

    TJTable tbTrips;
    QToolBar* toolBar = nullptr;
    QAction* mnNew = nullptr;
    QAction* mnEdit = nullptr;
    GridView* grid = nullptr;
    QPushButton* btOK = nullptr;
    QPushButton* btCancel = nullptr;

    // The editor the two commands open; by default shown modally. True when
    // it was closed with OK.
    std::function<bool(TfmWaybillTrip&)> RunEditor;

protected:
    void showEvent(QShowEvent* event) override;
    void accept() override;

private:
    TWaybillTripTables m_t;
    TJClient* m_client;
    TDataSet* m_row;
    QString m_prefix;
    std::unique_ptr<GridLayoutModel> m_layout;
    bool m_filled = false;
};

} // namespace zx
