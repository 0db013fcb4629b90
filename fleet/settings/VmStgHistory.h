#pragma once

#include <QDateTime>
#include <QList>
#include <QString>

namespace zx {

class TDataSet;

// What the settings history of a machine compares and for which cell: the
// four kinds of change, and at most one of the three cell filters.
struct TVmStgHistoryOptions {
    bool nomenclature = false; // "Ассортимент"
    bool filler = false;       // "Ингредиенты"
    bool receipt = false;      // "Рецептура напитков"
    bool price = false;        // "Цены"
    bool drinkOn = false;
    int drink = 1;
    bool snackOn = false;
    int snack = 11;
    bool containerOn = false;
    int container = 1;
};

// The condition on a cell line and its line in the previous document; "0=1"
// when no kind of cell change is asked for.
QString vmStgHistoryCondition(const TVmStgHistoryOptions& o);
// The cell lines and the container lines of the machine's documents of a
// period (the period's bounds are the two parameters).
QString vmStgHistorySaleSql(const TVmStgHistoryOptions& o, int vmId);
QString vmStgHistoryFillerSql(const TVmStgHistoryOptions& o, int vmId);
// What the filter field shows: the switched-on filter with its number.
QString vmStgHistoryFilterText(const TVmStgHistoryOptions& o);

// One document of the history with the account of its changes.
struct TVmStgHistoryRow {
    int id = 0;
    QString docNo;
    QDateTime docDt;
    int isActual = 0;
    QString point;
    bool productChanged = false;
    bool fillerChanged = false;
    bool priceChanged = false;
    bool receiptChanged = false;
    QString changes;
};

// The documents in the order the cell lines and then the container lines
// find them; fillers may be null when the containers were not asked for.
QList<TVmStgHistoryRow> vmStgHistoryRows(TDataSet& sales, TDataSet* fillers, const TVmStgHistoryOptions& o);

} // namespace zx
