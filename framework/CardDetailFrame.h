#pragma once

#include "framework/CoverTarget.h"
#include "framework/RecordNotify.h"

#include "core/data/JTable.h"

#include <QPointer>
#include <QString>
#include <QStringList>
#include <QWidget>

#include <functional>

class QTableView;

namespace zx {

class DataSetModel;
class TFmInterface;
class TSelection;
class TfmCard;

// A card page over the rows of a detail selection (a table page or a tree-list
// page): its table is loaded with the card's record and posted with it. The
// card reaches every such page through this base, so the grid and tree-list
// pages can be written apart from it and installed by setFactory.
class TCardDetailFrame : public QWidget, public TCoverTarget, public TRecordChangeListener {
    Q_OBJECT
public:
    explicit TCardDetailFrame(QWidget* parent = nullptr);
    ~TCardDetailFrame() override;

    QPointer<TFmInterface> fmInterface;
    TfmCard* card = nullptr;
    QString pageCaption; // untranslated
    bool treeList = false;
    QString parentField; // of a tree list
    // Asked by TCover.registerRecordUpdates: the page re-reads rows that
    // other cards saved.
    bool recordUpdates = false;

    TJTable table;
    TSelection* selection() const { return m_selection; }
    // Binds the page's table to sel, and makes it a detail of the card's
    // header when sel carries a link field.
    void bind(TSelection* sel, TJTable& master, const QString& masterKeyField);

    // ---- The card's frame steps; the defaults do nothing.
    virtual void prepare() {}
    virtual void beforeRefresh();
    virtual void afterRefresh() {}
    virtual void saveSettings() {}
    // A row being edited is posted locally before the card saves.
    virtual void postLocal();
    // First load of a duplicate: the source page's rows become new rows here.
    virtual void copyRowsFrom(TCardDetailFrame& source);

    // What the entity allows on the page's rows, and the page's own actions
    // (untranslated), as the handlers set them up; the frames act on them.
    bool canInsert = true, canCopyRec = true, canDelete = true, gridEditing = true;
    QStringList actionCaptions;

    // ---- TCoverTarget
    QWidget* coverWidget() override { return this; }
    void registerRecordUpdates() override { recordUpdates = true; }
    void setCanInsert(bool on) override { canInsert = on; }
    void setCanCopyRec(bool on) override { canCopyRec = on; }
    void setCanDelete(bool on) override { canDelete = on; }
    void setGridEditing(bool on) override { gridEditing = on; }
    void addAction(const QString& caption, bool, const QList<QIcon>*, int) override { actionCaptions << caption; }

    // ---- TRecordChangeListener
    QString listenedTable() const override;
    QString listenerInterfaceName() const override;
    void refreshRecord(const QString& key) override;

    // Makes the page of a card; tree: a tree-list page. The default makes a
    // plain grid page (TCardGridPage).
    using TFactory = std::function<TCardDetailFrame*(TfmCard& card, bool tree)>;
    static void setFactory(TFactory factory);
    static TCardDetailFrame* create(TfmCard& card, bool tree);

private:
    TSelection* m_selection = nullptr;
};

// The page made until the table and tree-list frames are installed: the rows
// in a plain grid, every field shown under its caption.
class TCardGridPage : public TCardDetailFrame {
    Q_OBJECT
public:
    explicit TCardGridPage(QWidget* parent = nullptr);
    ~TCardGridPage() override;

    QTableView* grid() const { return m_grid; }
    int addCoverColumn(const TCoverColumnSpec& spec) override;

private:
    QTableView* m_grid = nullptr;
    DataSetModel* m_model = nullptr;
    int m_columns = 0;
};

} // namespace zx
