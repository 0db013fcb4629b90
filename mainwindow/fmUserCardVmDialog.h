#pragma once

#include <QDialog>
#include <QList>
#include <QString>

class QTreeWidget;
class QTreeWidgetItem;

namespace zx {

class TJTransport;

// One node of the machine tree: a point of sale ("p" + id; "p0" gathers the
// machines without one) or a machine ("v" + id) under its point.
struct TVmCheckNode {
    QString id;
    QString name;
    QString location;
    QString parentId;
    int checked = 0; // 0 unchecked, 1 checked, 2 some machines of the point
};

// A machine the user ticked, with what the user card's page shows of it.
struct TCheckedVm {
    qint64 vmId = 0;
    QString name;
    QString location;
    QString point;
};

// "Добавление ТА": ticks machines, alone or a whole point at once, to add to a
// user's access list.
class TfmUserCardVmDialog : public QDialog {
    Q_OBJECT
public:
    // Takes the placement the form manager stored and stores it again when
    // it closes.
    explicit TfmUserCardVmDialog(TJTransport* connection, QWidget* parent = nullptr);
    ~TfmUserCardVmDialog() override;
    void done(int result) override;

    static const QString& TreeSQL();

    // A point passes its state to its machines; a machine makes its point
    // checked, unchecked or grey after its siblings.
    static void propagate(QList<TVmCheckNode>& nodes, int changed);
    static QList<TCheckedVm> checkedMachines(const QList<TVmCheckNode>& nodes);

    // Loads the tree; raises the server's error.
    void loadTree();
    void setNodes(const QList<TVmCheckNode>& nodes);
    const QList<TVmCheckNode>& nodes() const { return m_nodes; }
    QTreeWidget* tree() const { return m_tree; }
    void setAll(int checked);

protected:
    void showEvent(QShowEvent* event) override;

private:
    void storePlacement();
    void rebuild();
    void itemChanged(QTreeWidgetItem* item);
    void syncChecks();

    TJTransport* m_connection;
    QTreeWidget* m_tree;
    QList<TVmCheckNode> m_nodes;
    QList<QTreeWidgetItem*> m_items;
    bool m_loaded = false;
    bool m_syncing = false;
};

} // namespace zx
