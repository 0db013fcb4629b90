/*
 * Builds an in-memory list of one point's documents for one day from tables that are already
 * loaded. Each source is walked for the point, its rows are matched by day, and the matches go
 * through one appender that posts them into the target dataset. Waybills come last and differ from
 * the rest: several trips can share a waybill, so their notes gather on a single row. The code
 * stored in table_id is what later selects the card for a row. The walk stops early, so every
 * source has to be ordered by point_id.
 */
#include "logistics/plan/ServiceSheduleDocList.h"

#include "core/data/DataSet.h"
#include "core/data/Field.h"
#include "core/text/InterfaceLocale.h"
#include "core/text/Translate.h"
#include "core/wire/JValue.h"
#include "logistics/plan/ServiceSheduleCells.h"

#include <QStringList>

#include <cmath>

namespace zx {

namespace {

// Gives a null pointer for a column the dataset lacks; the readers below turn that into the same
// result as a null value.
const TField* fieldOf(const TDataSet& t, const char* name) { return t.findField(QLatin1String(name)); }

bool isNull(const TDataSet& t, int64_t rec, const char* name)
{
    const TField* f = fieldOf(t, name);
    return !f || f->isNullAt(rec);
}

QString textAt(const TDataSet& t, int64_t rec, const char* name)
{
    const TField* f = fieldOf(t, name);
    return f && !f->isNullAt(rec) ? f->valueAt(rec).toString() : QString();
}

// Zero stands for a null as well as for a stored zero, which suits the "greater than 0" tests in
// tripNote().
qint64 intAt(const TDataSet& t, int64_t rec, const char* name)
{
    const TField* f = fieldOf(t, name);
    return f && !f->isNullAt(rec) ? f->intAt(rec) : 0;
}

// The day number of a date-time field; -1 when it is null.
int dayAt(const TDataSet& t, int64_t rec, const char* name)
{
    // The floor drops the time of day, so 45292.75 becomes day 45292 and compares equal to the
    // requested day. The -1 for a null matches no day number from zero up, which keeps undated
    // rows out of the list.
    const TField* f = fieldOf(t, name);
    return f && !f->isNullAt(rec) ? int(std::floor(f->valueAt(rec).toDays())) : -1;
}

QString dateTimeTextAt(const TDataSet& t, int64_t rec, const char* name)
{
    const TField* f = fieldOf(t, name);
    return f && !f->isNullAt(rec) ? DateTimeText(f->valueAt(rec).toDateTime()) : QString();
}

// Calls each(rec) for the rows of the point in a source ordered by point:
// smaller ids are passed over, the first greater one ends the walk.
template <typename Each>
void walkPoint(const TDataSet* source, int pointId, Each each)
{
    // A source that is absent or closed adds no rows, and the list is still built from the others.
    if (!source || !source->active())
        return;
    const TField* point = fieldOf(*source, "point_id");
    if (!point)
        return;
    for (int row = 0; row < source->recordCount(); ++row) {
        const int64_t rec = source->recordAt(row);
        // A null point counts as 0, so such rows are passed over when a positive point is asked
        // for.
        const qint64 id = point->isNullAt(rec) ? 0 : point->intAt(rec);
        if (id < pointId)
            continue;
        // For point 7 and ids 3, 7, 7, 9 the walk skips 3, calls each twice and stops at 9. In an
        // unordered source, rows of the point after a greater id would be lost.
        if (id > pointId)
            break;
        each(rec);
    }
}

class TDocAppender {
public:
    explicit TDocAppender(TDataSet& doc) : m_doc(doc) {}

    void add(int kind, const QString& caption, const TDataSet& source, int64_t rec, const QString& note,
             bool withEmployee)
    {
        // Taken before append(), so in a freshly emptied table the ids run 1, 2, 3 in the order
        // the documents are added.
        const int id = m_doc.recordCount() + 1;
        m_doc.append();
        set("id", TJValue(id));
        set("docType", TJValue(caption));
        set("table_id", TJValue(kind));
        copy(source, rec, "docId");
        copy(source, rec, "docNo");
        copy(source, rec, "docDt");
        // Without the flag the employee field of the new row stays unset; placings and removals
        // are added that way.
        if (withEmployee)
            copy(source, rec, "employee");
        set("note", TJValue(note));
        m_doc.post();
    }

private:
    // The target fields are looked up by name, so doc must have the layout made by createFields().
    void set(const char* name, const TJValue& value) { m_doc.fieldByName(QLatin1String(name))->setValue(value); }
    void copy(const TDataSet& source, int64_t rec, const char* name)
    {
        const TField* f = fieldOf(source, name);
        // A missing or null source value leaves the target field untouched instead of writing a
        // default.
        if (f && !f->isNullAt(rec))
            set(name, f->valueAt(rec));
    }

    TDataSet& m_doc;
};

} // namespace

void TServiceSheduleDocList::createFields(TDataSet& doc)
{
    // The dataset is closed before its fields are replaced, so calling this on a filled list
    // discards its layout.
    doc.close();
    doc.clearFields();
    doc.addField(QStringLiteral("id"), TFieldType::Integer);
    doc.addField(QStringLiteral("docType"), TFieldType::String, 255);
    doc.addField(QStringLiteral("docNo"), TFieldType::String, 50);
    doc.addField(QStringLiteral("docDt"), TFieldType::DateTime);
    doc.addField(QStringLiteral("note"), TFieldType::Memo);
    doc.addField(QStringLiteral("table_id"), TFieldType::Integer);
    doc.addField(QStringLiteral("docId"), TFieldType::Integer);
    doc.addField(QStringLiteral("employee"), TFieldType::String, 255);
    doc.open();
}

QString TServiceSheduleDocList::tripNote(const TDataSet& trip, int64_t rec)
{
    QStringList actions;
    if (intAt(trip, rec, "planned_vmService_count") > 0)
        actions << Translate(QStringLiteral("Обслуживание ТА"));
    if (intAt(trip, rec, "hasVmPlacing") > 0)
        actions << Translate(QStringLiteral("Установка ТА"));
    if (intAt(trip, rec, "hasVmRemoval") > 0)
        actions << Translate(QStringLiteral("Снятие ТА"));
    if (intAt(trip, rec, "hasServiceRequest") > 0)
        actions << Translate(QStringLiteral("Сервисная заявка"));
    // A trip numbered 12 with service and placing starts as "Поездка №12 (Обслуживание ТА,
    // Установка ТА). Прибытие: ".
    QString note = TranslateFmt(QStringLiteral("Поездка №%"), {textAt(trip, rec, "trip_no")}) + QStringLiteral(" (")
                   + actions.join(QStringLiteral(", ")) + QStringLiteral("). ") + Translate(QStringLiteral("Прибытие: "))
                   + dateTimeTextAt(trip, rec, "planned_arrival_dt") + Translate(QStringLiteral(" (плановое)"));
    if (!isNull(trip, rec, "real_arrival_dt"))
        note += QStringLiteral(" / ") + dateTimeTextAt(trip, rec, "real_arrival_dt")
                + Translate(QStringLiteral(" (фактическое)"));
    // The closing ". " lets build() append the next trip's note directly after this one.
    return note + QStringLiteral(". ");
}

void TServiceSheduleDocList::build(TDataSet& doc, int pointId, int day, const TServiceSheduleSources& sources,
                                   const TCaptionOf& captionOf)
{
    // The layout is made just once; a dataset that already has fields keeps them and is merely
    // opened if closed.
    if (doc.fieldCount() == 0)
        createFields(doc);
    if (!doc.active())
        doc.open();
    doc.disableControls();
    // The destructor turns the controls back on at every way out of build(), including an
    // exception thrown in one of the walks.
    struct TEnable {
        TDataSet& t;
        ~TEnable() { t.enableControls(); }
    } enable{doc};
    doc.emptyTable();
    TDocAppender add(doc);

    const QString serviceCaption = captionOf(QStringLiteral("tbDocVmService"));
    walkPoint(sources.vmService, pointId, [&](int64_t rec) {
        if (dayAt(*sources.vmService, rec, "docDate") == day)
            add.add(dkVmService, serviceCaption, *sources.vmService, rec, textAt(*sources.vmService, rec, "vmServiceKind"),
                    true);
    });
    const QString placingCaption = captionOf(QStringLiteral("tbDocVmPlacing"));
    walkPoint(sources.placing, pointId, [&](int64_t rec) {
        const TDataSet& t = *sources.placing;
        if (dayAt(t, rec, "docDate") != day)
            return;
        // The location is optional: with it the note reads "ТА: X. Местоположение: Y", without it
        // just "ТА: X".
        QString note = Translate(QStringLiteral("ТА: ")) + textAt(t, rec, "vm");
        const QString location = textAt(t, rec, "location");
        if (!location.isEmpty())
            note += QStringLiteral(". ") + Translate(QStringLiteral("Местоположение: ")) + location;
        add.add(dkVmPlacing, placingCaption, t, rec, note, false);
    });
    const QString removalCaption = captionOf(QStringLiteral("tbDocVmRemoval"));
    walkPoint(sources.removal, pointId, [&](int64_t rec) {
        const TDataSet& t = *sources.removal;
        if (dayAt(t, rec, "docDate") != day)
            return;
        add.add(dkVmRemoval, removalCaption, t, rec,
                Translate(QStringLiteral("ТА: ")) + textAt(t, rec, "vm") + QStringLiteral(". ")
                    + Translate(QStringLiteral("На склад: ")) + textAt(t, rec, "warehouse"),
                false);
    });
    const QString requestCaption = captionOf(QStringLiteral("tbDocServiceRequest"));
    walkPoint(sources.serviceRequest, pointId, [&](int64_t rec) {
        const TDataSet& t = *sources.serviceRequest;
        // Listed on the day it was planned for and on the day it was done.
        if (dayAt(t, rec, "execDt") != day && dayAt(t, rec, "planned_arrival_dt") != day)
            return;
        add.add(dkServiceRequest, requestCaption, t, rec, textAt(t, rec, "serviceWorkType"), true);
    });
    const QString waybillCaption = captionOf(QStringLiteral("tbDocWaybill"));
    // Tells the first row from a repeat: without the flag, a first trip with id 0 and number 0
    // would equal the initial values and be dropped.
    bool havePrevious = false;
    qint64 previousId = 0, previousTrip = 0;
    walkPoint(sources.trip, pointId, [&](int64_t rec) {
        const TDataSet& t = *sources.trip;
        const qint64 id = intAt(t, rec, "id");
        const qint64 tripNo = intAt(t, rec, "trip_no");
        // The trip comes once per order or request it carries.
        const bool repeated = havePrevious && id == previousId && tripNo == previousTrip;
        // Remembered before the day test, so the comparison is with the row directly above even
        // when that row belongs to another day. Only adjacent repeats are recognised: (5,1),
        // (5,1), (5,2) yields two trips.
        havePrevious = true;
        previousId = id;
        previousTrip = tripNo;
        if (repeated || dayAt(t, rec, "planned_arrival_dt") != day)
            return;
        const TJValue docId(intAt(t, rec, "docId"));
        // The kind is part of the key because documents of different kinds may have the same
        // docId. With two trips of waybill 40 on the day, the first adds the row and the second
        // finds it here.
        if (doc.locate(QStringLiteral("table_id;docId"), {TJValue(int(dkWaybill)), docId})) {
            doc.edit();
        } else {
            add.add(dkWaybill, waybillCaption, t, rec, QString(), true);
            // edit() works on the current row, so the row just added is made current by its key
            // before its note is changed.
            doc.locate(QStringLiteral("table_id;docId"), {TJValue(int(dkWaybill)), docId});
            doc.edit();
        }
        TField* note = doc.fieldByName(QStringLiteral("note"));
        // Appends rather than replaces, so the notes of earlier trips on the same waybill survive.
        note->setAsString(note->asString() + tripNote(t, rec));
        doc.post();
    });
    doc.first();
}

// Switches on a plain int, so a kind added to TKind without a case here falls through to the empty
// name.
QString TServiceSheduleDocList::cardInterface(int kind)
{
    switch (kind) {
    case dkVmService:
        return QStringLiteral("fiDocVMServiceCard");
    case dkWaybill:
        return QStringLiteral("fiDocWaybillCard");
    case dkVmPlacing:
        return QStringLiteral("fiDocVMPlacingCard");
    case dkVmRemoval:
        return QStringLiteral("fiDocVMRemovalCard");
    case dkServiceRequest:
        return QStringLiteral("fiDocServiceRequestCard");
    default:
        return QString();
    }
}

} // namespace zx
