/*
 * Shows the payment rows of a dataset owned by the opener in a read-only grid and reports through
 * the dialog result whether a row's card is wanted. The constructor builds the widgets and
 * restores the window position; setDataSet then names the columns, attaches the rows and applies
 * the stored column layout. Layout is written back in done, position in the destructor, both
 * through the first registered TfmManager. With no manager the dialog still works, but nothing is
 * remembered.
 */
#include "stock/rules/fmPayments.h"

#include "core/data/DataSet.h"
#include "core/data/Field.h"
#include "core/data/JTable.h"
#include "core/gui/ErrorHandler.h"
#include "core/text/Prompt.h"
#include "framework/base/fmManager.h"
#include "framework/grid/DataSetModel.h"

#include <QAction>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QPushButton>
#include <QTableView>
#include <QToolBar>
#include <QVBoxLayout>

namespace zx {

namespace {

// Serves as the dialog's object name and as the key of the stored column layout, so changing it
// leaves layouts already saved unfound.
const QString kPaymentsClass = QStringLiteral("TfmPayments");

TfmManager* paymentsManager()
{
    return TfmManager::managers().empty() ? nullptr : TfmManager::managers().front();
}

// Field names are looked up as Latin-1, captions decoded as UTF-8, since the captions are
// Cyrillic.
struct TPaymentsColumn {
    const char* field;
    const char* caption;
};
const TPaymentsColumn kPaymentsColumns[] = {
    {"docNo", "№"},          {"docDt", "Дата и время"}, {"isActual", "Проведён"}, {"kind", "Вид операции"},
    {"note", "Примечание"}, {"amount", "Сумма"},        {"currency", "Валюта"},
};

} // namespace

TfmPayments::TfmPayments(QWidget* parent) : QDialog(parent)
{
    setObjectName(kPaymentsClass);
    resize(720, 360);
    auto* root = new QVBoxLayout(this);
    toolBar = new QToolBar(this);
    mnRefresh = toolBar->addAction(QStringLiteral("Обновить"));
    mnShowCard = toolBar->addAction(QStringLiteral("Отобразить карточку документа"));
    mnFitColumn = toolBar->addAction(QStringLiteral("Подобрать ширину колонки"));
    mnFitColumns = toolBar->addAction(QStringLiteral("Подобрать ширину колонок"));
    root->addWidget(toolBar);
    model = new DataSetModel(this);
    grid = new QTableView(this);
    grid->setObjectName(QStringLiteral("grid"));
    grid->setModel(model);
    grid->setEditTriggers(QAbstractItemView::NoEditTriggers);
    grid->setSelectionBehavior(QAbstractItemView::SelectRows);
    grid->verticalHeader()->hide();
    root->addWidget(grid, 1);
    auto* buttons = new QHBoxLayout;
    buttons->addStretch(1);
    btClose = new QPushButton(QStringLiteral("Закрыть"), this);
    btClose->setObjectName(QStringLiteral("btClose"));
    buttons->addWidget(btClose);
    root->addLayout(buttons);

    connect(mnRefresh, &QAction::triggered, this, [this] { Guarded([this] { refresh(); }); });
    connect(mnShowCard, &QAction::triggered, this, &QDialog::accept);
    connect(grid, &QTableView::doubleClicked, this, &QDialog::accept);
    connect(grid, &QTableView::activated, this, &QDialog::accept);
    connect(mnFitColumn, &QAction::triggered, this, [this] {
        // With no current cell the index is invalid and its column is -1, so there is nothing to
        // fit.
        if (grid->currentIndex().isValid())
            grid->resizeColumnToContents(grid->currentIndex().column());
    });
    connect(mnFitColumns, &QAction::triggered, this, [this] { grid->resizeColumnsToContents(); });
    connect(btClose, &QPushButton::clicked, this, &QDialog::reject);
    if (TfmManager* manager = paymentsManager())
        manager->loadPosition(QString(), this, true);
}

// The dataset belongs to the opener, so it is only detached here: first the grid lets go of the
// model, then the model of the dataset. Grid and model themselves are deleted later as children of
// the dialog.
TfmPayments::~TfmPayments()
{
    if (TfmManager* manager = paymentsManager())
        manager->savePosition(QString(), this);
    grid->setModel(nullptr);
    model->setDataSet(nullptr);
}

// Expects a non-null dataset; a listed field it lacks is skipped. The fit to contents comes before
// the stored layout, so widths the user saved win over the computed ones.
void TfmPayments::setDataSet(TDataSet* payments)
{
    for (const TPaymentsColumn& c : kPaymentsColumns)
        if (TField* f = payments->findField(QLatin1String(c.field)))
            f->setDisplayLabel(QString::fromUtf8(c.caption));
    model->setDataSet(payments);
    model->setCheckBoxField(QStringLiteral("isActual"));
    grid->resizeColumnsToContents();
    if (TfmManager* manager = paymentsManager()) {
        const QByteArray state =
            QByteArray::fromBase64(manager->getValue(QString(), kPaymentsClass, QStringLiteral("grid"), QString()).toString().toLatin1());
        if (!state.isEmpty())
            restoreLayout(state);
    }
}

void TfmPayments::restoreLayout(const QByteArray& state)
{
    if (!grid->horizontalHeader()->restoreState(state))
        ShowWarning(QStringLiteral("Ошибка загрузки настроек таблицы (%1).").arg(QStringLiteral("неверный формат")));
    else
        m_restored = true;
}

QByteArray TfmPayments::layoutState() const
{
    return grid->horizontalHeader()->saveState();
}

// Accept and reject both end here, so the column layout is kept whichever way the dialog is
// closed. The header state is binary and goes through Base64 to be stored as a string; setDataSet
// decodes it the same way.
void TfmPayments::done(int result)
{
    if (TfmManager* manager = paymentsManager())
        manager->putValue(QString(), kPaymentsClass, QStringLiteral("grid"), QString::fromLatin1(layoutState().toBase64()));
    QDialog::done(result);
}

void TfmPayments::refresh()
{
    // Only a server dataset can be read again; the opener's memory rows stay.
    auto* table = dynamic_cast<TJTable*>(model->dataSet());
    if (!table || !table->JClient.get())
        return;
    // The model is off the table while its rows are read again, and the check box column is named
    // anew once it is attached.
    model->setDataSet(nullptr);
    table->selectFromDB(30);
    model->setDataSet(table);
    model->setCheckBoxField(QStringLiteral("isActual"));
}

} // namespace zx
