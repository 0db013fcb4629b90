// The grid kit over a 1,000,000-row dataset, offscreen, every figure a ratio
// to a peer measured in the same process on the same rows:
//  - grouping by a column of 1,000 distinct values (groups collapsed) against
//    sorting the dataset by that column;
//  - our grid view against a bare QTableView over the same DataSetModel:
//    the setModel call alone, first paint after setModel, scrolling one page,
//    heap memory added; once as a grid without a layout of its own (it sizes
//    its columns from a sample of rows) and once with the layout a form gives
//    it (the widths known), so that the sampling and any per-row work of
//    setModel show apart.
// Runs are interleaved (peer, ours, peer, ours...) and the medians compared.
//
//   zx_bench_grid [--runs N] [--rows N] [--only group|views]
#include "core/data/DataSet.h"
#include "core/data/Field.h"
#include "core/wire/Wire.h"
#include "framework/grid/DataSetModel.h"
#include "framework/grid/GroupingProxyModel.h"

#if __has_include("framework/grid/GridView.h")
#include "framework/grid/GridLayoutModel.h"
#include "framework/grid/GridView.h"
#define ZX_BENCH_GRIDVIEW 1
#endif

#include <QApplication>
#include <QElapsedTimer>
#include <QHeaderView>
#include <QRandomGenerator>
#include <QScrollBar>
#include <QTableView>
#include <QTreeView>

#include <malloc.h>

#include <algorithm>
#include <cstdio>
#include <functional>
#include <memory>
#include <vector>

using namespace zx;

namespace {

constexpr int kDistinct = 1000;

void fillDataSet(TDataSet& ds, int rows)
{
    ds.addField("id", TFieldType::Integer);
    ds.addField("name", TFieldType::String, 100);
    ds.addField("grp", TFieldType::String, 40);
    ds.addField("price", TFieldType::Float)->setDisplayFormat(QStringLiteral("###,##0.00"));
    ds.addField("qty", TFieldType::Integer);
    ds.addField("docDt", TFieldType::DateTime);
    ds.addField("city", TFieldType::String, 40);
    ds.addField("isActive", TFieldType::Boolean);
    QRandomGenerator rng(7);
    std::vector<QByteArray> groups;
    for (int g = 0; g < kDistinct; ++g)
        groups.push_back(QStringLiteral("Группа товаров %1").arg(g, 4, 10, QLatin1Char('0')).toLocal8Bit());
    // The names are Windows-1251 on the wire; Latin texts keep the bench
    // free of the conversion, which is not what it measures.
    for (auto& g : groups)
        g = QByteArray("Group ") + QByteArray::number(qHash(g) % 100000) + ' ' + g.right(4);
    static const char* const cities[] = {"Moscow", "Kazan", "Samara", "Omsk", "Perm"};
    ds.beginBulkLoad(size_t(rows));
    QByteArray name;
    for (int r = 0; r < rows; ++r) {
        TWireCell c;
        c.type = TJValueType::Int32;
        c.i = r + 1;
        ds.bulkAppendCell(0, c);
        name = QByteArray("Item number ") + QByteArray::number(rng.bounded(10000000));
        c = {};
        c.type = TJValueType::Text;
        c.text = name;
        ds.bulkAppendCell(1, c);
        c.text = groups[size_t(rng.bounded(kDistinct))];
        ds.bulkAppendCell(2, c);
        c = {};
        c.type = TJValueType::Double;
        c.d = rng.bounded(1000000) / 100.0;
        ds.bulkAppendCell(3, c);
        c = {};
        c.type = TJValueType::Int32;
        c.i = rng.bounded(500);
        ds.bulkAppendCell(4, c);
        c = {};
        c.type = TJValueType::DateTime;
        c.d = 45000 + r / 1000.0;
        ds.bulkAppendCell(5, c);
        c = {};
        c.type = TJValueType::Text;
        c.text = cities[r % 5];
        ds.bulkAppendCell(6, c);
        c = {};
        c.type = TJValueType::Bool;
        c.i = r & 1;
        ds.bulkAppendCell(7, c);
        ds.bulkEndRecord();
    }
    ds.endBulkLoad();
}

size_t heapInUse()
{
    const struct mallinfo2 mi = mallinfo2();
    return mi.uordblks + mi.hblkhd;
}

double median(std::vector<double> v)
{
    std::sort(v.begin(), v.end());
    return v.empty() ? 0 : (v.size() % 2 ? v[v.size() / 2] : (v[v.size() / 2 - 1] + v[v.size() / 2]) / 2);
}

// Counts paint events of the widgets a view paints through.
class PaintWatch : public QObject {
public:
    void watch(QWidget* w)
    {
        w->installEventFilter(this);
        for (QWidget* child : w->findChildren<QWidget*>())
            child->installEventFilter(this);
    }
    int paints = 0;

protected:
    bool eventFilter(QObject*, QEvent* e) override
    {
        if (e->type() == QEvent::Paint)
            ++paints;
        return false;
    }
};

// Processes events until a paint was delivered and handled (bounded); the
// paint happens inside processEvents, so its return is the paint's end.
bool waitForPaint(PaintWatch& watch, int before)
{
    QElapsedTimer limit;
    limit.start();
    while (watch.paints == before && limit.elapsed() < 10000)
        QCoreApplication::processEvents(QEventLoop::AllEvents, 50);
    QCoreApplication::processEvents();
    return watch.paints > before;
}

struct ViewFigures {
    double setModelMs = 0; // the setModel call alone, a part of the first paint
    double firstPaintMs = 0;
    double pageScrollMs = 0;
    double heapBytes = 0;
};

// One kind of view: made, given the model, painted and scrolled.
struct ViewKind {
    const char* name;
    // Makes the view (shown, sized, without a model); returns the widget.
    std::function<QWidget*()> make;
    std::function<void(QWidget*, DataSetModel*)> setModel;
    std::function<QScrollBar*(QWidget*)> verticalBar;
};

ViewFigures measureView(const ViewKind& kind, TDataSet& ds, int pages)
{
    ViewFigures out;
    QCoreApplication::processEvents();
    const size_t heapBefore = heapInUse();
    auto model = std::make_unique<DataSetModel>(&ds);
    std::unique_ptr<QWidget> view(kind.make());
    view->resize(1400, 900);
    view->show();
    PaintWatch watch;
    watch.watch(view.get());
    waitForPaint(watch, 0);

    QElapsedTimer t;
    int before = watch.paints;
    t.start();
    kind.setModel(view.get(), model.get());
    out.setModelMs = t.nsecsElapsed() / 1e6;
    watch.watch(view.get()); // panes made for the model
    waitForPaint(watch, before);
    out.firstPaintMs = t.nsecsElapsed() / 1e6;
    out.heapBytes = double(heapInUse()) - double(heapBefore);

    QScrollBar* bar = kind.verticalBar(view.get());
    double total = 0;
    for (int p = 0; p < pages && bar; ++p) {
        before = watch.paints;
        t.restart();
        bar->triggerAction(QAbstractSlider::SliderPageStepAdd);
        waitForPaint(watch, before);
        total += t.nsecsElapsed() / 1e6;
    }
    out.pageScrollMs = pages > 0 ? total / pages : 0;
    view.reset();
    model.reset();
    QCoreApplication::processEvents();
    return out;
}

} // namespace

int main(int argc, char** argv)
{
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    int runs = 5;
    int rows = 1000000;
    QString only;
    const QStringList args = app.arguments();
    for (qsizetype i = 1; i + 1 < args.size(); ++i) {
        if (args[i] == QLatin1String("--runs"))
            runs = std::max(1, args[i + 1].toInt());
        else if (args[i] == QLatin1String("--rows"))
            rows = std::max(1000, args[i + 1].toInt());
        else if (args[i] == QLatin1String("--only"))
            only = args[i + 1];
    }

    TDataSet ds;
    QElapsedTimer t;
    t.start();
    fillDataSet(ds, rows);
    std::printf("dataset: %d rows, %d distinct group values, filled in %.0f ms, %.1f MB\n", rows, kDistinct,
                t.nsecsElapsed() / 1e6, ds.memoryBytes() / 1048576.0);

    // ---- Grouping against sorting ----------------------------------------------------------
    if (only.isEmpty() || only == QLatin1String("group")) {
        DataSetModel model(&ds);
        const int column = model.columnOf(QStringLiteral("grp"));
        std::vector<double> sortMs, groupMs;
        for (int run = 0; run < runs; ++run) {
            t.restart();
            ds.setSortFields(QStringLiteral("grp"));
            sortMs.push_back(t.nsecsElapsed() / 1e6);
            ds.setSortFields(QString());

            GroupingProxyModel groups;
            groups.setSourceModel(&model);
            t.restart();
            groups.setGroupColumns({column});
            groupMs.push_back(t.nsecsElapsed() / 1e6);
            if (groups.rowCount() != kDistinct)
                std::printf("unexpected group count %d\n", groups.rowCount());
        }
        const double s = median(sortMs), g = median(groupMs);
        std::printf("\n%-40s %10s %10s %8s %8s\n", "", "peer ms", "ours ms", "ratio", "target");
        std::printf("%-40s %10.1f %10.1f %8.2f %8s\n", "group by grp vs sort by grp", s, g, g / s, "<= 2.00");
    }
    // The same as the user sees it: until a shown view over the model (a
    // table) or over the grouping proxy (a tree, groups collapsed) has
    // painted the result.
    if (only.isEmpty() || only == QLatin1String("group")) {
        DataSetModel model(&ds);
        const int column = model.columnOf(QStringLiteral("grp"));
        std::vector<double> sortMs, groupMs;
        for (int run = 0; run < runs; ++run) {
            {
                QTableView table;
                table.verticalHeader()->setSectionResizeMode(QHeaderView::Fixed);
                table.setModel(&model);
                table.resize(1400, 900);
                table.show();
                PaintWatch watch;
                watch.watch(&table);
                waitForPaint(watch, 0);
                const int before = watch.paints;
                t.restart();
                ds.setSortFields(QStringLiteral("grp"));
                waitForPaint(watch, before);
                sortMs.push_back(t.nsecsElapsed() / 1e6);
            }
            ds.setSortFields(QString());
            {
                GroupingProxyModel groups;
                groups.setSourceModel(&model);
                QTreeView tree;
                tree.setUniformRowHeights(true);
                tree.setModel(&groups);
                tree.resize(1400, 900);
                tree.show();
                PaintWatch watch;
                watch.watch(&tree);
                waitForPaint(watch, 0);
                const int before = watch.paints;
                t.restart();
                groups.setGroupColumns({column});
                waitForPaint(watch, before);
                groupMs.push_back(t.nsecsElapsed() / 1e6);
            }
            QCoreApplication::processEvents();
        }
        const double s = median(sortMs), g = median(groupMs);
        std::printf("%-40s %10.1f %10.1f %8.2f %8s\n", "  the same, shown in a view", s, g, g / s, "<= 2.00");
    }

    // ---- Views ------------------------------------------------------------------------------
    if (!only.isEmpty() && only != QLatin1String("views"))
        return 0;
    const int pages = 20;
    std::vector<ViewKind> kinds;
    kinds.push_back({"QTableView",
                     [] {
                         auto* v = new QTableView;
                         // What a flat grid asks of a view: fixed row heights.
                         v->verticalHeader()->setSectionResizeMode(QHeaderView::Fixed);
                         v->verticalHeader()->setDefaultSectionSize(20);
                         return v;
                     },
                     [](QWidget* w, DataSetModel* m) { static_cast<QTableView*>(w)->setModel(m); },
                     [](QWidget* w) { return static_cast<QTableView*>(w)->verticalScrollBar(); }});
#ifdef ZX_BENCH_GRIDVIEW
    kinds.push_back({"GridView", [] { return static_cast<QWidget*>(new GridView); },
                     [](QWidget* w, DataSetModel* m) { static_cast<GridView*>(w)->setModel(m); },
                     [](QWidget* w) { return static_cast<GridView*>(w)->verticalScrollBar(); }});
    // The layout a form hands its grid before the rows: every column named
    // after its field, with its width. It lives as long as the view.
    static std::unique_ptr<GridLayoutModel> givenLayout;
    kinds.push_back({"GridView, layout given",
                     [&ds] {
                         givenLayout = std::make_unique<GridLayoutModel>();
                         const int band = givenLayout->addBand(QString());
                         for (int c = 0; c < ds.fieldCount(); ++c)
                             givenLayout->addColumn(ds.field(c)->fieldName(), band, 100);
                         auto* view = new GridView;
                         view->setLayoutModel(givenLayout.get());
                         return static_cast<QWidget*>(view);
                     },
                     [](QWidget* w, DataSetModel* m) { static_cast<GridView*>(w)->setModel(m); },
                     [](QWidget* w) { return static_cast<GridView*>(w)->verticalScrollBar(); }});
#endif
    std::vector<std::vector<ViewFigures>> figures(kinds.size());
    for (int run = 0; run < runs; ++run) {
        // Alternate which kind goes first, so neither always finds a warm heap.
        for (size_t k = 0; k < kinds.size(); ++k) {
            const size_t which = run % 2 ? kinds.size() - 1 - k : k;
            figures[which].push_back(measureView(kinds[which], ds, pages));
        }
    }
    auto medianOf = [&](size_t k, double ViewFigures::*member) {
        std::vector<double> v;
        for (const ViewFigures& f : figures[k])
            v.push_back(f.*member);
        return median(v);
    };
    std::printf("\n%-28s %12s %12s %12s %12s\n", "view", "setModel ms", "paint ms", "page ms", "heap MB");
    for (size_t k = 0; k < kinds.size(); ++k)
        std::printf("%-28s %12.2f %12.2f %12.2f %12.2f\n", kinds[k].name, medianOf(k, &ViewFigures::setModelMs),
                    medianOf(k, &ViewFigures::firstPaintMs), medianOf(k, &ViewFigures::pageScrollMs),
                    medianOf(k, &ViewFigures::heapBytes) / 1048576.0);
    if (kinds.size() < 2) {
        std::printf("\nGridView cases: not built (framework/grid/GridView.h is not in this tree)\n");
    } else {
        for (size_t k = 1; k < kinds.size(); ++k) {
            std::printf("\n%s / %s (targets <= 1.50)\n", kinds[k].name, kinds[0].name);
            std::printf("  setModel alone              %6.2f\n",
                        medianOf(k, &ViewFigures::setModelMs) / medianOf(0, &ViewFigures::setModelMs));
            std::printf("  first paint after setModel  %6.2f\n",
                        medianOf(k, &ViewFigures::firstPaintMs) / medianOf(0, &ViewFigures::firstPaintMs));
            std::printf("  scrolling one page          %6.2f\n",
                        medianOf(k, &ViewFigures::pageScrollMs) / medianOf(0, &ViewFigures::pageScrollMs));
            std::printf("  heap added                  %6.2f\n",
                        medianOf(k, &ViewFigures::heapBytes) / medianOf(0, &ViewFigures::heapBytes));
        }
    }
    return 0;
}
