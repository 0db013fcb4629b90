#pragma once

#include "core/data/JTable.h"
#include "framework/base/FmInterface.h"
#include "framework/base/FormRights.h"
#include "framework/base/InternalForm.h"

#include <QPointer>

#include <functional>
#include <memory>

class QAction;
class QToolBar;

namespace zx {

class GridLayoutModel;
class TFmInterface;
class TTreeListView;

// The card's entity interface of a table: "fi" + the name without its "tb"
// + "Card" ("tbDocSale" gives "fiDocSaleCard"); empty for names of two
// characters or less.
QString DocumentCardInterfaceName(const QString& tableName);

// "Структура подчиненности документов": the documents a document was made
// from and made into, as a tree, the document itself in bold. Opened through
// an entity interface with the key "<table id>-<record id>".
class TfmDocSubordination : public TInternalForm {
    Q_OBJECT
public:
    static constexpr const char* kFormClass = "TfmDocSubordination";
    static void registerClass();

    // Built from the form manager's pending open request.
    explicit TfmDocSubordination(QWidget* parent = nullptr);
    ~TfmDocSubordination() override;

    void updateRights() override {}
    void recordChanged(const QString&, const QString&) override {}

    // Reads the tree (request 70) and opens every branch.
    void refresh();
    // Opens the card of the current row's document; false when it has none.
    bool openCurrent();
    // Whether the dataset row is drawn bold (the form's own document).
    bool isBoldRow(int dataSetRow) const;

    const QString& key() const { return m_key; }
    TFmInterface* fi() const { return m_fi; }

    // Seams: the tree's source and the table name of a table id; the
    // server's and the schema's by default.
    std::function<void(TJTable& tree, const QString& key)> Load;
    std::function<QString(int tableId)> TableName;

    QToolBar* toolBar = nullptr;
    QAction* mnRefresh = nullptr;
    QAction* mnEdit = nullptr;
    TJTable table;
    TTreeListView* treeList = nullptr;

protected:
    void closeEvent(QCloseEvent* event) override;

private:
    void setupColumns();

    std::unique_ptr<GridLayoutModel> m_layout;
    QPointer<TFmInterface> m_fi;
    QString m_key;
    bool m_modal = false;
    std::unique_ptr<TFormRights> m_rights;
};

} // namespace zx
