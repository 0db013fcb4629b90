/*
 * Keeps the rows of a card's detail page: it ties the page's table to a selection and to the
 * card's header, posts a pending edit, and copies rows when a card is duplicated. bind comes
 * first, as the other steps read the link field and table name from the selection it stores.
 * create asks the installed factory for a page and otherwise makes a plain grid.
 */
#include "framework/CardDetailFrame.h"

#include "framework/FmInterface.h"
#include "framework/grid/DataSetModel.h"

#include "core/query/Selection.h"
#include "core/text/Translate.h"

#include <QHeaderView>
#include <QTableView>
#include <QVBoxLayout>

namespace zx {

namespace {

TCardDetailFrame::TFactory& factorySlot()
{
    static TCardDetailFrame::TFactory factory;
    return factory;
}

} // namespace

TCardDetailFrame::TCardDetailFrame(QWidget* parent) : QWidget(parent) {}

// The selection is released only if it still points at this table; a page bound to it later keeps
// its own. The stored pointer is a plain one, so the selection must outlive the page.
TCardDetailFrame::~TCardDetailFrame()
{
    if (m_selection && m_selection->table() == &table)
        m_selection->setTable(nullptr);
}

void TCardDetailFrame::bind(TSelection* sel, TJTable& master, const QString& masterKeyField)
{
    m_selection = sel;
    if (!sel)
        return;
    // Without a link field the table stays independent of the header row.
    if (!sel->linkField.isEmpty())
        table.setMasterSource(&master, masterKeyField, sel->linkField);
    sel->setTable(&table);
    table.KeyField = sel->keyField;
}

void TCardDetailFrame::beforeRefresh()
{
    // A page has no filter bar of its own: what an earlier load left goes.
    if (m_selection)
        m_selection->clearParams();
}

void TCardDetailFrame::postLocal()
{
    if (table.isEditing())
        table.post();
}

void TCardDetailFrame::copyRowsFrom(TCardDetailFrame& source)
{
    if (!source.table.active() || !table.active())
        return;
    const QString link = m_selection ? m_selection->linkField : QString();
    table.disableControls();
    source.table.disableControls();
    const TBookmark mark = source.table.isEmpty() ? -1 : source.table.getBookmark();
    try {
        for (source.table.first(); !source.table.eof(); source.table.next()) {
            table.append();
            for (int i = 0; i < table.fieldCount(); ++i) {
                TField* to = table.field(i);
                const QString& name = to->fieldName();
                // The key and the link belong to the source card's rows, so they are not copied;
                // calculated and lookup fields are derived from others. With no selection the link
                // is empty and matches no named field.
                if (to->calculated() || to->lookup() || name.compare(table.KeyField, Qt::CaseInsensitive) == 0 ||
                    name.compare(link, Qt::CaseInsensitive) == 0)
                    continue;
                if (TField* from = source.table.findField(name))
                    to->setValue(from->value());
            }
            table.post();
        }
    } catch (...) {
        // The half-filled row is dropped and both tables get their controls back before the error
        // goes on, or the grids would stay frozen. Rows posted earlier remain.
        if (table.isEditing())
            table.cancel();
        table.enableControls();
        source.table.enableControls();
        throw;
    }
    if (mark >= 0 && source.table.bookmarkValid(mark))
        source.table.gotoBookmark(mark);
    table.first();
    table.enableControls();
    source.table.enableControls();
}

QString TCardDetailFrame::listenedTable() const
{
    return m_selection ? m_selection->tableName : QString();
}

QString TCardDetailFrame::listenerInterfaceName() const
{
    return fmInterface ? fmInterface->objectName() : QString();
}

void TCardDetailFrame::refreshRecord(const QString&)
{
    // The grid page shows what the card loaded; the table frame re-reads rows.
}

void TCardDetailFrame::setFactory(TFactory factory)
{
    factorySlot() = std::move(factory);
}

TCardDetailFrame* TCardDetailFrame::create(TfmCard& card, bool tree)
{
    // A factory may return null to decline a page, which then becomes the plain grid too.
    if (factorySlot())
        if (TCardDetailFrame* frame = factorySlot()(card, tree))
            return frame;
    return new TCardGridPage;
}

// ---------------------------------------------------------------------------

TCardGridPage::TCardGridPage(QWidget* parent) : TCardDetailFrame(parent)
{
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    m_grid = new QTableView(this);
    m_grid->setObjectName(QStringLiteral("grid"));
    m_model = new DataSetModel(&table, this);
    m_grid->setModel(m_model);
    m_grid->verticalHeader()->hide();
    layout->addWidget(m_grid);
}

TCardGridPage::~TCardGridPage()
{
    // The grid and model are children, deleted by the QWidget base after the table member is gone.
    // Detaching them here keeps the model from reaching a destroyed table.
    m_grid->setModel(nullptr);
    m_model->setDataSet(nullptr);
}

int TCardGridPage::addCoverColumn(const TCoverColumnSpec& spec)
{
    if (selection())
        if (TSelectionColumn* column = selection()->findColumn(spec.alias))
            column->caption = Translate(spec.caption);
    // The index advances even when the alias matches no column, so numbers follow the order of the
    // calls.
    return m_columns++;
}

} // namespace zx
