#pragma once

#include <QString>

#include <functional>

namespace zx {

struct TCreateEmplDistrsParams;
struct TCreateEmplDistrsResult;
struct TFmActionArgs;
struct TFmGridDrawArgs;
class TfmCard;

// The goods side of the waybill card: the issues of the round's goods to
// its operators, created by the server in one step, and the route's delay
// totals shown as hours and minutes.
class TWaybillGoods {
public:
    static QString actionCreateEmplDistrs(); // "Создать выдачи оператору"
    static QString pageRoute();              // "Маршрут"
    static QString pageEmplDistrs();         // "Выдачи оператору"

    // The server's creation of the issues (kernel request 1022) over the
    // cards' connection; tests stand in for it.
    static std::function<TCreateEmplDistrsResult(const TCreateEmplDistrsParams&)>& createRequest();

    // The card's action: saved first when it holds changes (the user may
    // decline), the options dialog, the request, the page of issues loaded
    // again and the count with the server's warnings shown.
    static void actionClick(TFmActionArgs& a);
    static void createEmplDistrs(TfmCard& card);

    // The footers of planned_delay and real_delay on the route page: the
    // total of the column's values, not the footer's text read back (which
    // the grid formats for the eye), as hours and minutes; an empty footer
    // stays empty.
    static void gridDrawFooter(TFmGridDrawArgs& a);
    // Minutes as hours and minutes of the whole total: 1500 is "25:00",
    // -75 "-1:15".
    static QString minutesText(qint64 minutes);
    // A footer's total of minutes ("1 500", group blanks and no-break spaces
    // allowed) as hours and minutes of the total: "25:00"; a text that is no
    // whole number comes back as it was.
    static QString delayText(const QString& footer);
};

} // namespace zx
