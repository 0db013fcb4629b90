/*
 * Loads the balance answers of one SIM card for a chosen period and shows them as a line with
 * markers, a table and three figures in the status bar. The constructor builds the widgets,
 * restores stored settings and starts a short single-shot timer whose tick runs loadBalance, as
 * does a later change of the period. loadBalance fills table, derives m_sums from its rows, and
 * feeds the series, the row marks, the axes and the labels from those two. simCardId has to be set
 * before the event loop runs, because the first query reads it. Closing saves the grid layout and
 * takes the window off the manager's list.
 */
#include "fleet/link/fmSimCardBalance.h"

#include "core/connection/JTransport.h"
#include "core/data/Field.h"
#include "core/gui/ErrorHandler.h"
#include "core/gui/FormTranslator.h"
#include "core/text/Translate.h"
#include "core/wire/JValue.h"
#include "framework/base/SettingsStore.h"
#include "framework/base/fmManager.h"
#include "framework/controls/DateInterval.h"
#include "framework/grid/DataSetModel.h"
#include "framework/grid/GridCommands.h"
#include "framework/grid/GridLayoutModel.h"
#include "framework/grid/GridView.h"

#include <QApplication>
#include <QChart>
#include <QChartView>
#include <QClipboard>
#include <QDateTimeAxis>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineSeries>
#include <QMenu>
#include <QScatterSeries>
#include <QSplitter>
#include <QStatusBar>
#include <QTimer>
#include <QValueAxis>
#include <QVBoxLayout>

namespace zx {

namespace {

// The first manager in the list keeps the window's position and settings. Null when there is none:
// the callers then skip restoring and saving.
TfmManager* simBalanceManager()
{
    return TfmManager::managers().empty() ? nullptr : TfmManager::managers().front();
}

// The same key names the window and its stored settings, so what unregister saves is found by the
// next constructor.
const QString& simBalanceClass()
{
    static const QString name = QStringLiteral("TfmSimCardBalance");
    return name;
}

} // namespace

// Returns a reference to a static, so an assigned clock holds for later windows too. It starts
// empty, and loadBalance then takes the system time.
std::function<QDateTime()>& TfmSimCardBalance::nowProvider()
{
    static std::function<QDateTime()> now;
    return now;
}

TfmSimCardBalance::TfmSimCardBalance(TJTransport* connection, QWidget* parent)
    : QDialog(parent), m_connection(connection)
{
    setObjectName(simBalanceClass());
    setWindowTitle(QStringLiteral("Баланс SIM-карты"));
    setWindowFlags(windowFlags() & ~Qt::WindowContextHelpButtonHint);
    resize(760, 560);

    auto* top = new QHBoxLayout;
    auto* dateLabel = new QLabel(QStringLiteral("Дата:"), this);
    dateLabel->setObjectName(QStringLiteral("lbDate"));
    dateInterval = new TDateInterval(this);
    dateInterval->setObjectName(QStringLiteral("dateInterval"));
    top->addWidget(dateLabel);
    top->addWidget(dateInterval);
    top->addStretch(1);

    Chart = new QChart;
    // Axis numbers in the interface language's form, as the grids write them.
    Chart->setLocalizeNumbers(true);
    Chart->legend()->hide();
    series = new QLineSeries(Chart);
    series->setName(QStringLiteral("Баланс"));
    series->setColor(QColor(255, 0, 0));
    points = new QScatterSeries(Chart);
    topUps = new QScatterSeries(Chart);
    // The two marker series differ in colour alone: red for plain answers, blue for those where
    // the balance rose.
    for (QScatterSeries* s : {points, topUps}) {
        s->setMarkerShape(QScatterSeries::MarkerShapeRotatedRectangle);
        s->setMarkerSize(7);
        s->setBorderColor(Qt::transparent);
    }
    points->setColor(QColor(255, 0, 0));
    topUps->setColor(QColor(0, 0, 255));
    Chart->addSeries(series);
    Chart->addSeries(points);
    Chart->addSeries(topUps);
    axisX = new QDateTimeAxis(Chart);
    axisX->setFormat(QStringLiteral("dd.MM.yyyy"));
    axisY = new QValueAxis(Chart);
    axisY->setRange(0, 1);
    Chart->addAxis(axisX, Qt::AlignBottom);
    Chart->addAxis(axisY, Qt::AlignLeft);
    // attachAxis needs both the series and the axis to belong to the chart already, so this loop
    // follows the addSeries and addAxis calls. The casts give the list a single element type.
    for (QXYSeries* s : {static_cast<QXYSeries*>(series), static_cast<QXYSeries*>(points),
                         static_cast<QXYSeries*>(topUps)}) {
        s->attachAxis(axisX);
        s->attachAxis(axisY);
    }
    chartView = new QChartView(Chart, this);
    chartView->setObjectName(QStringLiteral("Chart"));
    chartView->setRenderHint(QPainter::Antialiasing);
    chartView->setContextMenuPolicy(Qt::CustomContextMenu);
    pmChart = new QMenu(this);
    pmChart->setObjectName(QStringLiteral("pmChart"));
    pmChart->addAction(QStringLiteral("Копировать график"), this, [this] { Guarded([this] { copyChart(); }); })
        ->setObjectName(QStringLiteral("mnCopyChart"));
    connect(chartView, &QWidget::customContextMenuRequested, this,
            [this](const QPoint& pos) { pmChart->popup(chartView->mapToGlobal(pos)); });

    table.setTrackChanges(false);
    grid = new GridView(this);
    grid->setObjectName(QStringLiteral("grid"));
    m_layout = std::make_unique<GridLayoutModel>();
    const int band = m_layout->addBand(QString());
    // The column is named with the prefix "grid", so tm becomes gridtm, while fieldName keeps the
    // bare field name. The last column stays hidden: its field serves the drawing hook below.
    auto column = [&](const char* field, const char* caption, int width, bool visible) {
        const int c = m_layout->addColumn(QStringLiteral("grid") + QLatin1String(field), band, width);
        m_layout->column(c).fieldName = QLatin1String(field);
        m_layout->column(c).caption = Translate(QString::fromUtf8(caption));
        m_layout->column(c).visible = visible;
    };
    column("tm", "Дата", 130, true);
    column("balance", "Баланс", 80, true);
    column("balance_reply", "Ответ на запрос баланса", 400, true);
    column("balance_inc", "balance_inc", 40, false);
    // Paints a row light blue when its balance_inc is 1, the mark loadBalance sets on a top-up. A
    // focused cell keeps its own colours.
    grid->setCellDrawHook([this](const QModelIndex& index, TGridCellDrawArgs& a) {
        if (a.focused || !table.active())
            return;
        // The view's index is turned into a row of the table first, and a row outside 0 to
        // recordCount - 1 is left unpainted, so recordAt is not asked for a row that is not there.
        const int row = grid->dataSetRow(index);
        const TField* inc = table.findField(QStringLiteral("balance_inc"));
        if (row < 0 || row >= table.recordCount() || !inc)
            return;
        const int64_t rec = table.recordAt(row);
        if (!inc->isNullAt(rec) && inc->valueAt(rec).toString() == QLatin1String("1"))
            a.background = QColor(166, 202, 240);
    });
    grid->setContextMenuPolicy(Qt::CustomContextMenu);
    pmGrid = new QMenu(this);
    pmGrid->setObjectName(QStringLiteral("pmGrid"));
    pmGrid->addAction(QStringLiteral("Копировать таблицу"), this, [this] { Guarded([this] { copyTable(); }); })
        ->setObjectName(QStringLiteral("mnCopyTable"));
    connect(grid, &QWidget::customContextMenuRequested, this,
            [this](const QPoint& pos) { pmGrid->popup(grid->mapToGlobal(pos)); });

    auto* splitter = new QSplitter(Qt::Vertical, this);
    splitter->setObjectName(QStringLiteral("Splitter1"));
    splitter->addWidget(chartView);
    splitter->addWidget(grid);
    chartView->setMinimumHeight(160);
    splitter->setSizes({300, 200});

    auto* status = new QStatusBar(this);
    status->setObjectName(QStringLiteral("StatusBar"));
    status->setSizeGripEnabled(false);
    lbSpent = new QLabel(status);
    lbCredited = new QLabel(status);
    lbForecast = new QLabel(status);
    lbSpent->setObjectName(QStringLiteral("lbSpent"));
    lbCredited->setObjectName(QStringLiteral("lbCredited"));
    lbForecast->setObjectName(QStringLiteral("lbForecast"));
    const QFontMetrics fm(status->font());
    // The first two labels are as wide as a sample with 9999.99 plus 10 pixels, so their
    // neighbours do not shift when the amounts change. The forecast takes the rest of the bar.
    lbSpent->setFixedWidth(fm.horizontalAdvance(TranslateFmt(QStringLiteral("Израсходовано: %"), {9999.99})) + 10);
    lbCredited->setFixedWidth(fm.horizontalAdvance(TranslateFmt(QStringLiteral("Зачислено: %"), {9999.99})) + 10);
    status->addWidget(lbSpent);
    status->addWidget(lbCredited);
    status->addWidget(lbForecast, 1);

    auto* layout = new QVBoxLayout(this);
    layout->addLayout(top);
    layout->addWidget(splitter, 1);
    layout->addWidget(status);

    Timer1 = new QTimer(this);
    Timer1->setObjectName(QStringLiteral("Timer1"));
    Timer1->setSingleShot(true);
    Timer1->setInterval(10);
    connect(Timer1, &QTimer::timeout, this, [this] {
        Guarded([this] {
            loadBalance();
            // Marking the top-ups moves the table's current row, so the first load ends by going
            // back to the top.
            table.first();
        });
    });

    TfmManager* manager = simBalanceManager();
    if (manager) {
        manager->addForm(this);
        manager->loadPosition(QString(), this, true);
        m_registered = true;
    }
    // The stored period is read but never written back: every opening starts
    // a month back unless somebody put a period there on purpose.
    const QDate today = Today();
    QDate date1 = today.addMonths(-1);
    QDate date2 = today;
    if (manager) {
        QDateTime stored;
        const QVariant v1 = manager->getValue(QString(), simBalanceClass(), QStringLiteral("date1"));
        const QVariant v2 = manager->getValue(QString(), simBalanceClass(), QStringLiteral("date2"));
        // Each stored date replaces its default on its own, so one readable value is enough to be
        // used.
        if (v1.isValid() && TSettingsStore::parseStoredDateTime(v1.toString(), stored))
            date1 = stored.date();
        if (v2.isValid() && TSettingsStore::parseStoredDateTime(v2.toString(), stored))
            date2 = stored.date();
    }
    // A stored start ten days ahead of today, with no stored end, would leave the end before the
    // start. The end is then raised to the start, which gives a period of one day.
    if (date2 < date1)
        date2 = date1;
    // The dates are set before the callback is assigned, so restoring the period starts no query.
    dateInterval->SetDates(date1, date2);
    dateInterval->DateIntervalChanged = [this](TDateInterval*) { Guarded([this] { periodChanged(); }); };

    TranslateComponent(this);
    grid->setLayoutModel(m_layout.get());
    if (manager) {
        try {
            manager->settings().loadGridLayout(QString(), simBalanceClass(), QStringLiteral("grid"), m_layout.get());
        } catch (...) {
            // A damaged stored layout leaves the built one.
        }
        grid->applyLayout();
    }
    Timer1->start();
    m_ready = true;
}

// Members are destroyed before the QObject base deletes its children, so without the explicit
// delete the grid would outlive table and m_layout, to which it holds bare pointers.
TfmSimCardBalance::~TfmSimCardBalance()
{
    unregister();
    // The view goes before the layout and the rows it shows.
    delete grid;
    grid = nullptr;
}

// The form lives on the stack and exec blocks until it is closed. The card is assigned after the
// constructor, still in time because loading waits for the timer.
void TfmSimCardBalance::showFor(TJTransport* connection, int simCardId, const QString& phone, QWidget* parent)
{
    TfmSimCardBalance form(connection, parent);
    form.simCardId = simCardId;
    form.setWindowTitle(TranslateFmt(QStringLiteral("Баланс SIM-карты %"), {phone}));
    form.exec();
}

// QDialog's accept and reject both end here, so either way of closing saves the layout before the
// dialog finishes.
void TfmSimCardBalance::done(int result)
{
    unregister();
    QDialog::done(result);
}

// Both done and the destructor call this. The flag is cleared first, so the second call returns at
// once and the form is removed from the manager a single time. The manager is looked up again
// rather than remembered, and a missing one is skipped.
void TfmSimCardBalance::unregister()
{
    if (!m_registered)
        return;
    m_registered = false;
    if (TfmManager* m = simBalanceManager()) {
        m->settings().saveGridLayout(QString(), simBalanceClass(), QStringLiteral("grid"), m_layout.get());
        m->deleteForm(this);
    }
}

void TfmSimCardBalance::periodChanged()
{
    if (m_ready)
        loadBalance();
}

// The chart is emptied before the query, so a read that throws leaves no lines of the previous
// period behind.
void TfmSimCardBalance::loadBalance()
{
    series->clear();
    points->clear();
    topUps->clear();
    table.clearParams();
    table.close();
    table.JClient = m_connection;
    // The constant 0 gives each row a balance_inc field that can be set to 1 later. The order by
    // tm is what lets the first and last points of the line serve as the ends of the time axis.
    table.SQL = {QStringLiteral("select Main.*, 0 as balance_inc from tbSimCardBalance Main where tm between ? and "
                                "? and simCard_id = ")
                 + QString::number(simCardId) + QStringLiteral(" order by tm")};
    const QDate date1 = dateInterval->Date1();
    const QDate date2 = dateInterval->Date2();
    table.addParam(TJValue::fromDateTime(QDateTime(date1, QTime(0, 0))), TFieldType::DateTime);
    // The period ends at the last second of the second date: the midnight after it minus one
    // second is 23:59:59. Since between includes both ends, the following midnight stays out.
    table.addParam(TJValue::fromDateTime(QDateTime(date2.addDays(1), QTime(0, 0)).addSecs(-1)), TFieldType::DateTime);
    table.selectFromDB(30);

    TField* tm = table.fieldByName(QStringLiteral("tm"));
    TField* balance = table.fieldByName(QStringLiteral("balance"));
    TField* inc = table.fieldByName(QStringLiteral("balance_inc"));
    // One entry per table row, also for rows without a balance, so index i means the same row in
    // answers, in m_sums.topUp and, as i + 1, in the record numbers.
    std::vector<TSimBalancePoint> answers;
    answers.reserve(size_t(table.recordCount()));
    for (int row = 0; row < table.recordCount(); ++row) {
        const int64_t rec = table.recordAt(row);
        TSimBalancePoint p;
        p.tm = tm->valueAt(rec).toDateTime();
        if (!balance->isNullAt(rec))
            p.balance = balance->valueAt(rec).toDouble();
        answers.push_back(p);
    }
    m_sums = sumSimBalance(answers);

    // An answer without a balance is left out of the chart but stays in the table. The others go
    // to the line and to one of the two marker lists, chosen by their topUp flag.
    QList<QPointF> line, plain, risen;
    for (size_t i = 0; i < answers.size(); ++i) {
        if (!answers[i].balance)
            continue;
        const QPointF p(double(answers[i].tm.toMSecsSinceEpoch()), *answers[i].balance);
        line << p;
        (m_sums.topUp[i] ? risen : plain) << p;
    }
    // Whole lists at once: a point at a time repaints the chart each time.
    series->replace(line);
    points->replace(plain);
    topUps->replace(risen);
    // The marks belong to the window, never to the server: tracking is off.
    if (inc) {
        for (size_t i = 0; i < answers.size(); ++i) {
            if (!m_sums.topUp[i])
                continue;
            // Record numbers start at 1, so answer 0 is record 1. edit and post work on the
            // current record, which is why the table is moved first.
            table.setRecNo(int(i) + 1);
            table.edit();
            inc->setAsInteger(1);
            table.post();
        }
    }
    // The axis spans the drawn points but at least 60000 ms: a single answer gets a minute to its
    // right instead of a range without length. With no points it shows the chosen period.
    if (!line.isEmpty())
        axisX->setRange(QDateTime::fromMSecsSinceEpoch(qint64(line.first().x())),
                        QDateTime::fromMSecsSinceEpoch(qint64(std::max(line.last().x(), line.first().x() + 60000.0))));
    else
        axisX->setRange(QDateTime(date1, QTime(0, 0)), QDateTime(date2.addDays(1), QTime(0, 0)));
    // With a minimum of 0 and a maximum of 200 the axis runs from 0 to 221. The added 1 keeps some
    // height when both are 0.
    axisY->setRange(m_sums.min * 1.1, m_sums.max * 1.1 + 1);

    lbSpent->setText(TranslateFmt(QStringLiteral("Израсходовано: %"), {m_sums.spent}));
    lbCredited->setText(TranslateFmt(QStringLiteral("Зачислено: %"), {m_sums.credited}));
    const QDateTime now = nowProvider() ? nowProvider()() : QDateTime::currentDateTime();
    lbForecast->setText(predictZeroDate(m_sums.first, m_sums.last, m_sums.spent, m_sums.cur, now));

    // Binding waits for the first load because the labels are set on fields, which exist once the
    // table is open. Later loads find the grid bound to the table and skip this, so column widths
    // changed by hand are not fitted again.
    if (grid->dataSet() != &table) {
        for (int c = 0; c < m_layout->columnCount(); ++c)
            if (TField* f = table.findField(m_layout->column(c).fieldName))
                f->setDisplayLabel(m_layout->column(c).caption);
        grid->setDataSet(&table);
        grid->setLayoutModel(m_layout.get());
        // This stops typing in the grid. The top-up marks are written to the table directly and do
        // not pass through the model.
        if (DataSetModel* model = grid->dataSetModel())
            model->setReadOnly(true);
        // Columns whose width a stored layout gave keep it.
        FitColumnsToSample(*grid);
    }
}

void TfmSimCardBalance::copyTable()
{
    CopyGridView(*grid);
}

void TfmSimCardBalance::copyChart()
{
    // There is no metafile here: a picture of the chart as drawn.
    QApplication::clipboard()->setPixmap(chartView->grab());
}

} // namespace zx
