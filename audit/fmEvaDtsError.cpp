/*
 * Shows the rows a server query returns for a set of event codes and a model in a read-only grid,
 * and copies one cell's text to the clipboard. The constructor lays out bands and columns without
 * data; showing the dialog starts a short timer, and its tick runs the query and binds the grid to
 * the table. The layout's field names join the two halves, since both the captions and the copied
 * value are looked up through them. The codes and the model must be set before the timer fires.
 */
#include "audit/fmEvaDtsError.h"

#include "audit/formats/AuditFormatsServices.h"
#include "core/data/Field.h"
#include "core/gui/ErrorHandler.h"
#include "core/gui/FormTranslator.h"
#include "core/gui/GuiCommon.h"
#include "core/text/Translate.h"
#include "framework/grid/DataSetModel.h"
#include "framework/grid/GridCommands.h"
#include "framework/grid/EditorDelegate.h"
#include "framework/grid/GridEditors.h"
#include "framework/grid/GridLayoutModel.h"
#include "framework/grid/GridView.h"

#include <QApplication>
#include <QClipboard>
#include <QHBoxLayout>
#include <QItemSelectionModel>
#include <QMenu>
#include <QPalette>
#include <QPushButton>
#include <QShortcut>
#include <QTimer>
#include <QVBoxLayout>

namespace zx {

TfmEvaDtsError::TfmEvaDtsError(TJTransport* connection, QWidget* parent) : QDialog(parent), m_connection(connection)
{
    setObjectName(QStringLiteral("TfmEvaDtsError"));
    setWindowTitle(QStringLiteral("Ошибки EVA-DTS"));
    setWindowFlags(windowFlags() & ~Qt::WindowContextHelpButtonHint);
    resize(860, 360);

    table.setTrackChanges(false);
    grid = new GridView(this);
    grid->setObjectName(QStringLiteral("grid"));
    m_layout = std::make_unique<GridLayoutModel>();
    m_layout->showBands = true;
    // One field name serves twice: with "grid" in front it names the column, bare it ties the
    // column to the query's field. "id" gives the column "gridid" that reads "id". The index is
    // returned for further settings.
    const auto column = [&](int band, const char* field, const char* caption, int width) {
        const int c = m_layout->addColumn(QStringLiteral("grid") + QLatin1String(field), band, width);
        m_layout->column(c).fieldName = QLatin1String(field);
        m_layout->column(c).caption = QString::fromUtf8(caption);
        return c;
    };
    const int error = m_layout->addBand(QStringLiteral("Ошибка"));
    const int code = column(error, "id", "Код", 70);
    m_layout->column(code).sort = TColumnSort::Ascending;
    const int ignore = column(error, "ignoreEvent", "Игнорируется", 90);
    m_layout->column(ignore).editor.kind = TEditorKind::Check;
    m_layout->column(ignore).editor.valueChecked = QStringLiteral("1");
    m_layout->column(ignore).editor.valueUnchecked = QStringLiteral("0");
    const int model = m_layout->addBand(QStringLiteral("Модель ТА"));
    column(model, "model_name", "Описание ", 180);
    column(model, "model_definition", "Определение", 220);
    const int eva = m_layout->addBand(QStringLiteral("EVA-DTS"));
    column(eva, "eva_name", "Описание", 180);
    column(eva, "eva_definition", "Определение", 220);
    grid->setLayoutModel(m_layout.get());
    grid->setCellDrawHook([](const QModelIndex&, TGridCellDrawArgs& a) {
        // Darkens the focused row except for the focused cell itself, which stays distinct, and
        // leaves group rows alone.
        if (!a.focusedRow || a.focused || a.groupRow)
            return;
        const QColor base = a.background.isValid() ? a.background : QApplication::palette().color(QPalette::Base);
        a.background = DarkenColor(base);
    });

    grid->setContextMenuPolicy(Qt::CustomContextMenu);
    pmGrid = new QMenu(this);
    pmGrid->setObjectName(QStringLiteral("pmGrid"));
    pmGrid->addAction(QStringLiteral("Копировать"), this, [this] { Guarded([this] { copyValue(); }); })
        ->setObjectName(QStringLiteral("mnCopy"));
    connect(grid, &QWidget::customContextMenuRequested, this,
            [this](const QPoint& pos) { pmGrid->popup(grid->mapToGlobal(pos)); });

    auto* btClose = new QPushButton(QStringLiteral("Закрыть"), this);
    btClose->setObjectName(QStringLiteral("btClose"));
    connect(btClose, &QPushButton::clicked, this, &QDialog::reject);
    auto* buttons = new QHBoxLayout;
    buttons->addStretch(1);
    buttons->addWidget(btClose);
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(grid, 1);
    layout->addLayout(buttons);

    Timer1 = new QTimer(this);
    Timer1->setObjectName(QStringLiteral("Timer1"));
    Timer1->setSingleShot(true);
    Timer1->setInterval(10);
    // The query runs from the event loop, 10 ms after the show event and not inside it. Guarded is
    // needed because Qt does not support exceptions leaving a slot.
    connect(Timer1, &QTimer::timeout, this, [this] { Guarded([this] { loadEvents(); }); });
    TranslateComponent(this);
}

// As a child the grid would otherwise be deleted by the QWidget destructor, which runs only after
// the members table and m_layout are gone.
TfmEvaDtsError::~TfmEvaDtsError()
{
    // The view goes before the layout and the rows it shows.
    delete grid;
    grid = nullptr;
}

void TfmEvaDtsError::showEvent(QShowEvent* event)
{
    QDialog::showEvent(event);
    // A dialog hidden and shown again loads again; a start while the timer is pending only
    // restarts the wait.
    Timer1->start();
}

void TfmEvaDtsError::loadEvents()
{
    table.close();
    table.JClient = m_connection;
    table.SQL = {EvaDtsEventsQuery(evaErrCodes, vmModelId)};
    table.selectFromDB(30);
    // The labels are set after every select, once the fields exist; a column without a field is
    // skipped.
    for (int c = 0; c < m_layout->columnCount(); ++c)
        if (TField* f = table.findField(m_layout->column(c).fieldName))
            f->setDisplayLabel(m_layout->column(c).caption);
    if (grid->dataSet() != &table) {
        grid->setDataSet(&table);
        grid->setLayoutModel(m_layout.get());
        if (DataSetModel* model = grid->dataSetModel())
            model->setReadOnly(true);
        // "Игнорируется" shows its box; nothing here is the user's to change.
        for (TEditorDelegate* editor : InstallColumnEditors(*grid))
            editor->setReadOnly(true);
    }
    grid->applySort();
    table.first();
    FitColumnsToSample(*grid);
}

QString TfmEvaDtsError::focusedValue() const
{
    if (!table.active() || table.isEmpty())
        return QString();
    const QModelIndex current = grid->selectionModel() ? grid->selectionModel()->currentIndex() : QModelIndex();
    // The row comes from the table's current record, only the column from the grid. Without a
    // focused cell the first layout column, "id", is used.
    int layoutColumn = current.isValid() ? grid->layoutColumnOf(current.column()) : -1;
    if (layoutColumn < 0)
        layoutColumn = 0;
    const TField* f = table.findField(m_layout->column(layoutColumn).fieldName);
    return f ? f->asString() : QString();
}

void TfmEvaDtsError::copyValue()
{
    // With no rows the clipboard keeps what it had; an empty cell of an existing row does replace
    // it.
    if (!table.active() || table.isEmpty())
        return;
    QApplication::clipboard()->setText(focusedValue());
}

} // namespace zx
