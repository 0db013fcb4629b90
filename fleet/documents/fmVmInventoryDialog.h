#pragma once

#include <QDialog>
#include <QList>
#include <QString>

class QTreeWidget;
class QTreeWidgetItem;
class QToolButton;

namespace zx {

class TDataSet;
class TJTransport;

// Which machines a stock correction is filled for: the points with their
// machines as a tree of check boxes. OK leaves the machine condition in
// condition(). The tree is loaded once the dialog is on screen, and the
// dialog comes back where and as large as the user left it.
class TfmVmInventoryDialog : public QDialog {
    Q_OBJECT
public:
    explicit TfmVmInventoryDialog(TJTransport* connection, QWidget* parent = nullptr);
    ~TfmVmInventoryDialog() override;

    QTreeWidget* tree = nullptr;
    QToolButton* btExpand = nullptr;
    QToolButton* btCollapse = nullptr;
    QToolButton* btCheckAll = nullptr;
    QToolButton* btUncheckAll = nullptr;

    // Loads the points and machines; raises the server's error. Showing the
    // dialog does it once, a moment after the window is drawn; a failure
    // there is shown as a warning and closes the dialog with Cancel.
    void load();
    bool isLoaded() const { return m_loaded; }
    // The rows of a dataset with id ("p"/"v" + key), name, location and
    // parent_id, as the server's list gives them.
    void fill(TDataSet& rows);
    void setAllChecked(bool on);
    // The machines the tree lists, in its order, and those of them ticked.
    QList<int> machineIds(bool checkedOnly = false) const;
    // The machine's box by its id; false when the tree has no such machine.
    bool setMachineChecked(int vmId, bool on);
    const QString& condition() const { return m_condition; }

    void accept() override;
    void done(int result) override;

protected:
    void showEvent(QShowEvent* event) override;

private:
    void loadShown();
    void storePlacement();

    TJTransport* m_connection;
    QString m_condition;
    bool m_loaded = false;
    bool m_loadStarted = false;
};

} // namespace zx
