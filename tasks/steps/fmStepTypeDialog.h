#pragma once

#include "core/data/JTable.h"

#include <QDialog>

#include <functional>
#include <memory>

class QPushButton;
class QTimer;

namespace zx {

class GridLayoutModel;
class GridView;
class TJClient;

// "Новая задача": the type of a new task, chosen from every type of the
// server by name. OK leaves the chosen type current in table.
class TfmStepTypeDialog : public QDialog {
    Q_OBJECT
public:
    explicit TfmStepTypeDialog(TJClient& client, QWidget* parent = nullptr);
    ~TfmStepTypeDialog() override;

    // Reads the types (the dialog does it 10 ms after it shows).
    void loadTypes();
    // OK, Enter or a double click: "Выберите тип задачи." with no type.
    void accept() override;

    static std::function<int(TfmStepTypeDialog&)>& execDialog();

    TJTable table;
    GridView* grid = nullptr;
    QPushButton* btOK = nullptr;
    QPushButton* btCancel = nullptr;

protected:
    void showEvent(QShowEvent* event) override;

private:
    TJClient& m_client;
    std::unique_ptr<GridLayoutModel> m_layout;
    QTimer* m_timer = nullptr;
    bool m_loaded = false;
};

} // namespace zx
