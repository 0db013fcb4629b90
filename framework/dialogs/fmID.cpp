/*
 * Shows the exchange ids stored for one record, in a grid with a row per exchange plan. The
 * program reaches it through a hook that install() puts into the envelope form; execute() then
 * builds the dialog, hands it the record through prepare() and runs it modally. Nothing is queried
 * until the window is on screen: showEvent() schedules load(), which looks up the table's id by
 * name and uses it to select the rows. The grid shows the member table through the member layout
 * model, so both have to outlive the grid.
 */
#include "framework/dialogs/fmID.h"

#include "core/connection/JClient.h"
#include "core/connection/SystemRequests.h"
#include "core/data/Field.h"
#include "core/gui/Clipboard.h"
#include "core/gui/ErrorHandler.h"
#include "core/gui/FormTranslator.h"
#include "core/text/Translate.h"
#include "framework/base/CardContext.h"
#include "framework/base/fmEnvelop.h"
#include "framework/grid/GridLayoutModel.h"
#include "framework/grid/GridView.h"

#include <QFormLayout>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTimer>
#include <QVBoxLayout>

namespace zx {

namespace {

// Makes an SQL string literal: embedded apostrophes are doubled and the whole is put in
// apostrophes, so a'b becomes 'a''b'.
QString sqlString(const QString& text)
{
    QString quoted = text;
    quoted.replace(QLatin1Char('\''), QStringLiteral("''"));
    return QLatin1Char('\'') + quoted + QLatin1Char('\'');
}

} // namespace

TfmID::TfmID(QWidget* parent) : QDialog(parent)
{
    setObjectName(QStringLiteral("fmID"));
    edID = new QLineEdit(this);
    edID->setObjectName(QStringLiteral("edID"));
    edID->setReadOnly(true);
    edTableID = new QLineEdit(this);
    edTableID->setObjectName(QStringLiteral("edTableID"));
    edTableID->setReadOnly(true);
    table.setTrackChanges(false);
    grid = new GridView(this);
    grid->setObjectName(QStringLiteral("grid"));
    btCopy = new QPushButton(QStringLiteral("sync_id"), this);
    btCopy->setObjectName(QStringLiteral("btCopy"));
    auto* top = new QHBoxLayout;
    top->addWidget(new QLabel(QStringLiteral("ID = "), this));
    top->addWidget(edID);
    top->addWidget(new QLabel(QStringLiteral("Table_ID = "), this));
    top->addWidget(edTableID);
    auto* bottom = new QHBoxLayout;
    bottom->addStretch();
    bottom->addWidget(btCopy);
    auto* layout = new QVBoxLayout(this);
    layout->addLayout(top);
    layout->addWidget(grid);
    layout->addLayout(bottom);
    resize(560, 300);
    connect(btCopy, &QPushButton::clicked, this, [this] { copySyncId(); });

    // The layout is only built here; load() attaches it to the grid once there is a data set.
    m_layout = std::make_unique<GridLayoutModel>();
    m_layout->showBands = true;
    // Each column is tied to the query by field name, so the names passed below have to match the
    // column names and aliases in the select of load().
    auto column = [this](const char* field, const QString& caption, int band, int width) {
        const int c = m_layout->addColumn(QStringLiteral("grID_") + QLatin1String(field), band, width);
        m_layout->column(c).fieldName = QLatin1String(field);
        m_layout->column(c).caption = Translate(caption);
    };
    const int plan = m_layout->addBand(Translate(QStringLiteral("План обмена")));
    column("exchangePlan", QStringLiteral("Наименование"), plan, 200);
    column("exchangePlan_id", QStringLiteral("ID"), plan, 50);
    column("sync_id", QStringLiteral("sync_id"), m_layout->addBand(Translate(QStringLiteral("Элемент"))), 260);
    TranslateComponent(this);
}

// The grid refers to table and m_layout, which are members and go before the base class deletes
// the child widgets. Deleting the grid first keeps it from outliving its data.
TfmID::~TfmID()
{
    delete grid;
    grid = nullptr;
}

void TfmID::install()
{
    TfmEnvelop::ShowRecordId = [](const QString& caption, const QString& id, const QString& tableName) {
        Guarded([&] { execute(caption, id, tableName); });
    };
}

// The connection is taken from the card context on each call, and exec() blocks until the window
// closes, so the dialog can live on the stack.
void TfmID::execute(const QString& caption, const QString& recordId, const QString& tableName)
{
    TfmID dialog;
    dialog.prepare(&TCardContext::requireConnection(), caption, recordId, tableName);
    dialog.exec();
}

// Only stores the request and clears m_loaded, so the next showing reads the database again; it
// has to be called before the window is shown.
void TfmID::prepare(TJClient* connection, const QString& caption, const QString& recordId, const QString& tableName)
{
    m_connection = connection;
    m_recordId = recordId;
    m_tableName = tableName;
    m_loaded = false;
    setWindowTitle(caption);
}

void TfmID::showEvent(QShowEvent* event)
{
    QDialog::showEvent(event);
    // The short delay lets the window appear before the queries run. With this as the timer's
    // context the call is dropped if the dialog is destroyed first.
    if (!m_loaded)
        QTimer::singleShot(10, this, [this] { Guarded([this] { load(); }); });
}

void TfmID::load()
{
    // Set before the queries, so a load that fails is not repeated when the window is shown again;
    // only prepare() resets it.
    m_loaded = true;
    edID->setText(m_recordId);
    if (m_tableName.isEmpty() || !m_connection)
        return;
    // The key goes into the statement as a number only.
    bool numeric = false;
    const qint64 recordId = m_recordId.trimmed().toLongLong(&numeric);
    // The name is compared in lower case on both sides, so the case used by the caller does not
    // matter.
    const TJValue tableId = TSystemRequests(*m_connection)
                                .selectValue(QStringLiteral("select id from tbTable where lower(name) = ") +
                                                 sqlString(m_tableName.toLower()),
                                             30);
    if (tableId.isNull())
        return;
    edTableID->setText(tableId.toString());
    // The table id stays visible even when the record id is not a number; only the plan rows are
    // left out.
    if (!numeric)
        return;
    table.close();
    table.JClient = m_connection;
    table.SQL = {QStringLiteral("select Main.id, Main.exchangePlan_id, EP.name as exchangePlan, Main.sync_id from "
                                "tbExchangeID Main inner join tbExchangePlan EP on EP.id = Main.exchangePlan_id "
                                "where Main.table_id = ") +
                 QString::number(tableId.toInt64()) + QStringLiteral(" and rec_id = ") + QString::number(recordId) +
                 QStringLiteral(" ") + QStringLiteral("order by EP.name")};
    table.selectFromDB(30);
    // The grid is attached on the first load only; later loads refill the same table and keep the
    // layout.
    if (grid->dataSet() != &table) {
        grid->setDataSet(&table);
        grid->setLayoutModel(m_layout.get());
    }
}

// With no row to read the clipboard keeps its content. The button ignores the returned text, which
// serves direct callers.
QString TfmID::copySyncId()
{
    if (!table.active() || table.isEmpty())
        return QString();
    const QString syncId = table.fieldByName(QStringLiteral("sync_id"))->asString();
    SetClipboardText(syncId);
    return syncId;
}

} // namespace zx
