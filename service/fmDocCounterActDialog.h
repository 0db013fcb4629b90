#pragma once

#include "core/data/JTable.h"

#include <QDialog>
#include <QString>

class QLabel;
class QRadioButton;
class QTimer;
class QToolButton;
class QPushButton;

namespace zx {

class TTreeListView;

// "Добавление ТА": the points with machines as a tree of check boxes, the
// client's points or all of them. After OK the opener reads tbTree: a row
// per point ("p" + id) and machine ("v" + id, parent_id "p" + its point),
// checked 1 for a ticked one (the client filter is off again by then, so
// machines ticked under "all points" count too).
class TfmDocCounterActDialog : public QDialog {
    Q_OBJECT
public:
    TfmDocCounterActDialog(TJTransport* connection, QWidget* parent = nullptr);
    ~TfmDocCounterActDialog() override;

    int clientId = 0;
    TJTable tbTree;

    QLabel* lbTop = nullptr;
    QRadioButton* rbClientPoints = nullptr;
    QRadioButton* rbAllPoints = nullptr;
    TTreeListView* tree = nullptr;
    QToolButton* btExpand = nullptr;
    QToolButton* btCollapse = nullptr;
    QToolButton* btCheckAll = nullptr;
    QToolButton* btUncheckAll = nullptr;
    QPushButton* btOk = nullptr;
    QPushButton* btCancel = nullptr;

    static const QString& TreeSQL();

    // Loads the tree (raises the server's error).
    void load();
    // Shows the rows the client filter lets through, fully expanded.
    void showTree();
    // A box changed: a point passes its tick to its machines, a machine
    // sets its point to ticked, clear or partly ticked.
    void checkChanged(const QString& id);
    void setAllChecked(int value);
    // The row's checked value by id; -1 without such a row.
    int checkedOf(const QString& id) const;
    // Ticks a row's box as the user would (the change applies at once).
    void tick(const QString& id, bool on);
    // Points shown at the top of the tree.
    int shownPoints() const;

protected:
    void showEvent(QShowEvent* event) override;
    void done(int result) override;

private:
    void setRowChecked(const QString& id, int value);
    QString rowText(TBookmark rec, const char* name) const;

    TJTransport* m_connection;
    QTimer* m_checkTimer = nullptr;
    QString m_pendingId;
    bool m_loaded = false;
};

} // namespace zx
