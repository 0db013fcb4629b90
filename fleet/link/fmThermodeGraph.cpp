/*
 * Reads a period of one terminal's temperature log, splits it into a line per sensor with optional
 * limit lines, and draws the lines reduced to the plot's pixel columns. buildChart runs the
 * queries and gathers sensors and readings, buildThermodeChart turns them into lines, and draw
 * keeps these in m_data and sets up series and axes. From there showColumns and applyLineStyle
 * hand the reduced runs to the object that paints them; a zoom, a resize or a toggled button
 * enters at this stage and needs no new query. m_drawing holds that stage back while draw changes
 * the chart. Closing stores the period and takes the window off the manager's list.
 */
#include "fleet/link/fmThermodeGraph.h"

#include "core/connection/JTransport.h"
#include "core/connection/SystemRequests.h"
#include "core/data/Field.h"
#include "core/gui/ErrorHandler.h"
#include "core/gui/FormTranslator.h"
#include "core/text/Error.h"
#include "core/text/Translate.h"
#include "core/wire/JValue.h"
#include "fleet/link/ChartTime.h"
#include "fleet/link/fmGSMSignal.h"
#include "framework/base/SettingsStore.h"
#include "framework/base/fmManager.h"
#include "framework/controls/DateInterval.h"

#include <QAction>
#include <QApplication>
#include <QChart>
#include <QChartView>
#include <QClipboard>
#include <QDateTimeAxis>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLegend>
#include <QLegendMarker>
#include <QLineSeries>
#include <QPen>
#include <QTimer>
#include <QToolBar>
#include <QValueAxis>
#include <QVBoxLayout>

#include <algorithm>
#include <cmath>

namespace zx {

namespace {

const char* const kThermodeGraphClass = "TfmThermodeGraph";
constexpr qreal kThermodeMarkerSize = 5;

// Null when no manager is registered: the window then starts from its default period and stores
// nothing at the end.
TfmManager* thermodeGraphManager()
{
    return TfmManager::managers().empty() ? nullptr : TfmManager::managers().front();
}

QString thermodeGraphClass()
{
    return QLatin1String(kThermodeGraphClass);
}

// Keeps a missing limit apart from a limit of 0. A null value, or no field at all, gives an empty
// optional, and later no limit line.
std::optional<double> thermodeOptional(const TField* f, int64_t rec)
{
    if (!f || f->isNullAt(rec))
        return std::nullopt;
    return f->valueAt(rec).toDouble();
}

// The greatest time of a line, where its limits end.
double thermodeLastX(const TThermodeLine& line)
{
    // The flag tells the first point from the initial 0, so times before the epoch, which are
    // negative, are compared correctly too. A line without points gives 0.
    double x = 0;
    bool any = false;
    for (const QList<QPointF>& run : line.runs)
        for (const QPointF& p : run) {
            x = any ? std::max(x, p.x()) : p.x();
            any = true;
        }
    return x;
}

// A limit begins as one point at the line's first reading. This adds a second at the same height
// and the line's last time: a limit of 8 begun at x = 1000 on a line ending at 5000 becomes (1000,
// 8), (5000, 8). It must run once per line, as another call would add a third point. Null is
// accepted because there is no line yet before the first reading.
void thermodeCloseLimits(TThermodeLine* line)
{
    if (!line)
        return;
    const double last = thermodeLastX(*line);
    for (QList<QPointF>* limit : {&line->minLine, &line->maxLine})
        if (!limit->isEmpty())
            limit->append(QPointF(last, limit->first().y()));
}

} // namespace

// Sensors already in the list win, and the terminal's own fill in the numbers that are missing.
// With 1 and 4 listed, own sensors 1, 2 and 3 add just 2 and 3.
void addTerminalThermodeSensors(std::vector<TThermodeSensor>& sensors, const std::array<TThermodeSensor, 3>& own)
{
    for (const TThermodeSensor& s : own) {
        const bool taken = std::any_of(sensors.begin(), sensors.end(),
                                       [&](const TThermodeSensor& o) { return o.thermodeNo == s.thermodeNo; });
        if (!taken)
            sensors.push_back(s);
    }
}

// Goes through the rows once and begins a line whenever the sensor number changes. The rows must
// therefore come grouped by sensor and in time order within it, as buildChart's query sorts them;
// a number that came back later would get a second line, title and colour.
TThermodeChartData buildThermodeChart(const std::vector<TThermodeLogRow>& rows,
                                      const std::vector<TThermodeSensor>& sensors)
{
    TThermodeChartData d;
    // The scale starts as 0 to 5 and can only widen. Readings between 2 and 4 thus give an axis
    // from -3 to 8 once the margins are added.
    double m = 0;
    double M = 5;
    int i = 0;
    TThermodeLine* current = nullptr;
    for (const TThermodeLogRow& r : rows) {
        m = std::min(m, r.temperature);
        M = std::max(M, r.temperature);
        // Sensor numbers 0 to 9 get a line. The reading has already been counted in the scale at
        // this point.
        if (r.thermodeNo < 0 || r.thermodeNo > 9)
            continue;
        const double x = r.x;
        if (!current || current->thermodeNo != r.thermodeNo) {
            // current points into d.lines, and push_back may move the elements. The finished line
            // is closed before the push, and the pointer is taken anew after it.
            thermodeCloseLimits(current);
            TThermodeLine line;
            line.thermodeNo = r.thermodeNo;
            // The colour follows the order of the lines and not the sensor number: if sensors 3
            // and 7 are the ones with readings, they take colours 0 and 1.
            line.color = TfmThermodeGraph::shadeColor(i);
            const auto s = std::find_if(sensors.begin(), sensors.end(),
                                        [&](const TThermodeSensor& o) { return o.thermodeNo == r.thermodeNo; });
            // A location of blanks counts as none, and the title then falls back to the sensor's
            // number.
            const QString location = s != sensors.end() ? s->location.trimmed() : QString();
            line.title = !location.isEmpty() ? location : TranslateFmt(QStringLiteral("Датчик %"), {r.thermodeNo});
            // A lower limit beneath the readings pulls the bottom of the scale down and an upper
            // one above them pushes the top up, so such limits stay in view. A sensor that is not
            // in the list is drawn without limits.
            if (s != sensors.end()) {
                if (s->minTemperature) {
                    line.minLine.append(QPointF(x, *s->minTemperature));
                    m = std::min(m, *s->minTemperature);
                }
                if (s->maxTemperature) {
                    line.maxLine.append(QPointF(x, *s->maxTemperature));
                    M = std::max(M, *s->maxTemperature);
                }
            }
            d.lines.push_back(std::move(line));
            current = &d.lines.back();
            ++i;
        }
        appendChartRunPoint(current->runs, x, r.temperature);
    }
    // The loop closes a line when the next one begins, so the last line is closed here.
    thermodeCloseLimits(current);
    // The legend appears from two lines on. The margin of 3 keeps the curves off the frame.
    d.legendVisible = i > 1;
    d.axisMin = m - 3;
    d.axisMax = M + 3;
    return d;
}

// Holds the old value up to the time of the new one and then jumps: (0, 5), (10, 7) becomes (0,
// 5), (10, 5), (10, 7). A run of n points gives 2n - 1, an empty run gives an empty one, and times
// still do not decrease.
QList<QPointF> thermodeStairs(const QList<QPointF>& run)
{
    QList<QPointF> out;
    out.reserve(run.size() * 2);
    for (qsizetype n = 0; n < run.size(); ++n) {
        if (n > 0)
            out.append(QPointF(run[n].x(), run[n - 1].y()));
        out.append(run[n]);
    }
    return out;
}

// Takes five base colours in turn and darkens them by a quarter with each full round, rounding
// every time. Index 0 is blue at 255; index 5 is blue at 191, from 191.25; index 10 is blue at
// 143, from 143.25.
QColor TfmThermodeGraph::shadeColor(int i)
{
    static const int base[5][3] = {{0, 0, 255}, {255, 0, 0}, {0, 255, 0}, {255, 0, 255}, {0, 255, 255}};
    // The remainder keeps the sign of i in C++, so 5 is added and the remainder taken again: -1
    // gives 4, and the index stays within 0 to 4.
    const int* b = base[((i % 5) + 5) % 5];
    double c[3] = {double(b[0]), double(b[1]), double(b[2])};
    for (int round = 0; round < i / 5; ++round)
        for (double& v : c)
            v = std::nearbyint(v * 0.75); // halves go to the even neighbour
    return QColor(int(c[0]), int(c[1]), int(c[2]));
}

TfmThermodeGraph::TfmThermodeGraph(TJTransport* connection, QWidget* parent)
    : QDialog(parent), m_connection(connection)
{
    // The period control's callback checks this flag, so it starts no query while the constructor
    // is still setting up the controls.
    m_loading = true;
    setObjectName(thermodeGraphClass());
    setWindowTitle(QStringLiteral("График изменения температуры"));
    setWindowFlags(windowFlags() & ~Qt::WindowContextHelpButtonHint);
    resize(900, 560);

    auto* top = new QWidget(this);
    top->setObjectName(QStringLiteral("pnTop"));
    top->setAutoFillBackground(true);
    top->setBackgroundRole(QPalette::Window);
    auto* topLayout = new QHBoxLayout(top);
    topLayout->setContentsMargins(6, 4, 6, 4);
    auto* label = new QLabel(QStringLiteral("Дата:"), top);
    label->setObjectName(QStringLiteral("lbDate"));
    edDate = new TDateInterval(top);
    edDate->setObjectName(QStringLiteral("edDate"));
    topLayout->addWidget(label);
    topLayout->addWidget(edDate);
    topLayout->addStretch(1);

    toolBar = new QToolBar(this);
    toolBar->setObjectName(QStringLiteral("ToolBar"));
    btRefresh = toolBar->addAction(QIcon::fromTheme(QStringLiteral("view-refresh")), QString());
    btRefresh->setObjectName(QStringLiteral("btRefresh"));
    btRefresh->setToolTip(QStringLiteral("Обновить"));
    btDot = toolBar->addAction(QIcon::fromTheme(QStringLiteral("format-justify-fill")), QString());
    btDot->setObjectName(QStringLiteral("btDot"));
    btDot->setCheckable(true);
    btDot->setToolTip(QStringLiteral("Отображать точки"));
    btStair = toolBar->addAction(QIcon::fromTheme(QStringLiteral("go-up")), QString());
    btStair->setObjectName(QStringLiteral("btStair"));
    btStair->setCheckable(true);
    btStair->setToolTip(QStringLiteral("\"Лестница\""));
    btCopy = toolBar->addAction(QIcon::fromTheme(QStringLiteral("edit-copy")), QString());
    btCopy->setObjectName(QStringLiteral("btCopy"));
    btCopy->setToolTip(QStringLiteral("Копировать"));
    // The buttons have no words of their own: the tips are what they say.
    for (QAction* a : {btRefresh, btDot, btStair, btCopy})
        a->setText(a->toolTip());
    toolBar->setToolButtonStyle(Qt::ToolButtonIconOnly);

    Chart = new QChart;
    // Axis numbers in the interface language's form, as the grids write them.
    Chart->setLocalizeNumbers(true);
    Chart->legend()->setAlignment(Qt::AlignBottom);
    axisX = new QDateTimeAxis(Chart);
    // Axis labels are drawn as rich text, so the break puts the time under the date.
    axisX->setFormat(QStringLiteral("dd.MM<br>hh:mm"));
    axisY = new QValueAxis(Chart);
    axisY->setMinorTickCount(0);
    Chart->addAxis(axisX, Qt::AlignBottom);
    Chart->addAxis(axisY, Qt::AlignLeft);
    // Before the buttons' stored states, which restyle the runs.
    runs = new TChartRuns(Chart, axisX, axisY);
    chartView = new QChartView(Chart, this);
    chartView->setObjectName(QStringLiteral("Chart"));
    chartView->setRenderHint(QPainter::Antialiasing);

    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    layout->addWidget(top);
    layout->addWidget(toolBar);
    layout->addWidget(chartView, 1);

    // The first load waits for the event loop, by which time execute has set terminalId.
    Timer1 = new QTimer(this);
    Timer1->setObjectName(QStringLiteral("Timer1"));
    Timer1->setSingleShot(true);
    Timer1->setInterval(10);
    connect(Timer1, &QTimer::timeout, this, [this] { Guarded([this] { buildChart(); }); });
    connect(btRefresh, &QAction::triggered, this, [this] { Guarded([this] { buildChart(); }); });
    // These two restyle the points kept in m_data and do not ask the server again.
    connect(btDot, &QAction::toggled, this, [this] { applyLineStyle(); });
    connect(btStair, &QAction::toggled, this, [this] { applyLineStyle(); });
    connect(btCopy, &QAction::triggered, this, [this] { copyChart(); });

    const QDate today = Today();
    QDate date1 = today.addDays(-30);
    QDate date2 = today;
    int autoSetting = int(TDateAutoSetting::dasMonth);
    if (TfmManager* m = thermodeGraphManager()) {
        m->addForm(this);
        m->loadPosition(QString(), this, true);
        m_registered = true;
        QDateTime stored;
        const QVariant v1 = m->getValue(QString(), thermodeGraphClass(), QStringLiteral("date1"));
        const QVariant v2 = m->getValue(QString(), thermodeGraphClass(), QStringLiteral("date2"));
        if (v1.isValid() && TSettingsStore::parseStoredDateTime(v1.toString(), stored))
            date1 = stored.date();
        if (v2.isValid() && TSettingsStore::parseStoredDateTime(v2.toString(), stored))
            date2 = stored.date();
        bool ok = false;
        const int a =
            m->getValue(QString(), thermodeGraphClass(), QStringLiteral("date_autoSetting"), autoSetting).toInt(&ok);
        // The number is checked before it is cast to the enumeration. Text that is not a number,
        // or a value outside dasNone to dasMonth, leaves the month setting.
        if (ok && a >= int(TDateAutoSetting::dasNone) && a <= int(TDateAutoSetting::dasMonth))
            autoSetting = a;
        m->loadProperty(QString(), btDot, QStringLiteral("Down"), false);
        m->loadProperty(QString(), btStair, QStringLiteral("Down"), false);
    }
    // Either date may come from the store while the other is a default, so they can be out of
    // order. The end is then moved to the start, for a period of one day.
    if (date2 < date1)
        date2 = date1;
    edDate->SetDates(date1, date2);
    edDate->SetAutoSetting(TDateAutoSetting(autoSetting));
    edDate->DateIntervalChanged = [this](TDateInterval*) {
        if (!m_loading)
            Guarded([this] { buildChart(); });
    };
    TranslateComponent(this);
    m_loading = false;
    // A zoom or a resize changes what a pixel column holds.
    connect(Chart, &QChart::plotAreaChanged, this, [this] { showColumns(); });
    connect(axisX, &QDateTimeAxis::rangeChanged, this, [this] { showColumns(); });
    connect(axisY, &QValueAxis::rangeChanged, this, [this] { showColumns(); });
    // Empty data gives the time axis the chosen period until the first load arrives.
    draw(TThermodeChartData());
    Timer1->start();
}

// Covers a window destroyed without being closed; after done this call does nothing.
TfmThermodeGraph::~TfmThermodeGraph()
{
    unregister();
}

void TfmThermodeGraph::execute(TJTransport* connection, int terminalId, QWidget* parent)
{
    TfmThermodeGraph form(connection, parent);
    form.terminalId = terminalId;
    form.exec();
}

// Runs before the base class ends the dialog, while edDate still holds the period to be stored.
void TfmThermodeGraph::done(int result)
{
    unregister();
    QDialog::done(result);
}

// Writes the three keys the constructor reads back. It needs edDate alive, which holds in the
// destructor's body too, because child widgets are deleted after it.
void TfmThermodeGraph::storeSettings()
{
    TfmManager* m = thermodeGraphManager();
    if (!m)
        return;
    m->putValue(QString(), thermodeGraphClass(), QStringLiteral("date1"), edDate->Date1());
    m->putValue(QString(), thermodeGraphClass(), QStringLiteral("date2"), edDate->Date2());
    m->putValue(QString(), thermodeGraphClass(), QStringLiteral("date_autoSetting"), int(edDate->AutoSetting()));
}

// Called by done and again by the destructor. The flag is cleared first, so the settings are
// stored and the form removed once.
void TfmThermodeGraph::unregister()
{
    if (!m_registered)
        return;
    m_registered = false;
    storeSettings();
    if (TfmManager* m = thermodeGraphManager())
        m->deleteForm(this);
}

// Escape and F5 are used up here. reject leads to done, so leaving by Escape stores the period as
// well.
void TfmThermodeGraph::keyPressEvent(QKeyEvent* event)
{
    if (event->key() == Qt::Key_Escape) {
        reject();
        return;
    }
    if (event->key() == Qt::Key_F5) {
        Guarded([this] { buildChart(); });
        return;
    }
    QDialog::keyPressEvent(event);
}

// The log, the listed sensors and the terminal's own sensors are read together, then merged and
// drawn. Drawing comes last, so an error on the way leaves the former chart on the screen.
void TfmThermodeGraph::buildChart()
{
    const QString id = QString::number(terminalId);
    tbLog.close();
    tbLog.clearParams();
    tbLog.JClient = m_connection;
    tbLog.SQL = {QStringLiteral("select event_dt, thermode_no, temperature from tbThermodeLog where event_dt "
                                "between ? and ? and terminal_id = ")
                 + id + QStringLiteral(" order by thermode_no, event_dt")};
    tbLog.addParam(TJValue::fromDateTime(QDateTime(edDate->Date1(), QTime(0, 0))), TFieldType::DateTime);
    // One second before the midnight after the second date, so that the last day is covered up to
    // 23:59:59.
    tbLog.addParam(TJValue::fromDateTime(QDateTime(edDate->Date2().addDays(1), QTime(0, 0)).addSecs(-1)),
                   TFieldType::DateTime);
    tbSensors.close();
    tbSensors.JClient = m_connection;
    // The terminal's own sensors join this list below and must never be saved.
    tbSensors.setTrackChanges(false);
    tbSensors.SQL = {QStringLiteral("select thermode_no, thermode_location, min_temperature, max_temperature from "
                                    "tbThermode where terminal_id = ")
                     + id};
    tbLimits.close();
    tbLimits.JClient = m_connection;
    // Gives one row with the terminal's own three sensors. The left joins keep that row when a
    // sensor has no settings assigned; its limits are then null.
    tbLimits.SQL = {QStringLiteral(
                        "select  at1_location, TS1.temp_max as at1_max_temperature, TS1.temp_min as "
                        "at1_min_temperature,  at2_location, TS2.temp_max as at2_max_temperature, TS2.temp_min as "
                        "at2_min_temperature,  at3_location, TS3.temp_max as at3_max_temperature, TS3.temp_min as "
                        "at3_min_temperature from tbTerminal Main left join tbThermodeSettings TS1 on TS1.id = "
                        "Main.at1_thermodeSettings_id left join tbThermodeSettings TS2 on TS2.id = "
                        "Main.at2_thermodeSettings_id left join tbThermodeSettings TS3 on TS3.id = "
                        "Main.at3_thermodeSettings_id where Main.id = ")
                    + id};
    // The next statement dereferences the connection, so a missing one is reported as an error
    // first.
    if (!m_connection)
        throw Error(QStringLiteral("Property JClient is not defined (TfmThermodeGraph.buildChart)."));
    TSystemRequests(*m_connection).selectTables({&tbLog, &tbSensors, &tbLimits}, 30);

    std::vector<TThermodeSensor> sensors;
    sensors.reserve(size_t(tbSensors.recordCount()) + 3);
    {
        const TField* no = tbSensors.fieldByName(QStringLiteral("thermode_no"));
        const TField* location = tbSensors.fieldByName(QStringLiteral("thermode_location"));
        const TField* lo = tbSensors.fieldByName(QStringLiteral("min_temperature"));
        const TField* hi = tbSensors.fieldByName(QStringLiteral("max_temperature"));
        for (int row = 0; row < tbSensors.recordCount(); ++row) {
            const int64_t rec = tbSensors.recordAt(row);
            // Without a number a sensor cannot be matched to readings.
            if (no->isNullAt(rec))
                continue;
            sensors.push_back({int(no->valueAt(rec).toInt()),
                               location->isNullAt(rec) ? QString() : location->valueAt(rec).toString(),
                               thermodeOptional(lo, rec), thermodeOptional(hi, rec)});
        }
    }
    // If the terminal has no row here, the listed sensors are used alone.
    if (tbLimits.recordCount() > 0) {
        const int64_t rec = tbLimits.recordAt(0);
        std::array<TThermodeSensor, 3> own;
        // n makes the field prefix, at1_ to at3_, and is also the sensor number that readings are
        // matched by. The array slot is n - 1.
        for (int n = 1; n <= 3; ++n) {
            const QString at = QStringLiteral("at%1_").arg(n);
            const TField* location = tbLimits.fieldByName(at + QStringLiteral("location"));
            own[size_t(n - 1)] = {n, location->isNullAt(rec) ? QString() : location->valueAt(rec).toString(),
                                  thermodeOptional(tbLimits.fieldByName(at + QStringLiteral("min_temperature")), rec),
                                  thermodeOptional(tbLimits.fieldByName(at + QStringLiteral("max_temperature")), rec)};
        }
        addTerminalThermodeSensors(sensors, own);
    }

    std::vector<TThermodeLogRow> rows;
    rows.reserve(size_t(tbLog.recordCount()));
    const TField* dt = tbLog.fieldByName(QStringLiteral("event_dt"));
    const TField* no = tbLog.fieldByName(QStringLiteral("thermode_no"));
    const TField* temperature = tbLog.fieldByName(QStringLiteral("temperature"));
    TChartTime time;
    for (int row = 0; row < tbLog.recordCount(); ++row) {
        const int64_t rec = tbLog.recordAt(row);
        // A row without a temperature has nothing to plot, and one without a sensor number has no
        // line to go to.
        if (temperature->isNullAt(rec) || no->isNullAt(rec))
            continue;
        rows.push_back({time.msecs(dt->floatAt(rec)), int(no->intAt(rec)), temperature->floatAt(rec)});
    }
    draw(buildThermodeChart(rows, sensors));
}

// Replaces the chart's content. A sensor's series is left without points: it gives the legend its
// entry and applyLineStyle its pen. Limit series do hold their points and are drawn by the chart
// itself.
void TfmThermodeGraph::draw(const TThermodeChartData& data)
{
    // The series and the axes change one by one: the columns are shown once,
    // when all of them are there.
    m_drawing = true;
    m_data = data;
    // Forgetting the old columns lets showColumns see a difference, so new data is drawn even when
    // the plot area and the time range are the same as before.
    m_columns = TChartColumns();
    // The chart deletes the series it removes, so the pointers kept in the two lists are dropped
    // along with them.
    Chart->removeAllSeries();
    lineSeries.clear();
    limitSeries.clear();
    double first = 0, last = 0;
    bool any = false;
    for (const TThermodeLine& line : data.lines) {
        // A line broken by silences is one sensor: one legend entry.
        auto* s = new QLineSeries(Chart);
        s->setName(line.title);
        QPen pen(line.color);
        pen.setWidth(2);
        s->setPen(pen);
        Chart->addSeries(s);
        s->attachAxis(axisX);
        s->attachAxis(axisY);
        lineSeries.push_back(s);
        for (const QList<QPointF>& run : line.runs) {
            // A run's points come in time order.
            if (run.isEmpty())
                continue;
            // The first run sets both ends. Compared with the initial 0 instead, the start would
            // stay at the epoch and squeeze the readings against the right edge.
            first = any ? std::min(first, run.constFirst().x()) : run.constFirst().x();
            last = any ? std::max(last, run.constLast().x()) : run.constLast().x();
            any = true;
        }
        for (const QList<QPointF>* limit : {&line.minLine, &line.maxLine}) {
            if (limit->isEmpty())
                continue;
            auto* s = new QLineSeries(Chart);
            QPen pen(line.color);
            pen.setStyle(Qt::DashDotLine);
            s->setPen(pen);
            Chart->addSeries(s);
            s->attachAxis(axisX);
            s->attachAxis(axisY);
            // A series has its legend marker once it is in the chart, so hiding comes after
            // addSeries. Limits share their sensor's colour and get no entry of their own.
            for (QLegendMarker* marker : Chart->legend()->markers(s))
                marker->setVisible(false);
            s->replace(*limit);
            limitSeries.push_back(s);
        }
    }
    Chart->legend()->setVisible(data.legendVisible);
    axisY->setRange(data.axisMin, data.axisMax);
    // With no readings, or readings at a single instant, the range would have no length, so the
    // axis shows the chosen period.
    if (any && first < last)
        axisX->setRange(QDateTime::fromMSecsSinceEpoch(qint64(first)), QDateTime::fromMSecsSinceEpoch(qint64(last)));
    else
        axisX->setRange(QDateTime(edDate->Date1(), QTime(0, 0)), QDateTime(edDate->Date2().addDays(1), QTime(0, 0)));
    // Lowered before the call, because showColumns returns at once while it is set.
    m_drawing = false;
    showColumns();
}

// Reduces the runs again when the pixel columns differ from those last used. relayout comes before
// the comparison, so it also takes place when the columns are equal, as they can be after a change
// of the vertical range.
void TfmThermodeGraph::showColumns()
{
    if (m_drawing)
        return;
    runs->relayout();
    const TChartColumns columns = chartColumnsOf(*Chart, *axisX, chartView->width());
    if (columns == m_columns)
        return;
    m_columns = columns;
    applyLineStyle();
}

// Starts from the full points in m_data each time and not from what was drawn before, so switching
// the stairs off or zooming in brings back the detail.
void TfmThermodeGraph::applyLineStyle()
{
    if (m_drawing)
        return;
    std::vector<TChartRuns::TLine> lines;
    lines.reserve(m_data.lines.size());
    // Line i of the data belongs to series i, as draw adds them in the same order. The second
    // bound stops the loop if there are fewer series than lines.
    for (size_t i = 0; i < m_data.lines.size() && i < lineSeries.size(); ++i) {
        QLineSeries* s = lineSeries[i];
        s->setPointsVisible(btDot->isChecked());
        s->setMarkerSize(kThermodeMarkerSize);
        TChartRuns::TLine line;
        line.pen = s->pen();
        line.markerSize = btDot->isChecked() ? kThermodeMarkerSize : 0;
        line.runs.reserve(m_data.lines[i].runs.size());
        // The stairs are the line that is drawn, so they are what the
        // columns reduce.
        for (const QList<QPointF>& run : m_data.lines[i].runs)
            line.runs.push_back(m_columns.reduce(btStair->isChecked() ? thermodeStairs(run) : run));
        lines.push_back(std::move(line));
    }
    runs->setLines(std::move(lines));
}

// The view is captured as it stands, with the current zoom and line style.
void TfmThermodeGraph::copyChart()
{
    QApplication::clipboard()->setPixmap(chartView->grab());
}

} // namespace zx
