#pragma once

#include <QString>

#include <functional>

namespace zx {

class TDataSet;
struct TServiceSheduleSources;

// The documents of one point on one day under the service plan, built on
// the client from the tables the plan has loaded: visits, placings,
// removals, departure requests and the waybills whose trips come there.
class TServiceSheduleDocList {
public:
    // The kind codes of `table_id`: what the list opens a row with, not a
    // database table id.
    enum TKind : int { dkVmService = 1, dkWaybill = 2, dkVmPlacing = 3, dkVmRemoval = 4, dkServiceRequest = 5 };

    // The caption of a database table by its name.
    using TCaptionOf = std::function<QString(const QString& tableName)>;

    // id, docType, docNo, docDt, note, table_id, docId, employee; opened.
    static void createFields(TDataSet& doc);
    // Empties doc and fills it with the point's documents of the day (a day
    // number) in source order; ends on its first row.
    static void build(TDataSet& doc, int pointId, int day, const TServiceSheduleSources& sources,
                      const TCaptionOf& captionOf);
    // What a trip adds to its waybill's note: "Поездка №N (actions).
    // Прибытие: planned (плановое)[ / real (фактическое)]. ".
    static QString tripNote(const TDataSet& trip, int64_t rec);
    // The card that opens a row of the kind; empty for an unknown kind.
    static QString cardInterface(int kind);
};

} // namespace zx
