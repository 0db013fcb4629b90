/*
 * Edits the loading of one cell as rows of quantity and expiry date, kept in the dialog's own
 * table and shown in a grid. bindLine must come first: it remembers the sales line and fills the
 * table from it, and addRow and deleteRow then change only that table. The line is touched in
 * apply, which the OK button runs before accepting, so Cancel and Escape leave it as it was.
 * editCellLoading performs the whole sequence for a caller.
 */
#include "service/fmSnackKeepingTime.h"

#include "core/data/DataSet.h"
#include "core/data/Field.h"
#include "core/gui/FormTranslator.h"
#include "core/text/Translate.h"
#include "core/wire/JValue.h"
#include "framework/grid/DataSetModel.h"
#include "framework/grid/EditorDelegates.h"
#include "framework/grid/GridLayoutModel.h"
#include "framework/grid/GridView.h"
#include "service/ServiceCardState.h"
#include "service/ServiceSnackLoading.h"

#include <QAbstractItemView>
#include <QApplication>
#include <QDateTime>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QShortcut>
#include <QVBoxLayout>

#include <cmath>
#include <vector>

namespace zx {

TfmSnackKeepingTime::TfmSnackKeepingTime(QWidget* parent) : QDialog(parent)
{
    setObjectName(QStringLiteral("fmSnackKeepingTime"));
    setWindowTitle(QStringLiteral("Загрузка ячейки"));
    lbNomenclature = new QLabel(this);
    btAdd = new QPushButton(QStringLiteral("Добавить"), this);
    btAdd->setObjectName(QStringLiteral("btAdd"));
    btDelete = new QPushButton(QStringLiteral("Удалить"), this);
    btDelete->setObjectName(QStringLiteral("btDelete"));
    btOk = new QPushButton(QStringLiteral("OK"), this);
    btOk->setObjectName(QStringLiteral("btOk"));
    btOk->setDefault(true);
    btCancel = new QPushButton(QStringLiteral("Отмена"), this);
    btCancel->setObjectName(QStringLiteral("btCancel"));

    // The columns are declared by hand because bindLine and the user fill the table, not a query.
    table.addField(QStringLiteral("id"), TFieldType::Integer);
    table.addField(QStringLiteral("quantity"), TFieldType::Integer);
    table.addField(QStringLiteral("keepingTime"), TFieldType::Date);
    table.fieldByName(QStringLiteral("quantity"))->setDisplayLabel(QStringLiteral("Количество"));
    table.fieldByName(QStringLiteral("keepingTime"))->setDisplayLabel(QStringLiteral("Срок годности"));
    table.open();
    // New rows take the next number of this dialog.
    table.OnNewRecord = [this](TDataSet& t) { t.fieldByName(QStringLiteral("id"))->setAsInteger(m_nextId++); };

    grid = new GridView(this);
    grid->setObjectName(QStringLiteral("grid"));
    grid->setSortOnHeaderClick(false);
    m_layout = std::make_unique<GridLayoutModel>();
    const int band = m_layout->addBand(QString());
    // Binds a layout column to a table field and returns its index. The column is named after the
    // field, so "quantity" becomes col_quantity.
    const auto column = [&](const char* field, const QString& caption, int width) {
        const int c = m_layout->addColumn(QStringLiteral("col_") + QLatin1String(field), band, width);
        m_layout->column(c).fieldName = QLatin1String(field);
        m_layout->column(c).caption = Translate(caption);
        return c;
    };
    column("quantity", QStringLiteral("Количество"), 110);
    const int dateColumn = column("keepingTime", QStringLiteral("Срок годности"), 130);
    grid->setDataSet(&table);
    // The total under the rows follows every row typed or added.
    table.AfterPost = [this](TDataSet&) {
        // The destructor sets grid to null while the table still exists, so a post after that has
        // no view to refresh.
        if (grid)
            grid->refreshFooters();
    };
    grid->setLayoutModel(m_layout.get());
    grid->setColumnDelegate(grid->columnOf(QStringLiteral("keepingTime")), new TDateDelegate(grid));
    Q_UNUSED(dateColumn);
    grid->setFooterSummary(QStringLiteral("quantity"), 1, QStringLiteral("##0."));

    auto* top = new QHBoxLayout;
    top->addWidget(btAdd);
    top->addWidget(btDelete);
    top->addStretch(1);
    auto* bottom = new QHBoxLayout;
    bottom->addStretch(1);
    bottom->addWidget(btOk);
    bottom->addWidget(btCancel);
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(lbNomenclature);
    layout->addLayout(top);
    layout->addWidget(grid, 1);
    layout->addLayout(bottom);
    resize(360, 300);

    connect(btAdd, &QPushButton::clicked, this, &TfmSnackKeepingTime::addRow);
    connect(btDelete, &QPushButton::clicked, this, &TfmSnackKeepingTime::deleteRow);
    connect(btCancel, &QPushButton::clicked, this, &QDialog::reject);
    // The line is written before the dialog closes, so a caller that gets Accepted already finds
    // the new values in it.
    connect(btOk, &QPushButton::clicked, this, [this] {
        apply();
        accept();
    });
    // Works at window level, so the key does not have to reach the dialog's own key handler
    // through the focused child.
    auto* escape = new QShortcut(QKeySequence(Qt::Key_Escape), this);
    escape->setContext(Qt::WindowShortcut);
    connect(escape, &QShortcut::activated, this, &QDialog::reject);
    TranslateComponent(this);
}

// Members are destroyed before QDialog's destructor deletes the child widgets, so a grid left to
// it would briefly outlive the layout and the table it points to.
TfmSnackKeepingTime::~TfmSnackKeepingTime()
{
    // The view goes before the layout and the table it shows.
    delete grid;
    grid = nullptr;
}

// A null line or a missing field is accepted: the product is then shown as not chosen, and the
// rows are built from an empty split and a quantity of 0.
void TfmSnackKeepingTime::bindLine(TDataSet* line)
{
    m_line = line;
    const TField* name = line ? line->findField(QStringLiteral("new_nomenclature")) : nullptr;
    const QString product = name && !name->asString().isEmpty() ? name->asString() : Translate(QStringLiteral("Не выбран"));
    lbNomenclature->setText(TranslateFmt(QStringLiteral("Товар: %"), {product}));
    const TField* text = line ? line->findField(QStringLiteral("snack_in_keepingTimes")) : nullptr;
    const TField* loaded = line ? line->findField(QStringLiteral("snack_in_quantity")) : nullptr;
    // Runs before the table is emptied, so a split that cannot be read raises its error with the
    // old rows still in place, though m_line and the product label already belong to the new line.
    const std::vector<TSnackBatch> rows =
        snackDialogRows(text ? text->asString() : QString(), loaded && !loaded->isNull() ? loaded->asInteger() : 0);
    table.emptyTable();
    for (const TSnackBatch& row : rows) {
        table.append();
        table.fieldByName(QStringLiteral("quantity"))->setAsInteger(row.quantity);
        // A batch without a date leaves the field null, which apply turns back into an invalid
        // date. A dated one is stored as midnight of its day, and apply takes only the date part.
        if (row.keepingTime.isValid())
            table.fieldByName(QStringLiteral("keepingTime"))->setValue(
                TJValue::fromDateTime(QDateTime(row.keepingTime, QTime(0, 0))));
        table.post();
    }
    table.first();
    grid->refreshFooters();
}

void TfmSnackKeepingTime::addRow()
{
    // Posts the row being typed before another is appended, which also refreshes the total through
    // AfterPost.
    if (table.isEditing())
        table.post();
    table.append();
    const int c = grid->columnOf(QStringLiteral("quantity"));
    if (QAbstractItemView* pane = grid->paneOfColumn(c)) {
        pane->setFocus();
        const QModelIndex current = pane->currentIndex();
        // Takes the row the view has made current, otherwise the last one: with 3 rows that is row
        // 2. If the index turns out invalid, no editor is opened.
        const QModelIndex index = pane->model()->index(current.isValid() ? current.row() : pane->model()->rowCount() - 1, c);
        if (index.isValid()) {
            pane->setCurrentIndex(index);
            pane->edit(index);
        }
    }
}

// A row still being inserted has not been posted, so it is dropped by cancelling; a posted one is
// deleted, and an empty table is left alone. The footer is refreshed here because AfterPost covers
// posts only.
void TfmSnackKeepingTime::deleteRow()
{
    if (table.state() == TDataSetState::Insert)
        table.cancel();
    else if (!table.isEmpty())
        table.deleteRecord();
    grid->refreshFooters();
}

void TfmSnackKeepingTime::apply()
{
    // The row still being typed must be posted first, so that the loop below reads its latest
    // values.
    if (table.isEditing())
        table.post();
    std::vector<TSnackBatch> rows;
    // Both fields are fetched once and give the values of whichever record the loop stands on.
    const TField* quantity = table.fieldByName(QStringLiteral("quantity"));
    const TField* date = table.fieldByName(QStringLiteral("keepingTime"));
    for (table.first(); !table.eof(); table.next()) {
        TSnackBatch row;
        // A row with no quantity counts as 0 but is still passed on with its date.
        row.quantity = quantity->isNull() ? 0 : quantity->asInteger();
        if (!date->isNull())
            row.keepingTime = date->value().toDateTime().date();
        rows.push_back(row);
    }
    if (!m_line)
        return;
    // The total and the text come from the same rows in one call, so the two fields written below
    // agree with each other.
    const TSnackLoading loading = writeSnackBatchText(rows);
    // The line is put into edit mode if needed and not posted here, so the change stays pending
    // for the code that owns the line.
    if (!m_line->isEditing())
        m_line->edit();
    m_line->fieldByName(QStringLiteral("snack_in_quantity"))->setAsInteger(loading.quantity);
    m_line->fieldByName(QStringLiteral("snack_in_keepingTimes"))->setValue(loading.text);
}

bool editCellLoading(TDataSet& header, TDataSet& line)
{
    // Declared before the dialog, so it is released after the dialog is gone, also when bindLine
    // throws.
    TServiceCellLoadingGuard loading;
    TfmSnackKeepingTime dialog(QApplication::activeWindow());
    const TField* numbering = header.findField(QStringLiteral("user_numbering"));
    const TField* userCell = line.findField(QStringLiteral("user_cell"));
    const TField* cell = line.findField(QStringLiteral("cell"));
    QString label = cell ? cell->asString() : QString();
    // The user's own number replaces the cell number only when user_numbering is 1 and user_cell
    // is filled. With cell 12 and user_cell A3 the title shows A3; with user_numbering 0 or an
    // empty user_cell it shows 12.
    if (numbering && !numbering->isNull() && numbering->asInteger() == 1 && userCell && !userCell->asString().isEmpty())
        label = userCell->asString();
    dialog.setWindowTitle(TranslateFmt(QStringLiteral("Загрузка ячейки № %"), {label}));
    dialog.bindLine(&line);
    return dialog.exec() == QDialog::Accepted;
}

} // namespace zx
