/*
 * Loads a user's machine list from the database once the dialog is on screen, then narrows it in
 * memory as the user types. The first showEvent starts Timer1, whose handler fills table and
 * attaches the grid. From then on a pause in typing refilters table through tableFilterRecord and
 * rowMatches, so no further query for machines is made. The outcome is left in shared state: the
 * current row of table, read by chosenVmId(), or serviceDocumentId when a document was picked from
 * the menu. Both are members, so the caller must read them while the dialog object still exists.
 */
#include "fleet/machine/fmVMSearch.h"

#include "core/connection/JClient.h"
#include "core/data/Field.h"
#include "core/gui/ErrorHandler.h"
#include "core/gui/FormTranslator.h"
#include "core/text/Error.h"
#include "core/text/Translate.h"
#include "framework/controls/DelayMaskEdit.h"
#include "framework/grid/DataSetModel.h"
#include "framework/grid/GridLayoutModel.h"
#include "framework/grid/GridView.h"

#include <QAbstractItemView>
#include <QAction>
#include <QGuiApplication>
#include <QHBoxLayout>
#include <QIcon>
#include <QKeyEvent>
#include <QLabel>
#include <QMenu>
#include <QPushButton>
#include <QScreen>
#include <QTimer>
#include <QVBoxLayout>

#include <iterator>

namespace zx {

namespace {

// The machine's own fields the typed text is looked for in, in the order
// they are tried; the last two are loaded for the search only.
const char* const vmSearchFields[] = {"point", "name", "location", "model", "serialNumber"};

} // namespace

// Only builds and wires the controls; nothing is queried here. The grid gets its rows and column
// layout later, in Timer1Timer. A null connection is allowed and leaves the list unloaded.
TfmVMSearch::TfmVMSearch(TJClient* connection, QWidget* parent) : QDialog(parent), m_connection(connection)
{
    setObjectName(QStringLiteral("fmVMSearch"));
    setWindowTitle(QStringLiteral("Поиск торгового автомата"));
    setMinimumSize(550, 250);
    resize(623, 295);

    auto* picture = new QLabel(this);
    picture->setObjectName(QStringLiteral("Image1"));
    picture->setPixmap(QIcon::fromTheme(QStringLiteral("system-search")).pixmap(32, 32));
    lbHint = new QLabel(QStringLiteral("Введите произвольную часть наименования торговой точки, местоположения, "
                                       "модели или серийного номера автомата"),
                        this);
    lbHint->setObjectName(QStringLiteral("Label1"));
    lbHint->setWordWrap(true);
    auto* top = new QHBoxLayout;
    top->addWidget(picture, 0, Qt::AlignVCenter);
    top->addWidget(lbHint, 1, Qt::AlignVCenter);

    edSearch = new TDelayMaskEdit(this);
    edSearch->setObjectName(QStringLiteral("edSearch"));
    edSearch->setDelay(250);
    edSearch->OnDelayChange = [this](TDelayMaskEdit*) { edSearchDelayChange(); };
    // The filter lets edSearchKeyDown see Enter and the arrows before the edit handles them.
    edSearch->installEventFilter(this);

    table.setTrackChanges(false);
    table.OnFilterRecord = [this](TDataSet& t, TDataSet::TFilterArgs& args) { tableFilterRecord(t, args); };
    tbServices.setTrackChanges(false);

    grid = new GridView(this);
    grid->setObjectName(QStringLiteral("grid"));
    grid->setSortOnHeaderClick(true);
    connect(grid, &GridView::cellDoubleClicked, this, [this] { Guarded([this] { accept(); }); });
    m_layout = std::make_unique<GridLayoutModel>();
    const int band = m_layout->addBand(QString());
    // Ties a grid column to a field of machinesSql: "point" makes a column named "gridpoint" that
    // shows the field point. The field name must match an alias or column of that statement.
    auto column = [&](const char* field, const QString& caption, int width) {
        const int c = m_layout->addColumn(QStringLiteral("grid") + QLatin1String(field), band, width);
        m_layout->column(c).fieldName = QLatin1String(field);
        m_layout->column(c).caption = Translate(caption);
    };
    column("point", QStringLiteral("Торговая точка"), 200);
    column("name", QStringLiteral("Торговый автомат"), 180);
    column("location", QStringLiteral("Местоположение"), 200);
    watchGridPanes();

    btServices = new QPushButton(QStringLiteral("Обслуживания"), this);
    btServices->setObjectName(QStringLiteral("btServices"));
    btServices->setIcon(QIcon::fromTheme(QStringLiteral("go-down")));
    pmServices = new QMenu(this);
    pmServices->setObjectName(QStringLiteral("pmServices"));
    connect(btServices, &QPushButton::clicked, this, [this] { Guarded([this] { btServicesDrop(); }); });
    btOk = new QPushButton(QStringLiteral("OK"), this);
    btOk->setObjectName(QStringLiteral("btOk"));
    QFont bold = btOk->font();
    bold.setBold(true);
    btOk->setFont(bold);
    connect(btOk, &QPushButton::clicked, this, [this] { Guarded([this] { btOkClick(); }); });
    btCancel = new QPushButton(QStringLiteral("Отмена"), this);
    btCancel->setObjectName(QStringLiteral("btCancel"));
    connect(btCancel, &QPushButton::clicked, this, [this] { btCancelClick(); });
    // Enter belongs to the edit and the grid, never to a default button.
    for (QPushButton* b : {btServices, btOk, btCancel}) {
        b->setAutoDefault(false);
        b->setDefault(false);
    }
    auto* bottom = new QHBoxLayout;
    bottom->addWidget(btServices);
    bottom->addStretch();
    bottom->addWidget(btOk);
    bottom->addWidget(btCancel);

    auto* layout = new QVBoxLayout(this);
    layout->addLayout(top);
    layout->addWidget(edSearch);
    layout->addWidget(grid, 1);
    layout->addLayout(bottom);

    Timer1 = new QTimer(this);
    Timer1->setObjectName(QStringLiteral("Timer1"));
    Timer1->setSingleShot(true);
    Timer1->setInterval(10);
    connect(Timer1, &QTimer::timeout, this, [this] { Guarded([this] { Timer1Timer(); }); });

    // Comes last, when all the controls have their captions. The column captions are not widgets
    // and are translated in column() above.
    TranslateComponent(this);
    edSearch->setFocus();
}

// Members are destroyed before the QWidget base deletes its child widgets, so without the explicit
// delete the grid would outlive m_layout and table while still pointing at them. Deleting a child
// also takes it off its parent's list, so it is not deleted twice.
TfmVMSearch::~TfmVMSearch()
{
    // The view goes before the layout and the rows it shows.
    delete grid;
    grid = nullptr;
}

// The text is sought as one phrase inside a single value, not word by word: " 12 " is trimmed to
// "12" and finds "AB0123", but "hall 12" does not match a row whose point is "Hall" and whose name
// is "12".
bool TfmVMSearch::rowMatches(const QString& typed, const QStringList& values)
{
    const QString text = typed.trimmed();
    if (text.isEmpty())
        return false;
    for (const QString& value : values)
        if (value.contains(text, Qt::CaseInsensitive))
            return true;
    return false;
}

// The join to tbUser has no link to the machine: it puts the one user's row beside every machine
// so that the conditions below can read allFirms and allVms. Being an inner join, it yields no
// rows at all for an unknown user id, even for admin. The left joins keep machines that lack a
// model, point or subdivision.
QString TfmVMSearch::machinesSql(int userId, const QString& login)
{
    const QString id = QString::number(userId);
    QString sql = QStringLiteral("select  Main.id as id,  P.name as point,  Main.location,  Main.name as name, "
                                 " Model.name as model,  Main.serialNumber "
                                 "from tbVM Main inner join tbUser FirmFilterUser on FirmFilterUser.id = ")
                  + id + QStringLiteral(" ") + QStringLiteral("left join tbVMModel Model on Main.vmModel_id = Model.id ")
                  + QStringLiteral("left join tbPoint P on Main.point_id = P.id ")
                  + QStringLiteral("left join tbSubdivision S on S.id = P.subdivision_id ")
                  + QStringLiteral("where Main.isDeleted = 0");
    // Both conditions must hold. A user with allFirms = 1 and allVms = 0 sees machines of every
    // firm, but only those listed for him in tbUserVm. Without allFirms a machine with no
    // subdivision drops out, because its null firm_id equals nothing.
    if (login.toLower() != QStringLiteral("admin")) {
        // The firms the user works for, and of those the machines he was
        // given: the monitor shows no others, so the search finds no others.
        sql += QStringLiteral(" And ") + QStringLiteral("(FirmFilterUser.allFirms = 1 or ")
               + QStringLiteral(" exists(select id from tbUserFirm where user_id = ") + id
               + QStringLiteral(" and firm_id = S.firm_id and hasAccess = 1))");
        sql += QStringLiteral(" And ") + QStringLiteral("(FirmFilterUser.allVms = 1 or ")
               + QStringLiteral(" exists(select id from tbUserVm where user_id = ") + id
               + QStringLiteral(" and vm_id = Main.id))");
    }
    return sql;
}

// The newest documents of one machine, seven at most. The braces hold the row limit in the wording
// of different databases: first, top or rownum. The rownum form needs the outer select because
// rownum is assigned before order by sorts; without it the seven rows would be arbitrary ones.
QString TfmVMSearch::servicesSql(int vmId)
{
    const QString count = QStringLiteral("7");
    // Audits come too often to be worth jumping to.
    const QString audit = QStringLiteral("1");
    return QStringLiteral("{O select * from (}select {F first ") + count + QStringLiteral("}{M top ") + count
           + QStringLiteral("} Main.id, Main.docNo, Main.docDt, SK.name as vmServiceKind ")
           + QStringLiteral("from tbDocVmService Main ")
           + QStringLiteral("inner join tbVmServiceKind SK on SK.id = Main.vmServiceKind_id and "
                            "Main.vmServiceKind_id <> ")
           + audit + QStringLiteral(" ") + QStringLiteral("where Main.vm_id = ") + QString::number(vmId)
           + QStringLiteral(" ") + QStringLiteral("order by Main.docDt desc ")
           + QStringLiteral("{O ) where rownum <= ") + count + QStringLiteral("}");
}

// A missing or null id field also gives 0, so callers have a single "nothing chosen" value to
// test.
int TfmVMSearch::chosenVmId() const
{
    if (!table.active() || table.isEmpty())
        return 0;
    const TField* id = table.findField(QStringLiteral("id"));
    return id && !id->isNull() ? id->asInteger() : 0;
}

void TfmVMSearch::showEvent(QShowEvent* event)
{
    QDialog::showEvent(event);
    // A dialog can be shown more than once; the flag keeps later shows from moving it back to the
    // centre and loading the list again.
    if (m_shown)
        return;
    m_shown = true;
    if (QScreen* s = screen() ? screen() : QGuiApplication::primaryScreen()) {
        // Works on the frame, title bar included, since move() places a window by its frame
        // corner. A 640 by 330 frame on a free area of 1920 by 1040 goes to (640, 355).
        QRect frame = frameGeometry();
        frame.moveCenter(s->availableGeometry().center());
        move(frame.topLeft());
    }
    // The dialog is painted before the list is asked for.
    Timer1->start();
}

// May be run again to reload: the table is closed first, and the grid is attached only the first
// time.
void TfmVMSearch::Timer1Timer()
{
    // When the handler is called directly, this cancels a pending timeout that would load the list
    // a second time.
    Timer1->stop();
    if (!m_connection)
        return;
    table.close();
    table.JClient = m_connection;
    table.SQL = {machinesSql(m_connection->getUserID(), m_connection->login())};
    // The filter is on from the start, so the list stays empty until something is typed, and text
    // typed before the load is taken into account.
    table.setFiltered(true);
    table.selectFromDB(30);
    // The headers show the fields' labels.
    for (int c = 0; c < m_layout->columnCount(); ++c)
        if (TField* f = table.findField(m_layout->column(c).fieldName))
            f->setDisplayLabel(m_layout->column(c).caption);
    // Attached after the first load, when the fields exist. Setting the model replaces the grid's
    // panes, so the key filter has to be installed on the new ones.
    if (grid->dataSet() != &table) {
        grid->setDataSet(&table);
        grid->setLayoutModel(m_layout.get());
        if (DataSetModel* model = grid->dataSetModel())
            model->setReadOnly(true);
        watchGridPanes();
    }
    // The statement has no order by, so the sort chosen in the grid is applied anew after each
    // load.
    grid->applySort();
}

// The early exit spares reading five fields per row when nothing is typed. A null or absent field
// becomes an empty string, which can never contain the typed text.
void TfmVMSearch::tableFilterRecord(TDataSet& dataSet, TDataSet::TFilterArgs& args)
{
    const QString typed = edSearch->text();
    if (typed.trimmed().isEmpty()) {
        args.accept = false;
        return;
    }
    QStringList values;
    values.reserve(int(std::size(vmSearchFields)));
    for (const char* name : vmSearchFields) {
        const TField* f = dataSet.findField(QLatin1String(name));
        values << (f && !f->isNull() ? f->asString() : QString());
    }
    args.accept = rowMatches(typed, values);
}

// Before the load there is nothing to refilter; the typed text is not lost, because the filter
// reads the edit itself.
void TfmVMSearch::edSearchDelayChange()
{
    if (!table.active())
        return;
    table.refilter();
    // Puts the current row on the first match, so that OK and the services menu act on a row the
    // user can see.
    table.first();
}

// Returns true when the key is used up and must not reach the edit.
bool TfmVMSearch::edSearchKeyDown(QKeyEvent* event)
{
    switch (event->key()) {
    case Qt::Key_Return:
    case Qt::Key_Enter:
        // What the pause would have done is done now.
        edSearch->delayTimer()->stop();
        edSearchDelayChange();
        // Enter closes the dialog only when the choice is unambiguous. With no row or several it
        // just applies the text, and the key is swallowed all the same.
        if (table.active() && table.recordCount() == 1)
            accept();
        return true;
    case Qt::Key_Up:
    case Qt::Key_Down:
        // The first arrow press only moves the focus into the grid; the current row changes from
        // the next press on.
        if (QAbstractItemView* pane = grid->pane(TGridPaneSide::Center))
            pane->setFocus();
        return true;
    default:
        return false;
    }
}

// On an empty list Enter is swallowed without calling btOkClick, which would raise an error.
bool TfmVMSearch::gridKeyDown(QKeyEvent* event)
{
    if (event->key() != Qt::Key_Return && event->key() != Qt::Key_Enter)
        return false;
    if (table.active() && !table.isEmpty())
        btOkClick();
    return true;
}

// The error is thrown before accept(), so the dialog stays open for another try.
void TfmVMSearch::btOkClick()
{
    if (!table.active() || table.isEmpty())
        throw Error(Translate(QStringLiteral("Торговый автомат не найден.")));
    accept();
}

void TfmVMSearch::btCancelClick()
{
    reject();
}

// Queries anew at each press, for the machine current at that moment. True means the menu was
// opened, even if it holds only the disabled "not found" line.
bool TfmVMSearch::btServicesDrop()
{
    pmServices->clear();
    const int vmId = chosenVmId();
    if (vmId == 0)
        return false;
    tbServices.close();
    tbServices.JClient = m_connection;
    tbServices.SQL = {servicesSql(vmId)};
    tbServices.selectFromDB(30);
    for (tbServices.first(); !tbServices.eof(); tbServices.next()) {
        const int id = tbServices.fieldByName(QStringLiteral("id"))->asInteger();
        const QString caption =
            TranslateFmt(QStringLiteral("№% от %"), {tbServices.fieldByName(QStringLiteral("docNo"))->asString(),
                                                       // to the second, as the grids show times
                                                       tbServices.fieldByName(QStringLiteral("docDt"))
                                                           ->asDateTime()
                                                           .toString(QStringLiteral("dd.MM.yyyy hh:mm:ss"))})
            + QStringLiteral(" - ") + tbServices.fieldByName(QStringLiteral("vmServiceKind"))->asString();
        QAction* item = pmServices->addAction(caption);
        item->setData(id);
        // The id is captured by value: by the time an item is clicked, tbServices has moved past
        // its row.
        connect(item, &QAction::triggered, this, [this, id] { serviceItemClick(id); });
    }
    if (pmServices->isEmpty()) {
        QAction* none = pmServices->addAction(Translate(QStringLiteral("Обслуживания не найдены")));
        none->setEnabled(false);
    }
    // popup() returns at once, unlike exec(); the choice arrives later through the item's
    // triggered signal.
    pmServices->popup(btServices->mapToGlobal(QPoint(0, btServices->height())));
    return true;
}

// The id is stored before accept(), since the caller reads it as soon as the dialog ends.
void TfmVMSearch::serviceItemClick(int documentId)
{
    serviceDocumentId = documentId;
    accept();
}

void TfmVMSearch::keyPressEvent(QKeyEvent* event)
{
    if (event->key() == Qt::Key_Escape) {
        btCancelClick();
        return;
    }
    // No button is the default: Enter presses the focused button only.
    if (event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter) {
        if (auto* button = qobject_cast<QPushButton*>(focusWidget()); button && button->isEnabled())
            button->click();
        event->accept();
        return;
    }
    QDialog::keyPressEvent(event);
}

// Sees keys before the watched widget does; returning true keeps them from it. Escape counts
// anywhere inside the grid, Enter only in one of its panes.
bool TfmVMSearch::eventFilter(QObject* watched, QEvent* event)
{
    if (event->type() == QEvent::KeyPress) {
        auto* key = static_cast<QKeyEvent*>(event);
        // The edit and the grid would keep Escape for themselves.
        if (key->key() == Qt::Key_Escape && (watched == edSearch || grid->isAncestorOf(qobject_cast<QWidget*>(watched)))) {
            btCancelClick();
            return true;
        }
        // Set from inside the guarded call; if the handler throws before returning, it stays
        // false.
        bool handled = false;
        if (watched == edSearch)
            Guarded([&] { handled = edSearchKeyDown(key); });
        else if (watched == grid->pane(TGridPaneSide::Center) || watched == grid->pane(TGridPaneSide::Left)
                 || watched == grid->pane(TGridPaneSide::Right))
            Guarded([&] { handled = gridKeyDown(key); });
        if (handled)
            return true;
    }
    return QDialog::eventFilter(watched, event);
}

// Must be called after anything that rebuilds the panes, or Enter in the grid stops choosing a
// machine. A side without a pane is skipped.
void TfmVMSearch::watchGridPanes()
{
    // The grid builds its panes anew when its model changes; installing twice
    // keeps one filter.
    for (TGridPaneSide side : {TGridPaneSide::Left, TGridPaneSide::Center, TGridPaneSide::Right})
        if (QAbstractItemView* pane = grid->pane(side))
            pane->installEventFilter(this);
}

} // namespace zx
