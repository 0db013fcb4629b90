/*
 * Rebuilds a document's lines through a chain of queries and calculations, run inside a modal
 * window with a step text and a gauge. fill sets the inputs and runs the window, the first
 * showEvent starts run by timer, and run hands the query results to one TVmInventoryFill. Between
 * steps and on progress reports checkCancel turns a press of the cancel button into an exception.
 * The document's lines are written last, so an exception before that leaves them untouched.
 */
#include "service/fmVmInventoryProgress.h"

#include "core/connection/JClient.h"
#include "core/connection/SystemRequests.h"
#include "core/gui/FormTranslator.h"
#include "core/query/DatabaseStructure.h"
#include "core/text/Error.h"
#include "core/text/Prompt.h"
#include "core/text/Translate.h"
#include "service/VmInventoryFill.h"

#include <QCoreApplication>
#include <QHBoxLayout>
#include <QLabel>
#include <QPalette>
#include <QProgressBar>
#include <QPushButton>
#include <QTimer>
#include <QVBoxLayout>

#include <exception>

namespace zx {

namespace {

// Given to the main queries of the run, ten minutes if counted in seconds; the query for a single
// machine's older receipts gets 30.
constexpr int kVmInventoryProgressLongSec = 600;

} // namespace

TfmVmInventoryProgress::TfmVmInventoryProgress(QWidget* parent) : QDialog(parent)
{
    setObjectName(QStringLiteral("fmVmInventoryProgress"));
    setWindowTitle(QStringLiteral("Заполнение документа 'Корректировка товарных остатков в ТА'"));
    // No window buttons: the fill ends by itself or through "Отмена".
    setWindowFlags(Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint);
    setModal(true);
    lbStep = new QLabel(this);
    lbStep->setObjectName(QStringLiteral("lbStep"));
    lbOperation = new QLabel(this);
    lbOperation->setObjectName(QStringLiteral("lbOperation"));
    lbOperation->setMinimumWidth(420);
    ProgressBar = new QProgressBar(this);
    ProgressBar->setObjectName(QStringLiteral("ProgressBar"));
    ProgressBar->setRange(0, 100);
    QPalette navy = ProgressBar->palette();
    navy.setColor(QPalette::Highlight, QColor(0, 0, 128));
    ProgressBar->setPalette(navy);
    // Hidden until a step that reports percentages, which are steps 2 and 6.
    ProgressBar->hide();
    btCancel = new QPushButton(QStringLiteral("Отмена"), this);
    btCancel->setObjectName(QStringLiteral("btCancel"));
    auto* buttons = new QHBoxLayout;
    buttons->addStretch();
    buttons->addWidget(btCancel);
    buttons->addStretch();
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(lbStep);
    layout->addWidget(lbOperation);
    layout->addWidget(ProgressBar);
    layout->addLayout(buttons);
    // Only raises the flag: the fill looks at it where it can stop cleanly.
    connect(btCancel, &QPushButton::clicked, this, [this] { btCancelClick(); });
    TranslateComponent(this);
}

void TfmVmInventoryProgress::showEvent(QShowEvent* event)
{
    QDialog::showEvent(event);
    // A repeated show must not start a second run. The short timer lets the window appear and exec
    // enter its loop before run occupies the thread.
    if (m_started)
        return;
    m_started = true;
    QTimer::singleShot(10, this, [this] { run(); });
}

void TfmVmInventoryProgress::checkCancel()
{
    // run works on the GUI thread, so a waiting click on the button is delivered here, just before
    // the flag is read. The exception unwinds to run's handlers, which reject the window.
    QCoreApplication::processEvents();
    if (m_cancel)
        throw Error(Translate(QStringLiteral("Операция отменена.")));
}

void TfmVmInventoryProgress::step(int n, const QString& title)
{
    if (n > 1)
        checkCancel();
    // For n = 3 the label reads "Шаг 3 из 6:".
    lbStep->setText(TranslateFmt(QStringLiteral("Шаг ") + QString::number(n) + QStringLiteral(" из %:"), {6}));
    lbOperation->setText(Translate(title));
    // Paints at once instead of waiting for the event loop, which the work that follows may hold
    // up.
    repaint();
    if (OnStep)
        OnStep(n);
}

void TfmVmInventoryProgress::run()
{
    // Set here too, so that a run called directly is not started again by a later showEvent.
    m_started = true;
    try {
        if (!lines || !lines->JClient)
            throw Error(Translate(QStringLiteral("Нет соединения с сервером.")));
        TJTransport& connection = *lines->JClient;
        // Stays 0 when the connection is not a TJClient or the structure has no such table.
        int t = 0;
        if (auto* client = dynamic_cast<TJClient*>(&connection))
            if (const TTableStructure* table = DatabaseStructureOf(*client).findTable(QStringLiteral("tbDocVmInventory")))
                t = table->table_id;
        // Declared before the fill object, whose loader keeps a reference to older and so must not
        // outlive it.
        TJTable rests, gram, stock, placing, recent, older;
        for (TJTable* q : {&rests, &gram, &stock, &placing, &recent, &older})
            q->JClient = &connection;

        TVmInventoryFill fill;
        // Throwing from the progress callback is what lets the user stop in the middle of a long
        // step, not only between steps.
        fill.OnProgress = [this](int percent) {
            ProgressBar->setValue(percent);
            checkCancel();
        };
        const QDateTime d = docDt;
        const QString c = vmCondition;
        const int doc = docId;
        // Covers what step 5 leaves out. For a document dated noon, step 5 starts at noon 90 days
        // earlier and this range ends at 11:59:59 on that day, so the two do not overlap.
        fill.OlderReceiptsSQL = [d, t, doc](int vm) {
            return VmInventoryReceiptsSQL(QStringLiteral(" = ") + QString::number(vm),
                                          QDateTime(QDate(1899, 12, 30), QTime(0, 0)),
                                          d.addDays(-90).addSecs(-1), t, doc);
        };
        // One table serves every call, so the returned reference holds only the rows of the latest
        // query.
        fill.LoadOlderReceipts = [&older](const QString& sql) -> TDataSet& {
            older.close();
            older.SQL = {sql};
            older.selectFromDB(30);
            return older;
        };

        step(1, QStringLiteral("Расчёт остатков по регистру"));
        rests.SQL = {VmInventoryRestsSQL(d, c, t, doc)};
        gram.SQL = {VmInventoryGramSQL(d, c)};
        TSystemRequests(connection).selectTables({&rests, &gram}, kVmInventoryProgressLongSec);

        step(2, QStringLiteral("Загрузка товарных остатков"));
        ProgressBar->setValue(0);
        ProgressBar->show();
        fill.loadRests(rests, gram);
        rests.close();
        ProgressBar->hide();

        step(3, QStringLiteral("Расчёт остатков в ТА"));
        stock.SQL = {VmInventoryStockSQL(d, c, t, doc)};
        stock.selectFromDB(kVmInventoryProgressLongSec);

        step(4, QStringLiteral("Получение информации о расположении ТА"));
        placing.SQL = {VmInventoryPlacingSQL(d, c)};
        placing.selectFromDB(kVmInventoryProgressLongSec);

        step(5, QStringLiteral("Получение информации о загрузках ТА за последние три месяца"));
        recent.SQL = {VmInventoryReceiptsSQL(c, d.addDays(-90), d.addSecs(-1), t, doc)};
        recent.selectFromDB(kVmInventoryProgressLongSec);
        fill.buildIndex();

        step(6, QStringLiteral("Установка фактического количества товаров"));
        ProgressBar->setValue(0);
        ProgressBar->show();
        fill.spread(stock, placing, recent);
        m_olderQueries = fill.olderQueries();
        // The last cancel check in run before the document's lines are written.
        checkCancel();
        fill.writeTo(*lines);
        const QString unexplained = fill.unexplainedMessage();
        // Only informs the user: the lines are already written and the window still ends with OK.
        if (!unexplained.isEmpty())
            ShowWarning(unexplained);
        accept();
    } catch (const Abort&) {
        reject();
    } catch (...) {
        ShowWarning(ExceptionMessage(std::current_exception()));
        reject();
    }
}

bool TfmVmInventoryProgress::fill(QWidget* parent, int docId, const QDateTime& docDt, const QString& vmCondition,
                                  TJTable& lines)
{
    TfmVmInventoryProgress window(parent);
    // The inputs must be set before exec, because run reads them soon after the window is shown.
    window.docId = docId;
    window.docDt = docDt;
    window.vmCondition = vmCondition;
    window.lines = &lines;
    return window.exec() == QDialog::Accepted;
}

} // namespace zx
