#pragma once

#include "framework/base/InternalForm.h"
#include "stock/registers/BatchHistory.h"

#include <QPointer>
#include <QStringList>
#include <QVariant>

#include <functional>
#include <memory>

class QAction;
class QLineEdit;
class QToolBar;
class QToolButton;
class QTreeWidget;
class QTreeWidgetItem;

namespace zx {

class TFmInterface;
class TFormRights;
class TJClient;

// "История перемещений товара": where the goods of one register row came
// from. The row's outgoing quantity is replayed against the earlier
// movements of its product, batch and place first in, first out; each batch
// it took is a node, and a batch that came from elsewhere opens on demand
// into the movement it came from, back to the document that first brought
// the goods in. Opened through an entity interface with the key "<register
// table id>-<register row id>" and the ten named values the movements form
// passes.
class TfmRegMovingHistory : public TInternalForm {
    Q_OBJECT
public:
    static constexpr const char* kFormClass = "TfmRegMovingHistory";
    static void registerClass();
    // The named values, in the order they are expected.
    static const QStringList& paramNames();

    // Built from the form manager's pending open request; raises when the
    // values are not the ten expected. The tree is built by a timer.
    explicit TfmRegMovingHistory(QWidget* parent = nullptr);
    ~TfmRegMovingHistory() override;

    void updateRights() override {}
    void recordChanged(const QString&, const QString&) override {}

    enum Column { coDescr = 0, colQuantity = 1, colDocID = 2, colRegId = 3, colRegTableName = 4 };

    // The tree anew from the source row, its first root opened one level.
    void build();
    // The batches the register row consumed, under node (a root for the row
    // itself when node is null).
    void trace(const QString& regTable, qint64 rowId, QTreeWidgetItem* node);
    // The outgoing movement an incoming row came from (the other side of
    // its document's move), traced under node.
    void traceOrigin(const QString& regTable, const QString& docJournId, qint64 rowId, QTreeWidgetItem* node);
    // A batch node's placeholder gives way to the batch's own history.
    void expandNode(QTreeWidgetItem* node);
    // The card of the focused node's document; false without one.
    bool openCurrent();

    QVariant param(const QString& name) const;
    bool loaded() const { return m_loaded; }

    // Seam: opens a document's card by its journal key; the form manager's
    // by default.
    std::function<void(const QString& docJournId, bool modal)> OpenDocument;

    QToolBar* toolBar = nullptr;
    QAction* mnRefresh = nullptr;
    QAction* mnOpen = nullptr;
    QLineEdit* edGoods = nullptr;
    QLineEdit* edDocument = nullptr;
    QToolButton* btDocument = nullptr;
    QLineEdit* edRegister = nullptr;
    QToolButton* btRegister = nullptr;
    QLineEdit* edDescr = nullptr;
    QTreeWidget* tree = nullptr;

protected:
    void closeEvent(QCloseEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void firstBuild();
    void openSourceDocument();
    void reopenParent();
    QString tableCaption(int tableId) const;
    QTreeWidgetItem* addNode(QTreeWidgetItem* parent, const QString& text, const QString& docJournId,
                             TRegQuantity quantity);

    QPointer<TFmInterface> m_fi;
    TJClient* m_client = nullptr;
    QVariantList m_values;
    bool m_modal = false;
    bool m_loaded = false;
    bool m_closed = false;
    bool m_building = false;
    std::unique_ptr<TFormRights> m_rights;
};

} // namespace zx
