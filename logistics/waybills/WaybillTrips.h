#pragma once

#include <QString>

#include <functional>
#include <optional>

class QWidget;

namespace zx {

class TDataSet;
class TJClient;
class TJTable;
class TfmCard;

// The three pages of a waybill card that refer to each other by trip number:
// the trips ("Маршрут"), the orders ("Наряды") and the requests
// ("Сервисные заявки"). A page the card lacks is null.
struct TWaybillTripTables {
    TJTable* trips = nullptr;
    TJTable* orders = nullptr;
    TJTable* requests = nullptr;
};

// A change of trip numbers over the pages: while it lasts the pages show
// nothing of it; each walk goes over a page's rows in their stored order
// (a sorted grid would reorder the rows under the walk), posts every row
// it changed and puts the page back on the row it stood at.
class TWaybillTripWalk {
public:
    explicit TWaybillTripWalk(const TWaybillTripTables& t);
    ~TWaybillTripWalk();
    TWaybillTripWalk(const TWaybillTripWalk&) = delete;
    TWaybillTripWalk& operator=(const TWaybillTripWalk&) = delete;

    void each(TJTable* table, const std::function<void(TDataSet& row)>& change);

private:
    TWaybillTripTables m_t;
};

// What the waybill card does with its trips: places new orders and requests
// on them, deletes and moves them, and sets or clears a row's trip, keeping
// every number on the three pages pointing at the same stop.
class TWaybillTrips {
public:
    static TWaybillTripTables tablesOf(TfmCard& card);

    // A new order row (prefix "from_" for its loading, "to_" for its
    // unloading): onto the trip to the same sender (recipient), or onto a
    // new last trip there; nothing when the side is planned already, is
    // recorded in some waybill, or names no destination.
    static void placeOrderOnTrip(const TWaybillTripTables& t, TDataSet& order, const QString& prefix);
    // A new request row: onto the trip to its point, or a new last trip
    // there; the point's table id and caption come from the schema.
    static void placeRequestOnTrip(const TWaybillTripTables& t, TDataSet& request, TJClient* client);

    // The current trip deleted after the user's Yes: what was on it has no
    // trip any more, the later trips come one earlier. False: nothing done.
    static bool deleteTrip(const TWaybillTripTables& t);

    // The current trip moved to `target` through an editor never shown;
    // nothing with fewer than two trips.
    static void moveTrip(const TWaybillTripTables& t, TJClient* client, int target);
    enum TMove { MoveFirst, MoveUp, MoveDown, MoveLast };
    // The number buttons: first, one earlier, one later, last; a step that
    // would leave the waybill does nothing.
    static void moveTrip(const TWaybillTripTables& t, TJClient* client, TMove move);

    // The trip-number column's buttons on an order (prefix "from_" or
    // "to_") or a request (empty prefix) row: 0 chooses a trip, 1 clears it.
    static void tripButton(const TWaybillTripTables& t, TJClient* client, TJTable& row, const QString& prefix,
                           int button, QWidget* parent);
    static void clearTrip(TDataSet& row, const QString& prefix);
    // A renumbered loading, unloading or request (field "from_trip_no",
    // "to_trip_no" or "trip_no"): it stays on the same stop, so a done one
    // stays done, which the page rule that plans whatever gets a number
    // would undo. An emptied number empties the status by that rule.
    static void renumberRef(TDataSet& row, const QString& tripField, std::optional<int> value);

    // The trips page's editor: a new trip, or the current one when the page
    // has rows. The editor opens modally.
    static void editTrip(const TWaybillTripTables& t, TJClient* client, bool newTrip, QWidget* parent);

    // What the card's pages get of the trips: the second button (clear) of
    // the trip-number columns and the four number buttons of "Маршрут".
    static void setUpCard(TfmCard& card, TJClient* client);
    static QString hintFirst();  // "Установить первый номер"
    static QString hintUp();     // "Уменьшить номер"
    static QString hintDown();   // "Увеличить номер"
    static QString hintLast();   // "Установить последний номер"
};

} // namespace zx
