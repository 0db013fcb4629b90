#pragma once

#include <QDialog>
#include <QString>

class QTreeWidget;
class QTreeWidgetItem;
class QToolButton;

namespace zx {

class TDataSet;
class TJTransport;

// Which machines a stock correction is filled for: the points with their
// machines as a tree of check boxes. OK leaves the machine condition in
// condition().
class TfmVmInventoryDialog : public QDialog {
    Q_OBJECT
public:
    explicit TfmVmInventoryDialog(TJTransport* connection, QWidget* parent = nullptr);

    QTreeWidget* tree = nullptr;
    QToolButton* btExpand = nullptr;
    QToolButton* btCollapse = nullptr;
    QToolButton* btCheckAll = nullptr;
    QToolButton* btUncheckAll = nullptr;

    // Loads the points and machines; raises the server's error.
    void load();
    // The rows of a dataset with id ("p"/"v" + key), name, location and
    // parent_id, as the server's list gives them.
    void fill(TDataSet& rows);
    void setAllChecked(bool on);
    // The machine's box by its id; false when the tree has no such machine.
    bool setMachineChecked(int vmId, bool on);
    const QString& condition() const { return m_condition; }

    void accept() override;

private:
    TJTransport* m_connection;
    QString m_condition;
};

} // namespace zx
