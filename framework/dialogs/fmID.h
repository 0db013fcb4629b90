#pragma once

#include "core/data/JTable.h"

#include <QDialog>

#include <memory>

class QLineEdit;
class QPushButton;

namespace zx {

class GridLayoutModel;
class GridView;
class TJClient;

// The ids a record carries in the exchange with outside accounting
// software: one row per exchange plan.
class TfmID : public QDialog {
    Q_OBJECT
public:
    explicit TfmID(QWidget* parent = nullptr);
    ~TfmID() override;

    // Makes the envelopes' "ID=" command show this window.
    static void install();
    // Modal, over the main connection.
    static void execute(const QString& caption, const QString& recordId, const QString& tableName);

    void prepare(TJClient* connection, const QString& caption, const QString& recordId, const QString& tableName);
    // Reads the table id and the plans' ids of the record.
    void load();
    // The current row's "sync_id" to the clipboard; empty when there is none.
    QString copySyncId();

    QLineEdit* edID = nullptr;
    QLineEdit* edTableID = nullptr;
    TJTable table;
    GridView* grid = nullptr;
    QPushButton* btCopy = nullptr;

protected:
    void showEvent(QShowEvent* event) override;

private:
    std::unique_ptr<GridLayoutModel> m_layout;
    TJClient* m_connection = nullptr;
    QString m_recordId;
    QString m_tableName;
    bool m_loaded = false;
};

} // namespace zx
