#pragma once

#include <QDate>
#include <QDateTime>
#include <QHash>
#include <QSet>
#include <QString>
#include <QStringList>

#include <utility>
#include <vector>

namespace zx {

// Times are day numbers (days since 30.12.1899, the time of day as the
// fraction), as the server's timestamps are kept on the client.
double VmErrorDayNumber(const QDateTime& dateTime);
QDateTime VmErrorDateTime(double dayNumber);
// A span in days rounded to whole seconds, ties to even.
double RoundToSecond(double days);

// Where a machine stood: the point columns an error piece takes from the
// placement in force. Ids are 0 when empty.
struct TVmErrorPoint {
    int point_id = 0;
    QString point;
    QString point_code;
    QString town;
    int pointType_id = 0;
    QString pointType;
    int employee_id = 0;
    QString employee;
    int subdivision_id = 0;
    QString subdivision;
    int firm_id = 0;
    QString firm;
    QString firm_code;
    int shedule_works_on_holiday = 0;
};

// One row of the error table, and of the working table built from it.
struct TVmErrorRow {
    QString id;
    int vm_id = 0;
    QString serialNumber;
    int vmModel_id = 0;
    QString vmModel;
    double tm = 0;
    QString error_code;
    QString vm_code;
    double end_tm = 0;
    QString error;
    TVmErrorPoint place;
    int is_new = 1;
};

// One change of a machine's place; a removal has no point.
struct TVmPlacementRow {
    int vm_id = 0;
    double docDt = 0;
    TVmErrorPoint place;
    int vmModel_id = 0;
    double duration = 0;
};

struct TVmInterval {
    double start = 0;
    double end = 0;
    bool operator==(const TVmInterval& o) const { return start == o.start && end == o.end; }
};
using TIntervalArray = std::vector<TVmInterval>;

// The user's choices that decide which pieces are downtime.
struct TVmErrorOptions {
    QDate date1;
    QDate date2;
    bool shutdown = true;    // "0*1"
    bool noResponse = true;  // "0*2"
    bool lowChange = true;   // "0*5"
    bool ignoredOn = false;
    QStringList ignored;
    bool minDurationOn = false;
    int minDuration = 10;    // minutes
    bool workDaysOnly = true;
    bool windowOn = true;
    double windowStart = 20.0 / 24;
    double windowEnd = 8.0 / 24;
};

// The pseudo-errors the client makes of a machine's state, not of its own
// error list.
inline constexpr const char* kVmErrorShutdown = "0*1";
inline constexpr const char* kVmErrorNoResponse = "0*2";
inline constexpr const char* kVmErrorLowChange = "0*5";
bool IsVmPseudoError(const QString& code);

// The three statements of one load. login decides whether the user's firm
// and machine rights narrow them (everybody but "admin").
struct TVmErrorStatements {
    QString errors;
    QString placements;
    QString holidays;
};
TVmErrorStatements VmErrorStatements(const QDate& date1, const QDate& date2, const QString& login, int userId);

// The overlap correction of one machine's pieces: wherever k pieces overlap
// for a span t a row of -(k - 1) * t goes to the target, so the machine's
// downtime is the length of the union of its pieces.
class TSuperposition {
public:
    TSuperposition(const std::vector<TVmErrorRow>* source, std::vector<TVmErrorRow>* target);
    ~TSuperposition();

    void clear();
    void add(const QString& sourceId, double start, double end);
    // Raises "Source record not found (TSuperposition.run)." for an id the
    // source does not hold.
    void run();
    int eventCount() const { return int(m_events.size()); }

    // The source rows by id; the owner sets it again when the source changed.
    void setSourceIndex(const QHash<QString, int>* index) { m_index = index; }

private:
    struct TEvent {
        QString sourceId;
        double tm = 0;
        int delta = 0;
        double duration = 0;
    };
    const std::vector<TVmErrorRow>* m_source;
    std::vector<TVmErrorRow>* m_target;
    const QHash<QString, int>* m_index = nullptr;
    std::vector<TEvent> m_events;
};

// The loaded tables of a period and the working table built from them by the
// options: everything of the analysis that needs no server.
class TVmErrorIntervals {
public:
    TVmErrorIntervals();

    // The three tables as the server gave them; prepares the placements
    // (repeats dropped, durations, total location) and splits the errors
    // where their machines changed place.
    void load(const TVmErrorOptions& options, std::vector<TVmErrorRow> errors,
              std::vector<TVmPlacementRow> placements, const QList<QDate>& holidays);

    // Steps of the load, open for the tests.
    static void dropRepeatedPlacements(std::vector<TVmPlacementRow>& placements);
    // Returns the total location (days).
    static double placementDurations(std::vector<TVmPlacementRow>& placements, const QDate& date1,
                                     const QDate& date2);
    static void splitAtPlacements(std::vector<TVmErrorRow>& errors, const std::vector<TVmPlacementRow>& placements);

    bool acceptError(const TVmErrorRow& row) const;
    TIntervalArray splitByWorkdays(bool worksOnHolidays, double start, double end) const;
    TIntervalArray splitByWindow(double start, double end) const;

    // The working table anew from the error table and the options.
    void buildWorking();

    TVmErrorOptions options;
    std::vector<TVmErrorRow> table;
    std::vector<TVmPlacementRow> tbInfo;
    QSet<int> holidays; // whole day numbers
    std::vector<TVmErrorRow> tbTemp;
    double totalLocation = 0;

private:
    QHash<QString, int> m_tableIndex;
    TSuperposition m_superposition;
};

} // namespace zx
