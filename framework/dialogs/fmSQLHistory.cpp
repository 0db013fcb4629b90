/*
 * Builds a tabbed console over one server connection and runs its commands. Toolbar, menu and
 * button slots pass through a wrapper that hands exceptions to errorHandler, while the query and
 * statement commands catch Error themselves and show it in place of the result grid. Two member
 * datasets, one for query rows and one for threads, feed the grids through read-only models, so
 * the grids have to be destroyed before them. A timer compares the connection's request log with
 * what was last shown and redraws it on a change. When the form manager creates the console, its
 * entity interface also takes part in creating, positioning and closing it.
 */
#include "framework/dialogs/fmSQLHistory.h"

#include "core/connection/JTransport.h"
#include "core/connection/SystemRequests.h"
#include "core/data/Field.h"
#include "core/gui/ErrorHandler.h"
#include "core/query/DatabaseStructure.h"
#include "core/text/Error.h"
#include "core/text/Prompt.h"
#include "core/text/Translate.h"
#include "framework/base/FmInterface.h"
#include "framework/base/fmManager.h"
#include "framework/controls/SqlHighlighter.h"
#include "framework/grid/DataSetModel.h"

#include <QAction>
#include <QApplication>
#include <QClipboard>
#include <QCloseEvent>
#include <QFontDatabase>
#include <QHeaderView>
#include <QItemSelectionModel>
#include <QKeyEvent>
#include <QLabel>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QSplitter>
#include <QStackedWidget>
#include <QTabWidget>
#include <QTableView>
#include <QToolBar>
#include <QVBoxLayout>

#include <algorithm>
#include <memory>

namespace zx {

namespace {

const QString kServerErrorPrefix = QStringLiteral("APPLICATION SERVER ERROR: ");

// Common setup of the result and thread grids. With ActionsContextMenu the actions added to a grid
// form its context menu, so a new menu command needs only addAction on the grid.
QTableView* makeGrid(QWidget* parent)
{
    auto* grid = new QTableView(parent);
    grid->setSelectionBehavior(QAbstractItemView::SelectRows);
    grid->setSelectionMode(QAbstractItemView::ExtendedSelection);
    grid->setEditTriggers(QAbstractItemView::NoEditTriggers);
    grid->setContextMenuPolicy(Qt::ActionsContextMenu);
    grid->setWordWrap(false);
    // Fixed row heights, and column widths from a sample of the rows: a
    // query may bring hundreds of thousands.
    grid->verticalHeader()->setSectionResizeMode(QHeaderView::Fixed);
    grid->verticalHeader()->setDefaultSectionSize(grid->fontMetrics().height() + 6);
    grid->horizontalHeader()->setResizeContentsPrecision(200);
    return grid;
}

QPlainTextEdit* makeMemo(QWidget* parent, const QString& name)
{
    auto* memo = new QPlainTextEdit(parent);
    memo->setObjectName(name);
    memo->setReadOnly(true);
    memo->setLineWrapMode(QPlainTextEdit::NoWrap);
    return memo;
}

} // namespace

// The datasets get their connection before the pages are built, since the page builders hand them
// to the models. translateWindow comes after all five builders because it walks the finished tabs
// and dereferences the actions they create.
TfmSQLHistory::TfmSQLHistory(TJTransport& connection, QWidget* parent)
    : QWidget(parent), errorHandler(&ShowException), m_connection(connection)
{
    setObjectName(QStringLiteral("fmSQLHistory"));
    table.setJClient(&connection);
    table.KeyField = QStringLiteral("id");
    tbThread.setJClient(&connection);

    pcMain = new QTabWidget(this);
    pcMain->setObjectName(QStringLiteral("pcMain"));
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(pcMain);

    buildHistoryPage();
    buildQueriesPage();
    buildThreadsPage();
    buildTranslatePage();
    buildUserRequestPage();
    translateWindow();

    // Every request logged while the window is open shows up in the history.
    refreshHistory();
    // The log is looked at four times a second. The direct call above fills the page at once
    // instead of after the first interval.
    m_logWatch.setInterval(250);
    connect(&m_logWatch, &QTimer::timeout, this, &TfmSQLHistory::refreshHistory);
    m_logWatch.start();
    resize(800, 600);
}

// Members are destroyed before the QWidget base deletes its children, so without this the grids
// and their models would outlive table and tbThread and point at destroyed datasets. The models
// are children of the grids and go with pcMain.
TfmSQLHistory::~TfmSQLHistory()
{
    // The views go before the datasets they show.
    delete pcMain;
}

// Also null once the interface object has been destroyed, because m_fi is a QPointer.
TFmInterface* TfmSQLHistory::fmInterface() const
{
    return m_fi;
}

// The factory keeps just the address of the connection, so the connection must outlive the
// registration and the consoles made through it.
void TfmSQLHistory::registerFormClass(TJTransport& connection)
{
    TJTransport* main = &connection;
    TfmManager::registerFormClass(QLatin1String(kFormClass), [main] { return createForRequest(*main); });
}

// The pending request is read before the console is built, so a missing interface raises with
// nothing to undo. m_fi and m_modal are set before doFormCreate, so its handlers already see the
// console bound to its interface. The caller gets a raw pointer and with it the ownership.
TfmSQLHistory* TfmSQLHistory::createForRequest(TJTransport& connection)
{
    TfmManager* manager = TFmInterface::fmManager();
    TFmInterface* fi = manager->requestedInterface();
    const bool modal = manager->request().requestModal;
    // A handler that raises leaves no half-made console behind.
    auto form = std::make_unique<TfmSQLHistory>(connection);
    form->m_fi = fi;
    form->m_modal = modal;
    fi->doFormCreate(nullptr, form.get());
    return form.release();
}

void TfmSQLHistory::showEvent(QShowEvent* event)
{
    // The stored position belongs to the document window, which exists only
    // once the manager has put the console into it.
    if (m_fi && !m_positionLoaded) {
        // Marked before the loading, so a position that fails to load is not tried again at the
        // next show, and hiding and showing the console does not move it back.
        m_positionLoaded = true;
        Guarded([&] { m_fi->loadPosition(this, m_modal); });
    }
    QWidget::showEvent(event);
}

// Without an interface this is a plain widget close. Otherwise doFormClose decides: None, or an
// exception, keeps the window open, and any other action accepts the event and then reports the
// close through formClosed. The exception is caught here because Qt does not support exceptions
// passing through its event delivery.
void TfmSQLHistory::closeEvent(QCloseEvent* event)
{
    if (!m_fi) {
        QWidget::closeEvent(event);
        return;
    }
    TCloseAction action = TCloseAction::Free;
    bool failed = false;
    try {
        action = m_fi->doFormClose(this, TCloseAction::Free);
    } catch (...) {
        failed = true;
        if (errorHandler)
            errorHandler(std::current_exception());
    }
    if (failed || action == TCloseAction::None) {
        event->ignore();
        return;
    }
    event->accept();
    m_fi->formClosed(this);
}

// Wraps a member function in an action owned by the given widget. The slot catches everything,
// since an exception must not escape into Qt's event loop. errorHandler is read when the action
// fires, so a handler set later applies to existing actions too; when it is empty, the failure is
// dropped.
QAction* TfmSQLHistory::makeAction(QWidget* owner, const QString& name, const QString& caption,
                                   void (TfmSQLHistory::*handler)())
{
    auto* action = new QAction(caption, owner);
    action->setObjectName(name);
    connect(action, &QAction::triggered, this, [this, handler] {
        try {
            (this->*handler)();
        } catch (...) {
            if (errorHandler)
                errorHandler(std::current_exception());
        }
    });
    return action;
}

void TfmSQLHistory::buildHistoryPage()
{
    tsHistory = new QWidget(pcMain);
    tsHistory->setObjectName(QStringLiteral("tsHistory"));
    auto* layout = new QVBoxLayout(tsHistory);
    auto* bar = new QToolBar(tsHistory);
    mnClear = makeAction(tsHistory, QStringLiteral("mnClear"), QStringLiteral("Очистить"), &TfmSQLHistory::mnClearClick);
    mnCopy = makeAction(tsHistory, QStringLiteral("mnCopy"), QStringLiteral("Копировать в редактор"),
                        &TfmSQLHistory::mnCopyClick);
    bar->addAction(mnClear);
    bar->addAction(mnCopy);
    meHistory = makeMemo(tsHistory, QStringLiteral("meHistory"));
    layout->addWidget(bar);
    layout->addWidget(meHistory);
    pcMain->addTab(tsHistory, QStringLiteral("История"));
}

void TfmSQLHistory::buildQueriesPage()
{
    tsQueries = new QWidget(pcMain);
    tsQueries->setObjectName(QStringLiteral("tsQueries"));
    auto* layout = new QVBoxLayout(tsQueries);
    auto* bar = new QToolBar(tsQueries);
    mnClearSQL = makeAction(tsQueries, QStringLiteral("mnClearSQL"), QStringLiteral("Очистить"),
                            &TfmSQLHistory::mnClearSQLClick);
    mnRun = makeAction(tsQueries, QStringLiteral("mnRun"), QStringLiteral("Выполнить запрос"),
                       &TfmSQLHistory::mnRunClick);
    mnRun->setShortcut(QKeySequence(Qt::Key_F9));
    mnRun->setShortcutContext(Qt::WidgetShortcut); // F9 goes through FormKeyDown
    ToolButton2 = makeAction(tsQueries, QStringLiteral("ToolButton2"), QStringLiteral("Выполнить оператор"),
                             &TfmSQLHistory::ToolButton2Click);
    bar->addAction(mnClearSQL);
    bar->addAction(mnRun);
    bar->addAction(ToolButton2);

    auto* splitter = new QSplitter(Qt::Vertical, tsQueries);
    meSQL = new QPlainTextEdit(splitter);
    meSQL->setObjectName(QStringLiteral("meSQL"));
    meSQL->setLineWrapMode(QPlainTextEdit::NoWrap);
    QFont mono = QFontDatabase::systemFont(QFontDatabase::FixedFont);
    meSQL->setFont(mono);
    m_highlighter = new TSqlHighlighter(meSQL->document());

    // The grid and the error box share one place.
    auto* results = new QWidget(splitter);
    auto* resultsLayout = new QVBoxLayout(results);
    resultsLayout->setContentsMargins(0, 0, 0, 0);
    grResult = makeGrid(results);
    grResult->setObjectName(QStringLiteral("grResult"));
    // The model is a child of the grid and reads the rows of table directly, so a new query shows
    // in the same grid without a new model.
    m_resultModel = new DataSetModel(&table, grResult);
    m_resultModel->setReadOnly(true);
    grResult->setModel(m_resultModel);
    N1 = makeAction(grResult, QStringLiteral("N1"), QStringLiteral("Копировать"), &TfmSQLHistory::N1Click);
    grResult->addAction(N1);
    meError = makeMemo(results, QStringLiteral("meError"));
    meError->setLineWrapMode(QPlainTextEdit::WidgetWidth);
    resultsLayout->addWidget(grResult);
    resultsLayout->addWidget(meError);
    // Before the first query the empty error box takes the result area. From then on mnRunClick,
    // ToolButton2Click and showQueryFailure switch the visibility of the two, and they are not
    // meant to be visible together.
    grResult->hide();
    meError->show();
    // Both widgets already belong to the splitter through their parent. Adding them again in this
    // order puts the editor at index 0 and the results at index 1, the index that gets the stretch
    // factor below.
    splitter->addWidget(meSQL);
    splitter->addWidget(results);
    splitter->setStretchFactor(1, 2);

    layout->addWidget(bar);
    layout->addWidget(splitter);
    pcMain->addTab(tsQueries, QStringLiteral("Запросы"));
}

void TfmSQLHistory::buildThreadsPage()
{
    tsThreads = new QWidget(pcMain);
    tsThreads->setObjectName(QStringLiteral("tsThreads"));
    auto* layout = new QVBoxLayout(tsThreads);
    auto* bar = new QToolBar(tsThreads);
    ToolButton1 = makeAction(tsThreads, QStringLiteral("ToolButton1"), QStringLiteral("Обновить"),
                             &TfmSQLHistory::ToolButton1Click);
    bar->addAction(ToolButton1);
    grThreads = makeGrid(tsThreads);
    grThreads->setObjectName(QStringLiteral("grThreads"));
    // Overrides the extended selection of makeGrid: the interrupt command works on one current
    // record, so several marked rows would mislead the user.
    grThreads->setSelectionMode(QAbstractItemView::SingleSelection);
    m_threadModel = new DataSetModel(&tbThread, grThreads);
    m_threadModel->setReadOnly(true);
    m_threadModel->setCheckBoxField(QStringLiteral("isCurrent"));
    // Has to come before the connect below: the view gets its selection model from setModel, and a
    // later setModel would replace it and lose the connection.
    grThreads->setModel(m_threadModel);
    // The grid's row is the table's current record, so "Завершить" ends the
    // thread the user picked.
    connect(grThreads->selectionModel(), &QItemSelectionModel::currentRowChanged, this,
            [this](const QModelIndex& current) { m_threadModel->setCurrentRow(current.row()); });
    mnInterruptThread = makeAction(grThreads, QStringLiteral("mnInterruptThread"), QStringLiteral("Завершить"),
                                   &TfmSQLHistory::mnInterruptThreadClick);
    grThreads->addAction(mnInterruptThread);
    lbThreadCount = new QLabel(tsThreads);
    lbThreadCount->setObjectName(QStringLiteral("lbThreadCount"));
    layout->addWidget(bar);
    layout->addWidget(grThreads);
    layout->addWidget(lbThreadCount);
    pcMain->addTab(tsThreads, QStringLiteral("Потоки"));
}

void TfmSQLHistory::buildTranslatePage()
{
    tsTranslate = new QWidget(pcMain);
    tsTranslate->setObjectName(QStringLiteral("tsTranslate"));
    auto* layout = new QVBoxLayout(tsTranslate);
    auto* bar = new QToolBar(tsTranslate);
    mnTranslate = makeAction(tsTranslate, QStringLiteral("mnTranslate"), QStringLiteral("Перевести"),
                             &TfmSQLHistory::mnTranslateClick);
    bar->addAction(mnTranslate);
    meTranslate = makeMemo(tsTranslate, QStringLiteral("meTranslate"));
    layout->addWidget(bar);
    layout->addWidget(meTranslate);
    pcMain->addTab(tsTranslate, QStringLiteral("Перевод"));
}

void TfmSQLHistory::buildUserRequestPage()
{
    tsUserRequest = new QWidget(pcMain);
    tsUserRequest->setObjectName(QStringLiteral("tsUserRequest"));
    auto* layout = new QVBoxLayout(tsUserRequest);
    Button1 = new QPushButton(QStringLiteral("Button1"), tsUserRequest);
    Button1->setObjectName(QStringLiteral("Button1"));
    Button2 = new QPushButton(QStringLiteral("getDbQueries"), tsUserRequest);
    Button2->setObjectName(QStringLiteral("Button2"));
    // Does for push buttons what makeAction does for actions: the returned slot catches everything
    // and passes it to errorHandler. The inner lambda copies the member pointer, because it
    // outlives this function.
    const auto guard = [this](void (TfmSQLHistory::*handler)()) {
        return [this, handler] {
            try {
                (this->*handler)();
            } catch (...) {
                if (errorHandler)
                    errorHandler(std::current_exception());
            }
        };
    };
    connect(Button1, &QPushButton::clicked, this, guard(&TfmSQLHistory::Button1Click));
    connect(Button2, &QPushButton::clicked, this, guard(&TfmSQLHistory::Button2Click));
    layout->addWidget(Button1);
    layout->addWidget(Button2);
    layout->addStretch();
    pcMain->addTab(tsUserRequest, QStringLiteral("UserRequest"));
}

// Translates the captions in place, taking the current text as the source. It is therefore meant
// to run once, on the untranslated captions; a second run would look up text that is already
// translated.
void TfmSQLHistory::translateWindow()
{
    setWindowTitle(Translate(QStringLiteral("История SQL-запросов")));
    for (int i = 0; i < pcMain->count(); ++i)
        pcMain->setTabText(i, Translate(pcMain->tabText(i)));
    for (QAction* a : {mnClear, mnCopy, mnClearSQL, mnRun, ToolButton2, ToolButton1, mnInterruptThread, mnTranslate,
                       N1})
        a->setText(Translate(a->text()));
}

// Drops every occurrence of the prefix, not just a leading one: "APPLICATION SERVER ERROR: no such
// table" becomes "no such table". The match is case-sensitive, and other text stays as it is.
QString TfmSQLHistory::errorBoxText(const QString& message)
{
    QString text = message;
    text.remove(kServerErrorPrefix);
    return text;
}

// ---- History ---------------------------------------------------------------------

void TfmSQLHistory::refreshHistory()
{
    // Line count and last line stand for the whole log, which keeps the timer's check cheap. A log
    // that stays at 10 lines but ends differently is redrawn. The count starts at -1, so the first
    // call fills the page even from an empty log. Returning early also matters to the user:
    // setPlainText would drop his selection and scroll position at each tick, and mnCopyClick
    // needs that selection.
    const QStringList& log = m_connection.requestLog();
    const QString last = log.isEmpty() ? QString() : log.last();
    if (log.size() == m_shownLogLines && last == m_shownLastLine)
        return;
    m_shownLogLines = log.size();
    m_shownLastLine = last;
    meHistory->setPlainText(log.join(u'\n'));
    meHistory->moveCursor(QTextCursor::End);
}

// Empties the connection's own log, not just the view. The refresh shows this at once instead of
// at the next timer tick.
void TfmSQLHistory::mnClearClick()
{
    m_connection.clearLog();
    refreshHistory();
}

// Replaces the whole text of the query editor and switches to its page. Without a selection
// nothing happens, so a query being typed is not lost to an empty copy.
void TfmSQLHistory::mnCopyClick()
{
    const QString selected = meHistory->textCursor().selectedText();
    if (selected.isEmpty())
        return;
    // The selection marks its line breaks as paragraph separators.
    QString text = selected;
    text.replace(QChar::ParagraphSeparator, u'\n');
    meSQL->setPlainText(text);
    pcMain->setCurrentWidget(tsQueries);
}

// ---- Queries and statements --------------------------------------------------------

void TfmSQLHistory::mnClearSQLClick()
{
    meSQL->clear();
}

void TfmSQLHistory::showQueryFailure(const QString& message)
{
    meError->clear();
    meError->setPlainText(errorBoxText(message));
    grResult->hide();
    meError->show();
}

// Shows either the rows or the error, and refreshes the history on both paths so the request
// appears without waiting for the timer. Just Error is handled here; other exceptions go on to the
// wrapper of makeAction and leave the result area as it was.
void TfmSQLHistory::mnRunClick()
{
    try {
        table.setSqlText(meSQL->toPlainText());
        // Cleared after the text is set, so that no parameters are left when the query is sent.
        table.clearParams();
        table.selectFromDB(kQueryTimeoutSec);
    } catch (const Error& e) {
        refreshHistory();
        showQueryFailure(e.message());
        return;
    }
    refreshHistory();
    grResult->resizeColumnsToContents();
    meError->hide();
    grResult->show();
}

// A statement brings no rows to show, so success hides both the grid and the error box: an empty
// result area means that it ran. The rows of an earlier query stay in table, but out of sight.
void TfmSQLHistory::ToolButton2Click()
{
    try {
        TSystemRequests(m_connection).execSQL(meSQL->toPlainText(), kStatementTimeoutSec);
    } catch (const Error& e) {
        showQueryFailure(e.message());
        return;
    }
    grResult->hide();
    meError->hide();
}

void TfmSQLHistory::N1Click()
{
    // Tab-separated rows under a header line, as spreadsheets paste them.
    QModelIndexList rows = grResult->selectionModel()->selectedRows();
    if (rows.isEmpty())
        return;
    // selectedRows does not promise row order, so rows picked as 5, then 2 are sorted to come out
    // as 2, 5, the way the grid shows them.
    std::sort(rows.begin(), rows.end(), [](const QModelIndex& a, const QModelIndex& b) { return a.row() < b.row(); });
    QStringList lines;
    QStringList header;
    // Columns follow the model's order, including any hidden or moved in the view. For columns id
    // and name and one row, the result is the line "id", tab, "name", then the line with the two
    // values, ended by a line break.
    for (int c = 0; c < m_resultModel->columnCount(); ++c)
        header << m_resultModel->headerData(c, Qt::Horizontal).toString();
    lines << header.join(u'\t');
    for (const QModelIndex& row : rows) {
        QStringList cells;
        for (int c = 0; c < m_resultModel->columnCount(); ++c)
            cells << m_resultModel->data(m_resultModel->index(row.row(), c)).toString();
        lines << cells.join(u'\t');
    }
    QApplication::clipboard()->setText(lines.join(u'\n') + u'\n');
}

// Returns true when the key was used. Going through the action instead of calling mnRunClick keeps
// the error handling of makeAction. F9 together with Shift or Ctrl, or on another page, is left
// alone.
bool TfmSQLHistory::FormKeyDown(int key, Qt::KeyboardModifiers modifiers)
{
    if (key == Qt::Key_F9 && modifiers == Qt::NoModifier && pcMain->currentWidget() == tsQueries) {
        mnRun->trigger();
        return true;
    }
    return false;
}

// Keys typed in a child arrive here only when the child ignores them, as the SQL editor does with
// F9. The rest must go to the base class so that they travel on to the parent.
void TfmSQLHistory::keyPressEvent(QKeyEvent* event)
{
    if (FormKeyDown(event->key(), event->modifiers()))
        event->accept();
    else
        QWidget::keyPressEvent(event);
}

// ---- Threads ------------------------------------------------------------------------

void TfmSQLHistory::captionThreads()
{
    // Matched by field name, so the order of the server's columns does not matter, and a column it
    // leaves out is skipped. A field not listed here keeps its own label.
    static const std::pair<const char*, const char*> kCaptions[] = {
        {"id", "ID"},           {"class", "Thread Class"}, {"name", "Thread Name"},
        {"priority", "Priority"}, {"isCurrent", "Current"}, {"loading", "Loading, %"},
    };
    for (const auto& [field, caption] : kCaptions) {
        if (TField* f = tbThread.findField(QString::fromLatin1(field)))
            f->setDisplayLabel(QString::fromLatin1(caption));
    }
}

// Reloads the list, then sets the captions on the fields of this load. Putting the grid on the
// model's current row at the end makes the highlighted thread and the dataset's record agree,
// which the interrupt command relies on.
void TfmSQLHistory::ToolButton1Click()
{
    TSystemRequests(m_connection).getServerThreads(tbThread, kThreadsTimeoutSec);
    captionThreads();
    // The headers were read before the captions were set.
    emit m_threadModel->headerDataChanged(Qt::Horizontal, 0, m_threadModel->columnCount() - 1);
    // The caption is followed by the number of loaded records, for example "Thread Class: 12".
    lbThreadCount->setText(QStringLiteral("%1: %2").arg(QStringLiteral("Thread Class")).arg(tbThread.recordCount()));
    grThreads->resizeColumnsToContents();
    const int row = m_threadModel->currentRow();
    if (row >= 0)
        grThreads->setCurrentIndex(m_threadModel->index(row, 0));
}

// Does nothing until a list with rows has been loaded. The list is not reloaded afterwards, so the
// grid goes on showing the thread until the next refresh.
void TfmSQLHistory::mnInterruptThreadClick()
{
    if (!tbThread.active() || tbThread.isEmpty())
        return;
    const qint64 id = tbThread.fieldByName(QStringLiteral("id"))->asLargeInt();
    const QString name = tbThread.fieldByName(QStringLiteral("name"))->asString();
    if (!AskOkCancelFmt(QStringLiteral("Выполнение потока % будет прервано."), {name}))
        return;
    TSystemRequests(m_connection).interruptServerThread(id, name, kThreadsTimeoutSec);
}

// ---- Translation of reference names ------------------------------------------------------

void TfmSQLHistory::report(const QString& line)
{
    meTranslate->appendPlainText(line);
}

// Works in two passes: first it collects the table names, then it reads id and name from each
// table and writes back the names whose translation differs. The names are overwritten in the
// database, so the question comes before anything else.
void TfmSQLHistory::mnTranslateClick()
{
    if (!AskOkCancel(QStringLiteral("Элементы справочников будут переведены на текущий язык интерфейса программы.")))
        return;
    meTranslate->clear();
    // Paints the emptied page right away; an ordinary update would wait for the event loop, which
    // this handler does not return to until it is done.
    meTranslate->repaint();

    TJTable tables;
    tables.setJClient(&m_connection);
    tables.setSQL({QStringLiteral("select name from tbTable where tableType_id in (%1, %2)").arg(1).arg(7)});
    tables.selectFromDB(30);
    QStringList names;
    TField* nameField = tables.fieldByName(QStringLiteral("name"));
    for (tables.first(); !tables.eof(); tables.next())
        names << nameField->asString().trimmed();

    TJTable rows;
    rows.setJClient(&m_connection);
    for (const QString& tableName : names) {
        // One dataset serves all the tables, so its target table and query are set anew on each
        // pass, before the select.
        rows.PostedFields = {QStringLiteral("*")};
        rows.TableName = tableName;
        rows.setSQL({QStringLiteral("select id, name from ") + tableName});
        try {
            rows.selectFromDB(30);
        } catch (const Error& e) {
            // A table that cannot be read costs one line of the report and the loop goes on. Line
            // breaks become spaces so that the message stays on that line; a CR LF pair gives two
            // spaces. Errors while writing are not caught here: they end the whole run, with the
            // rows applied earlier already sent.
            QString message = e.message();
            message.replace(u'\r', u' ');
            message.replace(u'\n', u' ');
            report(tableName + QStringLiteral(": ") + message);
            continue;
        }
        report(tableName + QStringLiteral("..."));
        // Fetched again after each select, because the dataset now holds another table's rows.
        // Within the loop the same field object gives the value of the current row.
        TField* name = rows.fieldByName(QStringLiteral("name"));
        for (rows.first(); !rows.eof(); rows.next()) {
            const QString source = name->asString();
            const QString translation = Translate(source);
            // An unchanged name is passed over without a report line or a write, so the report
            // lists just the real changes.
            if (translation == source)
                continue;
            report(QStringLiteral("    ") + source + QStringLiteral(" -> ") + translation);
            // The report line above uses copies taken before the edit. Each changed row is posted
            // and applied before the loop moves on, so a failure at the third change leaves the
            // first two applied.
            rows.edit();
            name->setAsString(translation);
            rows.post();
            rows.applyToDB();
        }
    }
    report(QStringLiteral("Finished."));
}

// ---- Service requests ------------------------------------------------------------------

void TfmSQLHistory::Button1Click()
{
    ExecRequest36(m_connection, 90);
}

void TfmSQLHistory::Button2Click()
{
    // Waits for the reply and shows it as a message; a failure goes to errorHandler through the
    // button's guard.
    ShowInfo(TSystemRequests(m_connection).getDbQueries(30));
}

} // namespace zx
