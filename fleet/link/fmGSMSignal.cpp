#include "fleet/link/fmGSMSignal.h"

#include "core/connection/JTransport.h"
#include "core/data/Field.h"
#include "core/gui/ErrorHandler.h"
#include "core/gui/FormTranslator.h"
#include "core/text/Translate.h"
#include "core/wire/JValue.h"
#include "fleet/link/ChartTime.h"
#include "framework/base/fmManager.h"

#include <QChart>
#include <QChartView>
#include <QDateTimeAxis>
#include <QKeyEvent>
#include <QLegend>
#include <QLegendMarker>
#include <QLineSeries>
#include <QPen>
#include <QTimer>
#include <QValueAxis>
#include <QVBoxLayout>

namespace zx {

namespace {

constexpr double kGsmHourMs = 3600000.0;
constexpr qreal kGsmMarkerSize = 4;

TfmManager* gsmSignalManager()
{
    return TfmManager::managers().empty() ? nullptr : TfmManager::managers().front();
}

} // namespace

void appendChartRunPoint(std::vector<QList<QPointF>>& runs, double x, double y)
{
    if (runs.empty() || x - runs.back().last().x() > kGsmHourMs)
        runs.emplace_back();
    runs.back().append(QPointF(x, y));
}

TGSMChartData buildGSMChart(const std::vector<TGSMLogRow>& rows)
{
    TGSMChartData d;
    if (rows.empty())
        return d;
    d.first = rows.front().x;
    for (const TGSMLogRow& r : rows) {
        const double x = r.x;
        d.last = x;
        if (r.signal)
            appendChartRunPoint(d.signal, x, *r.signal);
        if (r.echo)
            appendChartRunPoint(d.echo, x, *r.echo);
    }
    d.referenceLines = d.first < d.last;
    return d;
}

std::function<QDateTime()>& TfmGSMSignal::nowProvider()
{
    static std::function<QDateTime()> now;
    return now;
}

TfmGSMSignal::TfmGSMSignal(TJTransport* connection, QWidget* parent) : QDialog(parent), m_connection(connection)
{
    setObjectName(QStringLiteral("TfmGSMSignal"));
    setWindowTitle(QStringLiteral("Характеристики GSM-сигнала"));
    setWindowFlags(windowFlags() & ~Qt::WindowContextHelpButtonHint);
    resize(820, 480);
    Chart = new QChart;
    // Axis numbers in the interface language's form, as the grids write them.
    Chart->setLocalizeNumbers(true);
    Chart->legend()->setAlignment(Qt::AlignBottom);
    axisX = new QDateTimeAxis(Chart);
    axisX->setFormat(QStringLiteral("dd.MM hh:mm"));
    axisY = new QValueAxis(Chart);
    axisY->setRange(-120, 125);
    Chart->addAxis(axisX, Qt::AlignBottom);
    Chart->addAxis(axisY, Qt::AlignLeft);
    runs = new TChartRuns(Chart, axisX, axisY);
    chartView = new QChartView(Chart, this);
    chartView->setObjectName(QStringLiteral("Chart"));
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(chartView);

    Timer1 = new QTimer(this);
    Timer1->setObjectName(QStringLiteral("Timer1"));
    Timer1->setSingleShot(true);
    Timer1->setInterval(10);
    connect(Timer1, &QTimer::timeout, this, [this] { Timer1Timer(); });
    if (TfmManager* m = gsmSignalManager()) {
        m->addForm(this);
        m->loadPosition(QString(), this, true);
        m_registered = true;
    }
    TranslateComponent(this);
    // A zoom or a resize changes what a pixel column holds.
    connect(Chart, &QChart::plotAreaChanged, this, [this] { showColumns(); });
    connect(axisX, &QDateTimeAxis::rangeChanged, this, [this] { showColumns(); });
    connect(axisY, &QValueAxis::rangeChanged, this, [this] { showColumns(); });
    // An empty chart until the rows come, with both measures named.
    draw(TGSMChartData());
    Timer1->start();
}

TfmGSMSignal::~TfmGSMSignal()
{
    unregister();
}

void TfmGSMSignal::showFor(TJTransport* connection, int terminalId, QWidget* parent)
{
    TfmGSMSignal form(connection, parent);
    form.terminalId = terminalId;
    form.exec();
}

void TfmGSMSignal::done(int result)
{
    unregister();
    QDialog::done(result);
}

void TfmGSMSignal::unregister()
{
    if (!m_registered)
        return;
    m_registered = false;
    if (TfmManager* m = gsmSignalManager())
        m->deleteForm(this);
}

void TfmGSMSignal::keyPressEvent(QKeyEvent* event)
{
    if (event->key() == Qt::Key_Escape) {
        reject();
        return;
    }
    QDialog::keyPressEvent(event);
}

void TfmGSMSignal::Timer1Timer()
{
    Guarded([this] {
        try {
            loadSignal();
        } catch (...) {
            // Nothing to look at: the window goes, the error stays.
            reject();
            throw;
        }
    });
}

void TfmGSMSignal::loadSignal()
{
    table.close();
    table.clearParams();
    table.JClient = m_connection;
    table.setTrackChanges(false);
    table.SQL = {QStringLiteral("select * from tbGSMLog where terminal_id = ") + QString::number(terminalId)
                 + QStringLiteral(" and event_dt >= ? order by event_dt")};
    const QDateTime now = nowProvider() ? nowProvider()() : QDateTime::currentDateTime();
    table.addParam(TJValue::fromDateTime(now.addMonths(-1)), TFieldType::DateTime);
    table.selectFromDB(30);
    const TField* dt = table.fieldByName(QStringLiteral("event_dt"));
    const TField* signal = table.fieldByName(QStringLiteral("signal"));
    const TField* echo = table.fieldByName(QStringLiteral("echo_interval"));
    std::vector<TGSMLogRow> rows;
    rows.reserve(size_t(table.recordCount()));
    TChartTime time;
    for (int row = 0; row < table.recordCount(); ++row) {
        const int64_t rec = table.recordAt(row);
        TGSMLogRow r;
        r.x = time.msecs(dt->floatAt(rec));
        if (!signal->isNullAt(rec))
            r.signal = signal->floatAt(rec);
        if (!echo->isNullAt(rec))
            r.echo = echo->floatAt(rec);
        rows.push_back(r);
    }
    draw(buildGSMChart(rows));
}

QLineSeries* TfmGSMSignal::addSeries(const QString& name, const QColor& color, bool inLegend)
{
    auto* s = new QLineSeries(Chart);
    s->setName(name);
    s->setColor(color);
    Chart->addSeries(s);
    s->attachAxis(axisX);
    s->attachAxis(axisY);
    for (QLegendMarker* marker : Chart->legend()->markers(s))
        marker->setVisible(inLegend);
    return s;
}

const std::vector<QList<QPointF>>& TfmGSMSignal::signalRuns() const
{
    return runs->lines()[0].runs;
}

const std::vector<QList<QPointF>>& TfmGSMSignal::echoRuns() const
{
    return runs->lines()[1].runs;
}

void TfmGSMSignal::draw(const TGSMChartData& data)
{
    // The series and the axis change one by one: the columns are shown once,
    // when all of them are there.
    m_drawing = true;
    m_data = data;
    m_columns = TChartColumns();
    Chart->removeAllSeries();
    referenceSeries.clear();
    const QColor magenta(255, 0, 255);
    const QColor blueish(128, 128, 255);
    if (data.referenceLines) {
        const struct {
            double level;
            QColor color;
        } levels[] = {{-113, QColor(255, 0, 128)}, {-57, magenta}, {120, blueish}, {0, blueish}};
        for (const auto& l : levels) {
            QLineSeries* s = addSeries(QString(), l.color, false);
            QPen pen(l.color);
            pen.setStyle(Qt::DashDotLine);
            s->setPen(pen);
            s->replace({QPointF(data.first, l.level), QPointF(data.last, l.level)});
            referenceSeries.push_back(s);
        }
    }
    // One legend entry per measure however many runs it breaks into; a
    // measure without points still names itself.
    signalSeries = addSeries(Translate(QStringLiteral("Сигнал, dBm")), magenta, true);
    echoSeries = addSeries(Translate(QStringLiteral("Время отклика, сек.")), blueish, true);
    for (QLineSeries* s : {signalSeries, echoSeries}) {
        s->setPointsVisible(true);
        s->setMarkerSize(kGsmMarkerSize);
    }
    if (data.first < data.last)
        axisX->setRange(QDateTime::fromMSecsSinceEpoch(qint64(data.first)),
                        QDateTime::fromMSecsSinceEpoch(qint64(data.last)));
    else {
        const QDateTime now = nowProvider() ? nowProvider()() : QDateTime::currentDateTime();
        axisX->setRange(now.addMonths(-1), now);
    }
    axisY->setRange(-120, 125);
    m_drawing = false;
    showColumns();
}

void TfmGSMSignal::showColumns()
{
    if (m_drawing)
        return;
    runs->relayout();
    const TChartColumns columns = chartColumnsOf(*Chart, *axisX, chartView->width());
    if (columns == m_columns)
        return;
    m_columns = columns;
    const auto line = [&](const std::vector<QList<QPointF>>& from, const QLineSeries* series) {
        TChartRuns::TLine l;
        l.pen = series->pen();
        l.markerSize = kGsmMarkerSize;
        l.runs.reserve(from.size());
        for (const QList<QPointF>& run : from)
            l.runs.push_back(m_columns.reduce(run));
        return l;
    };
    std::vector<TChartRuns::TLine> lines;
    lines.push_back(line(m_data.signal, signalSeries));
    lines.push_back(line(m_data.echo, echoSeries));
    runs->setLines(std::move(lines));
}

} // namespace zx
