#include "analysis/pivot/SummaryChartPage.h"

#include "core/data/DataSet.h"
#include "core/gui/ErrorHandler.h"
#include "core/text/Translate.h"
#include "framework/base/FmInterface.h"

#include <QAction>
#include <QApplication>
#include <QBarCategoryAxis>
#include <QBarSeries>
#include <QBarSet>
#include <QChart>
#include <QChartView>
#include <QClipboard>
#include <QEvent>
#include <QGraphicsSimpleTextItem>
#include <QDateTimeAxis>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QLineSeries>
#include <QLocale>
#include <QPieSeries>
#include <QPieSlice>
#include <QSplitter>
#include <QToolBar>
#include <QToolButton>
#include <QTreeWidget>
#include <QVBoxLayout>
#include <QValueAxis>

#include <algorithm>

namespace zx {

namespace {

QColor winColor(int value)
{
    return QColor(value & 0xFF, (value >> 8) & 0xFF, (value >> 16) & 0xFF);
}

constexpr int kAliasRole = Qt::UserRole + 1;

const char* const kStoredButtons[] = {"btDiagram", "btPieChart", "btGraph",     "bt3D",         "btDot",
                                      "btStair",   "btHideZero", "btMarkLabel", "btMarkPercent", "btMarkValue",
                                      "btMarkHide", "btFields"};

QDateTime dayMoment(double days)
{
    const qint64 whole = qint64(std::floor(days));
    return QDateTime(QDate(1899, 12, 30).addDays(whole), QTime(0, 0)).addMSecs(qint64((days - whole) * 86400000.0));
}

} // namespace

TSummaryChartPage::TSummaryChartPage(QWidget* parent) : QWidget(parent)
{
    setObjectName(QStringLiteral("tsChart"));
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    m_bar = new QToolBar(this);
    m_bar->setObjectName(QStringLiteral("barChart"));
    m_bar->setToolButtonStyle(Qt::ToolButtonTextOnly);
    layout->addWidget(m_bar);

    QAction* diagram = addButton("btDiagram", Translate(QStringLiteral("Диаграмма")), true);
    QAction* pie = addButton("btPieChart", Translate(QStringLiteral("Круговая диаграмма")), true);
    QAction* graph = addButton("btGraph", Translate(QStringLiteral("График")), true);
    m_bar->addSeparator();
    QAction* threeD = addButton("bt3D", QStringLiteral("3D"), true);
    QAction* dot = addButton("btDot", Translate(QStringLiteral("Отображать точки")), true);
    QAction* stair = addButton("btStair", QStringLiteral("\"") + Translate(QStringLiteral("Лестница")) + u'"', true);
    QAction* hideZero = addButton("btHideZero", Translate(QStringLiteral("Скрывать нули")), true);
    m_bar->addSeparator();
    QAction* markLabel = addButton("btMarkLabel", Translate(QStringLiteral("Отображать значение поля группировки")), true);
    QAction* markPercent = addButton("btMarkPercent", Translate(QStringLiteral("Отображать проценты")), true);
    QAction* markValue = addButton("btMarkValue", Translate(QStringLiteral("Отображать значение показателя")), true);
    QAction* markHide = addButton("btMarkHide", Translate(QStringLiteral("Не отображать метки")), true);
    m_bar->addSeparator();
    QAction* copy = addButton("btCopy", Translate(QStringLiteral("Копировать")), false);
    QAction* fields = addButton("btFields", Translate(QStringLiteral("Список показателей")), true);
    diagram->setChecked(true);
    markLabel->setChecked(true);
    fields->setChecked(true);

    for (QAction* a : {diagram, pie, graph})
        connect(a, &QAction::triggered, this, [this, a] { Guarded([&] { modeClicked(a); }); });
    connect(threeD, &QAction::triggered, this, [this] { Guarded([&] { buildChart(); }); });
    for (QAction* a : {dot, stair, hideZero})
        connect(a, &QAction::triggered, this, [this] { Guarded([&] { buildChart(); }); });
    const std::pair<QAction*, TSummaryMarks::Button> marks[] = {{markLabel, TSummaryMarks::Label},
                                                                {markPercent, TSummaryMarks::Percent},
                                                                {markValue, TSummaryMarks::Value},
                                                                {markHide, TSummaryMarks::Hide}};
    for (const auto& [a, which] : marks)
        connect(a, &QAction::triggered, this, [this, which = which](bool on) { marksClicked(which, on); });
    connect(copy, &QAction::triggered, this, [this] { QApplication::clipboard()->setPixmap(m_view->grab()); });
    connect(fields, &QAction::toggled, this, [this](bool on) { m_panel->setVisible(on); });

    m_split = new QSplitter(this);
    m_panel = new QWidget(m_split);
    auto* panelLayout = new QVBoxLayout(m_panel);
    panelLayout->setContentsMargins(0, 0, 0, 0);
    auto* head = new QHBoxLayout;
    head->addWidget(new QLabel(Translate(QStringLiteral("Показатели")), m_panel), 1);
    auto* close = new QToolButton(m_panel);
    close->setObjectName(QStringLiteral("btCloseFields"));
    close->setText(QStringLiteral("×"));
    close->setAutoRaise(true);
    connect(close, &QToolButton::clicked, this, [this] { m_buttons.value(QStringLiteral("btFields"))->setChecked(false); });
    head->addWidget(close);
    panelLayout->addLayout(head);
    m_fields = new QTreeWidget(m_panel);
    m_fields->setObjectName(QStringLiteral("grFields"));
    m_fields->setHeaderHidden(true);
    m_fields->setRootIsDecorated(false);
    m_fields->setColumnCount(1);
    m_fields->setSortingEnabled(true);
    m_fields->sortByColumn(0, Qt::AscendingOrder);
    panelLayout->addWidget(m_fields, 1);
    auto* coeffRow = new QHBoxLayout;
    coeffRow->addWidget(new QLabel(Translate(QStringLiteral("Увеличение:")), m_panel));
    edCoeff = new QLineEdit(m_panel);
    edCoeff->setObjectName(QStringLiteral("edCoeff"));
    coeffRow->addWidget(edCoeff, 1);
    panelLayout->addLayout(coeffRow);
    m_view = new QChartView(new QChart, m_split);
    // Axis numbers in the interface language's form, as the grids write them.
    m_view->chart()->setLocalizeNumbers(true);
    m_view->setObjectName(QStringLiteral("Chart"));
    m_view->setRenderHint(QPainter::Antialiasing);
    m_view->viewport()->installEventFilter(this);
    m_split->addWidget(m_view);
    m_split->setStretchFactor(1, 1);
    m_split->setSizes({200, 600});
    layout->addWidget(m_split, 1);

    m_checkTimer.setSingleShot(true);
    m_checkTimer.setInterval(10);
    connect(&m_checkTimer, &QTimer::timeout, this, [this] { Guarded([&] { buildChart(); }); });
    connect(m_fields, &QTreeWidget::itemChanged, this, [this](QTreeWidgetItem* item) {
        if (m_filling)
            return;
        const QString alias = item->data(0, kAliasRole).toString();
        for (TSummaryIndicator& i : m_indicators)
            if (i.alias == alias)
                i.checked = item->checkState(0) == Qt::Checked;
        m_checkTimer.start();
    });
    connect(m_fields, &QTreeWidget::currentItemChanged, this, [this] {
        const QString alias = focusedAlias();
        for (const TSummaryIndicator& i : m_indicators)
            if (i.alias == alias)
                edCoeff->setText(QString::number(i.coeff, 'g', 15));
    });
    connect(edCoeff, &QLineEdit::editingFinished, this, [this] {
        edCoeff->setModified(false);
        Guarded([&] {
            takeCoeff();
            buildChart();
        });
    });
}

QAction* TSummaryChartPage::addButton(const char* name, const QString& hint, bool checkable)
{
    QAction* a = m_bar->addAction(hint);
    a->setObjectName(QLatin1String(name));
    a->setToolTip(hint);
    a->setCheckable(checkable);
    m_buttons.insert(QLatin1String(name), a);
    return a;
}

QChart* TSummaryChartPage::chart() const
{
    return m_view->chart();
}

void TSummaryChartPage::loadState(TFmInterface* fi)
{
    if (!fi)
        return;
    for (const char* name : kStoredButtons) {
        QAction* a = m_buttons.value(QLatin1String(name));
        a->setChecked(fi->getValue(QLatin1String(name) + QStringLiteral(".Down"), a->isChecked()).toBool());
    }
    m_panel->setVisible(m_buttons.value(QStringLiteral("btFields"))->isChecked());
    const int width = fi->getValue(QStringLiteral("pnFields.Width"), 200).toInt();
    m_split->setSizes({std::max(80, width), std::max(200, m_split->width() - width)});
    m_marks.label = m_buttons.value(QStringLiteral("btMarkLabel"))->isChecked();
    m_marks.percent = m_buttons.value(QStringLiteral("btMarkPercent"))->isChecked();
    m_marks.value = m_buttons.value(QStringLiteral("btMarkValue"))->isChecked();
    m_marks.hide = m_buttons.value(QStringLiteral("btMarkHide"))->isChecked();
}

void TSummaryChartPage::storeState(TFmInterface* fi) const
{
    if (!fi)
        return;
    for (const char* name : kStoredButtons)
        fi->putValue(QLatin1String(name) + QStringLiteral(".Down"), m_buttons.value(QLatin1String(name))->isChecked());
    fi->putValue(QStringLiteral("pnFields.Width"), m_panel->width());
}

TSummaryChartMode TSummaryChartPage::mode() const
{
    if (m_buttons.value(QStringLiteral("btDiagram"))->isChecked())
        return TSummaryChartMode::Bars;
    if (m_buttons.value(QStringLiteral("btPieChart"))->isChecked())
        return TSummaryChartMode::Pie;
    if (m_buttons.value(QStringLiteral("btGraph"))->isChecked())
        return TSummaryChartMode::Line;
    return TSummaryChartMode::None;
}

QString TSummaryChartPage::focusedAlias() const
{
    const QTreeWidgetItem* item = m_fields->currentItem();
    return item ? item->data(0, kAliasRole).toString() : QString();
}

void TSummaryChartPage::fillIndicators(const TSummaryShape& shape, const TSummaryResultTree& tree,
                                       const TDataSet* result, bool firstYIsDate)
{
    if (m_listOpen)
        storeIndicators();
    const QString focused = focusedAlias();
    m_indicators = FillSummaryIndicators(shape, tree, m_settings);
    m_listOpen = true;
    m_result = result;
    m_options.hasX = !shape.xAlias.isEmpty();
    m_options.additionalColumns = shape.additionalColumns;
    refillList();
    setFocusedIndicator(focused);
    if (!m_fields->currentItem() && m_fields->topLevelItemCount() > 0)
        m_fields->setCurrentItem(m_fields->topLevelItem(0));
    QAction* graph = m_buttons.value(QStringLiteral("btGraph"));
    graph->setEnabled(!shape.yAliases.isEmpty() && shape.additionalColumns.isEmpty() && firstYIsDate);
    if (!graph->isEnabled() && graph->isChecked()) {
        graph->setChecked(false);
        m_buttons.value(QStringLiteral("btDiagram"))->setChecked(true);
    }
    m_built = false;
    if (m_active)
        buildChart();
}

void TSummaryChartPage::refillList()
{
    m_filling = true;
    m_fields->clear();
    for (const TSummaryIndicator& i : m_indicators) {
        auto* item = new QTreeWidgetItem(m_fields);
        item->setText(0, i.caption);
        item->setData(0, kAliasRole, i.alias);
        item->setFlags(item->flags() | Qt::ItemIsUserCheckable);
        item->setCheckState(0, i.checked ? Qt::Checked : Qt::Unchecked);
    }
    m_filling = false;
}

void TSummaryChartPage::storeIndicators()
{
    if (!m_listOpen)
        return;
    takeCoeff();
    m_settings = StoreSummaryIndicators(m_indicators);
}

void TSummaryChartPage::setIndicatorChecked(const QString& alias, bool on)
{
    for (int r = 0; r < m_fields->topLevelItemCount(); ++r) {
        QTreeWidgetItem* item = m_fields->topLevelItem(r);
        if (item->data(0, kAliasRole).toString() == alias)
            item->setCheckState(0, on ? Qt::Checked : Qt::Unchecked);
    }
}

void TSummaryChartPage::setFocusedIndicator(const QString& alias)
{
    for (int r = 0; r < m_fields->topLevelItemCount(); ++r)
        if (m_fields->topLevelItem(r)->data(0, kAliasRole).toString() == alias)
            m_fields->setCurrentItem(m_fields->topLevelItem(r));
}

void TSummaryChartPage::takeCoeff()
{
    const QString alias = focusedAlias();
    bool ok = false;
    const double coeff = QLocale().toDouble(edCoeff->text().trimmed(), &ok);
    const double coeffC = ok ? coeff : edCoeff->text().trimmed().toDouble(&ok);
    if (!ok)
        return;
    for (TSummaryIndicator& i : m_indicators)
        if (i.alias == alias)
            i.coeff = coeffC;
}

void TSummaryChartPage::click(const QString& name)
{
    if (QAction* a = m_buttons.value(name))
        a->trigger();
}

void TSummaryChartPage::modeClicked(QAction* pressed)
{
    QAction* diagram = m_buttons.value(QStringLiteral("btDiagram"));
    QAction* pie = m_buttons.value(QStringLiteral("btPieChart"));
    QAction* graph = m_buttons.value(QStringLiteral("btGraph"));
    if (pressed->isChecked()) {
        for (QAction* other : {diagram, pie, graph})
            if (other != pressed)
                other->setChecked(false);
        if (pressed == pie) {
            // A pie draws one indicator: the first checked one stays.
            bool first = true;
            for (TSummaryIndicator& i : m_indicators) {
                if (i.checked && !first)
                    i.checked = false;
                first = first && !i.checked;
            }
            const QString focused = focusedAlias();
            m_filling = true;
            for (int r = 0; r < m_fields->topLevelItemCount(); ++r) {
                QTreeWidgetItem* item = m_fields->topLevelItem(r);
                for (const TSummaryIndicator& i : m_indicators)
                    if (i.alias == item->data(0, kAliasRole).toString())
                        item->setCheckState(0, i.checked ? Qt::Checked : Qt::Unchecked);
            }
            m_filling = false;
            setFocusedIndicator(focused);
        }
    }
    if (!diagram->isChecked() && !pie->isChecked() && !graph->isChecked())
        (pressed == diagram ? pie : diagram)->setChecked(true);
    buildChart();
}

void TSummaryChartPage::marksClicked(TSummaryMarks::Button which, bool pressed)
{
    m_marks.click(which, pressed);
    m_buttons.value(QStringLiteral("btMarkLabel"))->setChecked(m_marks.label);
    m_buttons.value(QStringLiteral("btMarkPercent"))->setChecked(m_marks.percent);
    m_buttons.value(QStringLiteral("btMarkValue"))->setChecked(m_marks.value);
    m_buttons.value(QStringLiteral("btMarkHide"))->setChecked(m_marks.hide);
    applyMarks();
}

void TSummaryChartPage::applyMarks()
{
    const TSummaryMarks::Style style = m_marks.style();
    const bool shown = style != TSummaryMarks::Hidden;
    for (TPointMark& m : m_pointMarks)
        delete m.item;
    m_pointMarks.clear();
    const auto total = [](const TSummaryChartSeries& s) {
        double sum = 0;
        for (const TSummaryChartPoint& p : s.points)
            sum += p.value;
        return sum;
    };
    // Labels reach the chart as rich text: a group such as "<Товар не
    // указан>" would be read as a tag and vanish.
    const auto plain = [](const QString& text) { return text.toHtmlEscaped(); };
    int lineSeries = 0;
    const QList<QAbstractSeries*> all = chart()->series();
    for (QAbstractSeries* s : all) {
        if (auto* pie = qobject_cast<QPieSeries*>(s)) {
            const TSummaryChartSeries* data = m_data.series.empty() ? nullptr : &m_data.series[0];
            const double sum = pie->sum();
            int n = 0;
            for (QPieSlice* slice : pie->slices()) {
                const QString label = data && n < int(data->points.size()) ? data->points[size_t(n)].label : QString();
                slice->setLabel(plain(SummaryMarkText(style, label, slice->value(), sum)));
                slice->setLabelVisible(shown);
                ++n;
            }
        } else if (auto* bars = qobject_cast<QBarSeries*>(s)) {
            bars->setLabelsVisible(false);
            const int sets = int(m_data.series.size());
            for (int set = 0; set < sets && shown; ++set) {
                const TSummaryChartSeries& data = m_data.series[size_t(set)];
                const double sum = total(data);
                for (size_t i = 0; i < data.points.size(); ++i) {
                    TPointMark m;
                    m.item = new QGraphicsSimpleTextItem(SummaryMarkText(style, data.points[i].label,
                                                                         data.points[i].value, sum),
                                                         chart());
                    m.series = bars;
                    m.set = set;
                    m.sets = sets;
                    m.at = QPointF(double(i), data.points[i].value);
                    m_pointMarks.push_back(m);
                }
            }
        } else if (auto* line = qobject_cast<QLineSeries*>(s)) {
            line->setPointLabelsVisible(false);
            if (!shown || lineSeries >= int(m_data.series.size()))
                continue;
            const TSummaryChartSeries& data = m_data.series[size_t(lineSeries++)];
            const double sum = total(data);
            for (const TSummaryChartPoint& p : data.points) {
                TPointMark m;
                m.item = new QGraphicsSimpleTextItem(SummaryMarkText(style, p.label, p.value, sum), chart());
                m.series = line;
                m.at = QPointF(double(dayMoment(p.x).toMSecsSinceEpoch()), p.value);
                m_pointMarks.push_back(m);
            }
        }
    }
    placeMarks();
}

void TSummaryChartPage::placeMarks()
{
    for (TPointMark& m : m_pointMarks) {
        QPointF at = m.at;
        // A category's bars share its middle half, one slot per set.
        if (qobject_cast<QBarSeries*>(m.series))
            at.rx() += -0.25 + (m.set + 0.5) * 0.5 / std::max(1, m.sets);
        const QPointF point = chart()->mapToPosition(at, m.series);
        const QRectF box = m.item->boundingRect();
        m.item->setPos(point.x() - box.width() / 2, point.y() - box.height() - 2);
    }
}

QStringList TSummaryChartPage::pointMarks() const
{
    QStringList texts;
    for (const TPointMark& m : m_pointMarks)
        texts << m.item->text();
    return texts;
}

void TSummaryChartPage::ensureBuilt()
{
    if (!m_built)
        buildChart();
}

bool TSummaryChartPage::eventFilter(QObject* watched, QEvent* event)
{
    // A click on the chart takes a coefficient still being typed.
    if (watched == m_view->viewport() && event->type() == QEvent::MouseButtonPress && edCoeff->isModified()) {
        edCoeff->setModified(false);
        Guarded([&] {
            takeCoeff();
            buildChart();
        });
    }
    return QWidget::eventFilter(watched, event);
}

void TSummaryChartPage::setActive(bool active)
{
    m_active = active;
    if (active)
        ensureBuilt();
}

void TSummaryChartPage::buildChart()
{
    m_checkTimer.stop();
    // A fresh chart each time: axes taken out of a shown chart leave their
    // grid and labels drawn behind a pie. The view releases the old one.
    QChart* old = m_view->chart();
    auto* c = new QChart;
    c->setLocalizeNumbers(true);
    m_view->setChart(c);
    // The marks were the old chart's items.
    m_pointMarks.clear();
    delete old;
    connect(c, &QChart::plotAreaChanged, this, [this] { placeMarks(); });
    c->legend()->hide();
    c->setTitle(QString());
    const bool line = m_buttons.value(QStringLiteral("btGraph"))->isEnabled()
                      && m_buttons.value(QStringLiteral("btGraph"))->isChecked();
    for (const char* name : {"btDot", "btStair", "btHideZero"})
        m_buttons.value(QLatin1String(name))->setEnabled(line);
    if (mode() == TSummaryChartMode::Pie) {
        // The focused indicator wins a pie when it is checked.
        const QString focused = focusedAlias();
        bool focusedChecked = false;
        for (const TSummaryIndicator& i : m_indicators)
            focusedChecked = focusedChecked || (i.alias == focused && i.checked);
        if (focusedChecked)
            for (TSummaryIndicator& i : m_indicators)
                if (i.alias != focused && i.checked) {
                    i.checked = false;
                    setIndicatorChecked(i.alias, false);
                }
        m_checkTimer.stop();
    }
    m_options.mode = mode();
    m_options.hideZero = line && m_buttons.value(QStringLiteral("btHideZero"))->isChecked();
    m_data = m_result ? BuildSummaryChartData(*m_result, m_indicators, m_options) : TSummaryChartData();
    // Qt Charts draws flat: "3D" keeps its state and lends a shade.
    c->setDropShadowEnabled(m_buttons.value(QStringLiteral("bt3D"))->isChecked());

    if (m_options.mode == TSummaryChartMode::Bars && !m_data.series.empty()) {
        auto* bars = new QBarSeries;
        QStringList categories;
        for (const TSummaryChartPoint& p : m_data.series[0].points)
            categories << p.label.toHtmlEscaped();
        for (const TSummaryChartSeries& s : m_data.series) {
            auto* set = new QBarSet(s.title.toHtmlEscaped());
            set->setColor(winColor(s.color));
            set->setLabelColor(Qt::black);
            for (const TSummaryChartPoint& p : s.points)
                *set << p.value;
            bars->append(set);
        }
        c->addSeries(bars);
        auto* x = new QBarCategoryAxis;
        x->append(categories);
        c->addAxis(x, Qt::AlignBottom);
        bars->attachAxis(x);
        auto* y = new QValueAxis;
        y->setRange(m_data.axisMin, m_data.axisMax);
        c->addAxis(y, Qt::AlignLeft);
        bars->attachAxis(y);
    } else if (m_options.mode == TSummaryChartMode::Pie && !m_data.series.empty()) {
        auto* pie = new QPieSeries;
        pie->setName(m_data.series[0].title.toHtmlEscaped());
        int k = 0;
        for (const TSummaryChartPoint& p : m_data.series[0].points) {
            QPieSlice* slice = pie->append(p.label, p.value);
            slice->setColor(winColor(SummaryChartColor(k++)));
            slice->setLabelColor(Qt::black);
        }
        c->addSeries(pie);
    } else if (m_options.mode == TSummaryChartMode::Line && !m_data.series.empty()) {
        auto* x = new QDateTimeAxis;
        x->setFormat(QStringLiteral("dd.MM.yyyy"));
        c->addAxis(x, Qt::AlignBottom);
        auto* y = new QValueAxis;
        y->setRange(m_data.axisMin, m_data.axisMax);
        c->addAxis(y, Qt::AlignLeft);
        const bool stair = m_buttons.value(QStringLiteral("btStair"))->isChecked();
        double first = 0;
        double last = 0;
        bool any = false;
        for (const TSummaryChartSeries& s : m_data.series) {
            auto* series = new QLineSeries;
            series->setName(s.title.toHtmlEscaped());
            QPen pen(winColor(s.color));
            pen.setWidth(2);
            series->setPen(pen);
            series->setPointsVisible(m_buttons.value(QStringLiteral("btDot"))->isChecked());
            for (size_t i = 0; i < s.points.size(); ++i) {
                const TSummaryChartPoint& p = s.points[i];
                if (stair && i > 0)
                    series->append(double(dayMoment(p.x).toMSecsSinceEpoch()), s.points[i - 1].value);
                series->append(double(dayMoment(p.x).toMSecsSinceEpoch()), p.value);
                first = any ? std::min(first, p.x) : p.x;
                last = any ? std::max(last, p.x) : p.x;
                any = true;
            }
            c->addSeries(series);
            series->attachAxis(x);
            series->attachAxis(y);
        }
        if (any)
            x->setRange(dayMoment(first), dayMoment(std::max(last, first + 1)));
    }
    if (m_data.series.size() == 1)
        c->setTitle(m_data.series[0].title.toHtmlEscaped());
    else if (m_data.series.size() > 1)
        c->legend()->show();
    applyMarks();
    m_built = true;
    ++m_buildCount;
}

} // namespace zx
