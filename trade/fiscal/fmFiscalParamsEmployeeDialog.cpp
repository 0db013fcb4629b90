/*
 * Lets the user tick employees in a grid and hands the choice back as a text list of ids. The list
 * given at opening is kept in m_opened for ticking and comparing, while m_result holds what the
 * caller will read. A timer started by showEvent fills the grid, whose first column carries both
 * the tick and the employee's id. OK stores the ticked ids at once; other ways out pass through
 * askClose, which may store them too. The caller should therefore read result() after exec()
 * instead of judging by its return value.
 */
#include "trade/fiscal/fmFiscalParamsEmployeeDialog.h"

#include "core/connection/JTransport.h"
#include "core/data/Field.h"
#include "core/data/JTable.h"
#include "core/gui/ErrorHandler.h"
#include "core/gui/FormTranslator.h"
#include "core/text/Error.h"
#include "core/text/Prompt.h"
#include "framework/base/FmInterface.h"
#include "framework/base/fmManager.h"
#include "framework/controls/FolderTree.h"
#include "trade/fiscal/FiscalParams.h"

#include <QAction>
#include <QCloseEvent>
#include <QHeaderView>
#include <QIcon>
#include <QPushButton>
#include <QStringList>
#include <QTableWidget>
#include <QTimer>
#include <QToolBar>
#include <QVBoxLayout>

namespace zx {

// m_result starts as the given list, so a cancelled dialog or a failed load returns the recipients
// unchanged.
TfmFiscalParamsEmployeeDialog::TfmFiscalParamsEmployeeDialog(TJTransport* connection, const QString& ids,
                                                             QWidget* parent)
    : QDialog(parent), m_connection(connection), m_opened(ids), m_result(ids)
{
    setObjectName(QStringLiteral("TfmFiscalParamsEmployeeDialog"));
    setWindowTitle(QStringLiteral("Получатели уведомлений"));
    setWindowFlags(windowFlags() & ~Qt::WindowContextHelpButtonHint);
    resize(640, 480);
    toolBar = new QToolBar(this);
    toolBar->setObjectName(QStringLiteral("toolBar"));
    QAction* card = toolBar->addAction(QIcon::fromTheme(QStringLiteral("document-open")),
                                       QStringLiteral("Карточка сотрудника"));
    connect(card, &QAction::triggered, this, [this] { Guarded([this] { openEmployee(); }); });
    grEmployees = new QTableWidget(0, 4, this);
    grEmployees->setObjectName(QStringLiteral("grEmployees"));
    grEmployees->setHorizontalHeaderLabels({QString(), QStringLiteral("ФИО"), QStringLiteral("Отдел"),
                                            QStringLiteral("Должность")});
    grEmployees->setSelectionBehavior(QAbstractItemView::SelectRows);
    grEmployees->setSelectionMode(QAbstractItemView::SingleSelection);
    grEmployees->setEditTriggers(QAbstractItemView::NoEditTriggers);
    grEmployees->verticalHeader()->hide();
    grEmployees->horizontalHeader()->setStretchLastSection(true);
    grEmployees->setColumnWidth(0, 28);
    grEmployees->setColumnWidth(1, 260);
    grEmployees->setColumnWidth(2, 160);
    // Column 0 holds the tick box, so a double click there does not open the card; in columns 1 to
    // 3 it does.
    connect(grEmployees, &QTableWidget::cellDoubleClicked, this, [this](int, int column) {
        if (column > 0)
            Guarded([this] { openEmployee(); });
    });
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(toolBar);
    layout->addWidget(grEmployees, 1);
    layout->addLayout(MakeOkCancelRow(this, btOk, btCancel));
    // The list is taken before accept(), while m_closing keeps later close handling from asking
    // about it.
    connect(btOk, &QPushButton::clicked, this, [this] {
        m_result = idList();
        m_closing = true;
        accept();
    });
    connect(btCancel, &QPushButton::clicked, this, &TfmFiscalParamsEmployeeDialog::reject);

    Timer1 = new QTimer(this);
    Timer1->setSingleShot(true);
    Timer1->setInterval(10);
    connect(Timer1, &QTimer::timeout, this, [this] {
        try {
            loadEmployees();
        } catch (const Error& e) {
            // The grid may be empty or partly filled at this point, so the dialog closes through
            // the base reject() without comparing ticks, and m_result keeps the opening list.
            ShowWarning(e.message());
            m_closing = true;
            QDialog::reject();
        }
    });
    TranslateComponent(this);
}

// Starts the load on the first showing only; a repeated one would discard the ticks the user has
// set.
void TfmFiscalParamsEmployeeDialog::showEvent(QShowEvent* event)
{
    QDialog::showEvent(event);
    if (!m_loaded && !m_closing)
        Timer1->start();
}

void TfmFiscalParamsEmployeeDialog::loadEmployees()
{
    m_loaded = true;
    TJTable t;
    t.JClient = m_connection;
    // Ticked by id here: a text match of the ids inside the list would need
    // them short enough for a cast, and the list's text never reaches the
    // statement.
    t.SQL = {QStringLiteral("select   Main.id,   0 as checked, "), QStringLiteral("  Main.name, "),
             QStringLiteral("  D.name as department, "), QStringLiteral("  A.name as appointment "),
             QStringLiteral("from tbEmployee Main "),
             QStringLiteral("left join tbDepartment D on D.id = Main.department_id "),
             QStringLiteral("left join tbAppointment A on A.id = Main.appointment_id "),
             QStringLiteral("order by Main.name")};
    t.selectFromDB(30);
    const QList<int> ticked = FiscalParamIds(m_opened);
    grEmployees->setRowCount(0);
    // The left joins keep employees without a department or appointment in the result; their null
    // columns become empty cells here.
    const auto text = [&t](const char* name) {
        const TField* f = t.findField(QLatin1String(name));
        return f && !f->isNull() ? f->asString() : QString();
    };
    for (t.first(); !t.eof(); t.next()) {
        const int row = grEmployees->rowCount();
        grEmployees->insertRow(row);
        const int id = t.fieldByName(QStringLiteral("id"))->asInteger();
        auto* tick = new QTableWidgetItem;
        // The grid has no edit triggers, but a tick box needs only the enabled and user-checkable
        // flags to react to clicks.
        tick->setFlags(Qt::ItemIsEnabled | Qt::ItemIsSelectable | Qt::ItemIsUserCheckable);
        tick->setCheckState(ticked.contains(id) ? Qt::Checked : Qt::Unchecked);
        // The id travels with the tick item, and idList and openEmployee read it from column 0 of
        // their row.
        tick->setData(Qt::UserRole, id);
        grEmployees->setItem(row, 0, tick);
        grEmployees->setItem(row, 1, new QTableWidgetItem(text("name")));
        grEmployees->setItem(row, 2, new QTableWidgetItem(text("department")));
        grEmployees->setItem(row, 3, new QTableWidgetItem(text("appointment")));
    }
    if (grEmployees->rowCount() > 0)
        grEmployees->setCurrentCell(0, 1);
}

// Collects ids from the ticked rows: if rows with ids 7, 3 and 9 have the first and last ticked,
// the result is "7,9". With no ticks there are no ids to join.
QString TfmFiscalParamsEmployeeDialog::idList() const
{
    QList<int> ids;
    for (int row = 0; row < grEmployees->rowCount(); ++row)
        if (const QTableWidgetItem* tick = grEmployees->item(row, 0); tick && tick->checkState() == Qt::Checked)
            ids << tick->data(Qt::UserRole).toInt();
    return FiscalParamIdList(ids);
}

void TfmFiscalParamsEmployeeDialog::setTicked(int row, bool on)
{
    // item() gives null for a row outside the grid, so such a call changes nothing.
    if (QTableWidgetItem* tick = grEmployees->item(row, 0))
        tick->setCheckState(on ? Qt::Checked : Qt::Unchecked);
}

// Opens the card through the form registered as fiEmployeeCard, passing the id as text. Without a
// current row or that form it quietly does nothing.
void TfmFiscalParamsEmployeeDialog::openEmployee()
{
    const int row = grEmployees->currentRow();
    if (row < 0 || row >= grEmployees->rowCount())
        return;
    TFmInterface* fi = TfmManager::findFmInterface(QStringLiteral("fiEmployeeCard"));
    if (!fi)
        return;
    fi->open({}, grEmployees->item(row, 0)->data(Qt::UserRole).toString(), true);
}

bool TfmFiscalParamsEmployeeDialog::askClose()
{
    // Until the load has begun the grid is empty, and comparing it would look as if every
    // recipient had been unticked. The opening list is parsed and joined again so that both sides
    // have the same form.
    if (m_closing || !m_loaded || idList() == FiscalParamIdList(FiscalParamIds(m_opened)))
        return true;
    switch (AskYesNoCancel(QStringLiteral("Сохранить изменения?"))) {
    case idYes:
        // Yes keeps the new list although the dialog then closes as rejected.
        m_result = idList();
        return true;
    case idNo:
        m_result = m_opened;
        return true;
    // Any other answer keeps the dialog open with its ticks.
    default:
        return false;
    }
}

void TfmFiscalParamsEmployeeDialog::reject()
{
    if (!askClose())
        return;
    m_closing = true;
    QDialog::reject();
}

void TfmFiscalParamsEmployeeDialog::closeEvent(QCloseEvent* event)
{
    if (!askClose()) {
        event->ignore();
        return;
    }
    // Set before the base handler, which calls reject() on a visible dialog and would otherwise
    // bring the question up again.
    m_closing = true;
    QDialog::closeEvent(event);
}

} // namespace zx
