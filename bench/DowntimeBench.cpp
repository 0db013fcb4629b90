// The downtime analysis rebuilt after an option change: the working table cut
// and corrected for overlaps and the result tree grouped by point, machine
// and error with every row's location, beside a plain sort of the same
// working rows by the same keys, in the same run.
//
//   zx_bench_downtime [--runs K] [--machines N]
//
// The fleet has the shape of the generated one (bench/FleetGenerator.h): a
// point per 10 machines in three subdivisions, one machine in 25 in a
// warehouse; N machines (5,000 unless given) with a month of intervals,
// three to six a day, some overlapping, and a move of one machine in ten to
// another point in mid-month. Each run measures both in an order that flips
// every run and prints their seconds and ratio; the end gives the medians.

#include "analysis/downtime/VmErrorIntervals.h"
#include "analysis/downtime/VmErrorTree.h"

#include <QCoreApplication>
#include <QDateTime>
#include <QElapsedTimer>
#include <QStringList>

#include <algorithm>
#include <cstdio>
#include <random>
#include <vector>

using namespace zx;

namespace {

struct Month {
    std::vector<TVmErrorRow> errors;
    std::vector<TVmPlacementRow> placements;
    QList<QDate> holidays;
    TVmErrorOptions options;
};

Month generate(int machines)
{
    Month m;
    m.options.date1 = QDate(2026, 11, 1);
    m.options.date2 = QDate(2026, 11, 30);
    for (int d = 1; d <= 30; ++d)
        if (QDate(2026, 11, d).dayOfWeek() >= 6)
            m.holidays << QDate(2026, 11, d);
    const double start = VmErrorDayNumber(QDateTime(m.options.date1, QTime(0, 0)));
    std::mt19937 rng(7);
    const char* texts[] = {"Нет воды", "Ошибка купюроприёмника", "Застрял стакан", "Ошибка мотора 14", "Перегрев бойлера"};
    int id = 1;
    for (int n = 1; n <= machines; ++n) {
        const int vm = 100000 + n;
        const int pointNo = (n - 1) / 10 + 1;
        if (n % 25 == 0)
            continue; // in a warehouse
        const auto place = [&](int p) {
            TVmErrorPoint pt;
            pt.point_id = 10000 + p;
            pt.point = QStringLiteral("Точка %1").arg(p);
            pt.subdivision_id = 1 + p % 3;
            pt.firm_id = pt.subdivision_id == 3 ? 2 : 1;
            pt.town = pt.firm_id == 2 ? QStringLiteral("Мытищи") : QStringLiteral("Москва");
            pt.shedule_works_on_holiday = p % 4 == 0 ? 1 : 0;
            return pt;
        };
        TVmPlacementRow first;
        first.vm_id = vm;
        first.docDt = start - 1.0 / 86400;
        first.place = place(pointNo);
        first.vmModel_id = 5 + n % 5;
        m.placements.push_back(first);
        if (n % 10 == 0) {
            TVmPlacementRow moved = first;
            moved.docDt = start + 15.5;
            moved.place = place(pointNo + 1);
            m.placements.push_back(moved);
        }
        for (int day = 0; day < 30; ++day) {
            const int count = 3 + int(rng() % 4);
            double t = start + day + (rng() % 600) / 1440.0;
            for (int k = 0; k < count; ++k) {
                TVmErrorRow r;
                r.id = QString::number(id++);
                r.vm_id = vm;
                r.vmModel_id = first.vmModel_id;
                r.vmModel = QStringLiteral("Модель %1").arg(r.vmModel_id);
                r.serialNumber = QStringLiteral("SN-%1").arg(n);
                r.tm = t;
                r.end_tm = t + (5 + rng() % 240) / 1440.0;
                r.error_code = QStringLiteral("E%1").arg(k % 5);
                r.error = QString::fromUtf8(texts[k % 5]);
                // Every third one overlaps the next.
                t = k % 3 == 0 ? r.end_tm - 2.0 / 1440 : r.end_tm + (rng() % 120) / 1440.0;
                m.errors.push_back(std::move(r));
            }
        }
    }
    return m;
}

double median(std::vector<double> v)
{
    std::sort(v.begin(), v.end());
    return v.empty() ? 0 : v[v.size() / 2];
}

} // namespace

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    int runs = 5;
    int machines = 5000;
    const QStringList args = app.arguments();
    for (int i = 1; i + 1 < args.size(); ++i) {
        if (args[i] == QLatin1String("--runs"))
            runs = std::max(1, args[i + 1].toInt());
        if (args[i] == QLatin1String("--machines"))
            machines = std::max(10, args[i + 1].toInt());
    }
    Month month = generate(machines);
    TVmErrorIntervals engine;
    engine.load(month.options, month.errors, month.placements, month.holidays);
    const QStringList y = {QStringLiteral("point"), QStringLiteral("vm"), QStringLiteral("error")};
    std::printf("machines %d, intervals %zu, placements %zu\n", machines, month.errors.size(), month.placements.size());

    std::vector<double> rebuild, sorting, ratios;
    for (int run = 0; run < runs; ++run) {
        double a = 0, b = 0;
        const auto measureRebuild = [&] {
            QElapsedTimer t;
            t.start();
            engine.options.minDuration = run % 2 ? 10 : 15;
            engine.options.minDurationOn = true;
            engine.buildWorking();
            TVmErrorTree tree;
            tree.build(engine.tbTemp, engine.tbInfo, y, {});
            a = t.nsecsElapsed() / 1e9;
        };
        const auto measureSort = [&] {
            std::vector<TVmErrorRow> rows = engine.tbTemp;
            QElapsedTimer t;
            t.start();
            std::stable_sort(rows.begin(), rows.end(), [](const TVmErrorRow& l, const TVmErrorRow& r) {
                if (l.place.point_id != r.place.point_id)
                    return l.place.point_id < r.place.point_id;
                if (l.vm_id != r.vm_id)
                    return l.vm_id < r.vm_id;
                const int c = QString::compare(l.error, r.error);
                if (c != 0)
                    return c < 0;
                return l.tm < r.tm;
            });
            b = t.nsecsElapsed() / 1e9;
        };
        if (run % 2) {
            measureSort();
            measureRebuild();
        } else {
            measureRebuild();
            measureSort();
        }
        rebuild.push_back(a);
        sorting.push_back(b);
        ratios.push_back(b > 0 ? a / b : 0);
        std::printf("run %d: rebuild %.3f s, sort %.3f s, ratio %.2f\n", run + 1, a, b, ratios.back());
    }
    std::printf("median: rebuild %.3f s, sort %.3f s, ratio %.2f\n", median(rebuild), median(sorting), median(ratios));
    return 0;
}
