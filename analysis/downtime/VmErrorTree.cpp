/*
 * Groups error pieces into a tree of result rows and sets the downtime of each row against the
 * time machines stood in matching places. The build sorts the pieces by their key texts, opens a
 * row wherever a key changes, adds each piece to the deepest row, rolls the sums up level by level
 * and then works out location and percent. A row's id is its key path, and the parent links,
 * location sums and detail rows all read their keys back from it. Detail rows are added on request
 * after a build, from the same pieces.
 */
#include "analysis/downtime/VmErrorTree.h"

#include "core/data/Field.h"
#include "core/text/Error.h"
#include "core/text/Translate.h"

#include <QLocale>

#include <algorithm>
#include <cmath>

namespace zx {

namespace {

// Joins the keys of a path and splits them again, so reading an id back relies on key texts that
// hold no tab.
const QChar kTab(u'\t');
// Stands for "no value yet": no key text holds it.
const QString kMarker(QChar(u'\0'));
// Stands in a location path where an error key is: the error never narrows
// the location.
const QString kAnyError(QChar(u'\x01'));

enum TKey { kFirmId, kSubdivisionId, kTown, kPointTypeId, kPointId, kEmployeeId, kVmId, kVmModelId, kError };

// The lookup is in lower case because the field table writes "pointType_id" while the hash holds
// "pointtype_id". A column not found here counts as the error key.
TKey keyOf(const QString& column)
{
    static const QHash<QString, TKey> keys = {
        {QStringLiteral("firm_id"), kFirmId},         {QStringLiteral("subdivision_id"), kSubdivisionId},
        {QStringLiteral("town"), kTown},              {QStringLiteral("pointtype_id"), kPointTypeId},
        {QStringLiteral("point_id"), kPointId},       {QStringLiteral("employee_id"), kEmployeeId},
        {QStringLiteral("vm_id"), kVmId},             {QStringLiteral("vmmodel_id"), kVmModelId},
        {QStringLiteral("error"), kError}};
    return keys.value(column.toLower(), kError);
}

// Id 0 becomes an empty key, so pieces without, say, an employee form a group of their own instead
// of one called "0".
QString idText(int id)
{
    return id ? QString::number(id) : QString();
}

// Takes the parts instead of a row because error pieces and placements both need the same key
// texts: a location is found only when the two paths are equal character by character.
QString keyText(const TVmErrorPoint& place, int vmId, int modelId, const QString& error, TKey key)
{
    switch (key) {
    case kFirmId: return idText(place.firm_id);
    case kSubdivisionId: return idText(place.subdivision_id);
    case kTown: return place.town;
    case kPointTypeId: return idText(place.pointType_id);
    case kPointId: return idText(place.point_id);
    case kEmployeeId: return idText(place.employee_id);
    case kVmId: return idText(vmId);
    case kVmModelId: return idText(modelId);
    case kError: return error;
    }
    return QString();
}

TKey fieldKey(int field)
{
    return keyOf(QLatin1String(VmErrorFields()[size_t(field)].keyColumn));
}

QString rowKey(const TVmErrorRow& row, int field)
{
    return keyText(row.place, row.vm_id, row.vmModel_id, row.error, fieldKey(field));
}

} // namespace

// The position in this list is the field number used everywhere, and VmErrorDisplayText switches
// on the same numbers, so both must change together. Fields that share a key column, such as firm
// and firm_code, group alike and differ only in the text shown.
const std::vector<TVmErrorField>& VmErrorFields()
{
    static const std::vector<TVmErrorField> fields = {
        {"firm", "Организация", "firm_id"},
        {"firm_code", "Код организации", "firm_id"},
        {"subdivision", "Подразделение", "subdivision_id"},
        {"town", "Город", "town"},
        {"pointType", "Тип торговой точки", "pointType_id"},
        {"point", "Торговая точка", "point_id"},
        {"point_code", "Код торговой точки", "point_id"},
        {"employee", "Оператор", "employee_id"},
        {"vm", "ТА", "vm_id"},
        {"vmModel", "Модель", "vmModel_id"},
        {"serialNumber", "Серийный номер", "vm_id"},
        {"vm_code", "Код ТА", "vm_id"},
        {"error", "Ошибка", "error"},
    };
    return fields;
}

// Gives -1 for an unknown name; build skips such names.
int VmErrorFieldIndex(const QString& name)
{
    const auto& fields = VmErrorFields();
    for (size_t i = 0; i < fields.size(); ++i)
        if (name.compare(QLatin1String(fields[i].name), Qt::CaseInsensitive) == 0)
            return int(i);
    return -1;
}

QString VmErrorKeyText(const TVmErrorRow& row, const QString& keyColumn)
{
    return keyText(row.place, row.vm_id, row.vmModel_id, row.error, keyOf(keyColumn));
}

QString VmErrorDisplayText(const TVmErrorRow& row, int field)
{
    switch (field) {
    case 0: return row.place.firm;
    case 1: return row.place.firm_code;
    case 2: return row.place.subdivision;
    case 3: return row.place.town;
    case 4: return row.place.pointType;
    case 5: return row.place.point;
    case 6: return row.place.point_code;
    case 7: return row.place.employee;
    case 8: return TranslateFmt(QStringLiteral("% №%"), {row.vmModel, row.serialNumber});
    case 9: return row.vmModel;
    case 10: return row.serialNumber;
    case 11: return row.vm_code;
    case 12: return row.error;
    default: return QString();
    }
}

// Leading zero units and trailing zero units are left out, but a zero between two others stays:
// one day and five seconds reads "1 д 0 ч 0 мин 5 с". With whole days the day number carries the
// sign, so -1.5 gives days -1 and 12 hours.
QString formatDuration(double x)
{
    // Whole milliseconds first, so that 90 s stored as a day fraction reads
    // 1 min 30 s and not 1 min 29 s.
    const qint64 totalMs = qint64(std::llround(std::fabs(x) * 86400000.0));
    const qint64 wholeDays = totalMs / 86400000;
    const qint64 days = x < 0 ? -wholeDays : wholeDays;
    // Milliseconds short of a full second are dropped here: 1999 ms reads as 1 s.
    const qint64 rest = (totalMs % 86400000) / 1000;
    const int h = int(rest / 3600);
    const int m = int(rest / 60 % 60);
    const int s = int(rest % 60);
    if (days != 0) {
        const QString d = FormatFloat(QStringLiteral("###,###,##0"), double(days));
        if (s != 0)
            return TranslateFmt(QStringLiteral("% д % ч % мин % с"), {d, h, m, s});
        if (m != 0)
            return TranslateFmt(QStringLiteral("% д % ч % мин"), {d, h, m});
        if (h != 0)
            return TranslateFmt(QStringLiteral("% д % ч"), {d, h});
        return TranslateFmt(QStringLiteral("% д"), {d});
    }
    // Below one second the text is zero seconds, and the check on totalMs keeps it from reading as
    // minus zero.
    const QString sign = x < 0 && totalMs >= 1000 ? QStringLiteral("-") : QString();
    if (h != 0) {
        if (s != 0)
            return sign + TranslateFmt(QStringLiteral("% ч % мин % с"), {h, m, s});
        if (m != 0)
            return sign + TranslateFmt(QStringLiteral("% ч % мин"), {h, m});
        return sign + TranslateFmt(QStringLiteral("% ч"), {h});
    }
    if (m == 0)
        return sign + TranslateFmt(QStringLiteral("% с"), {s});
    if (s != 0)
        return sign + TranslateFmt(QStringLiteral("% мин % с"), {m, s});
    return sign + TranslateFmt(QStringLiteral("% мин"), {m});
}

QString TVmErrorTree::treeCaption() const
{
    QStringList captions;
    for (int f : m_y)
        captions << Translate(QString::fromUtf8(VmErrorFields()[size_t(f)].caption));
    return captions.join(QStringLiteral(" / "));
}

QStringList TVmErrorTree::additionalCaptions() const
{
    QStringList captions;
    for (int f : m_additional)
        captions << Translate(QString::fromUtf8(VmErrorFields()[size_t(f)].caption));
    return captions;
}

// Only the addresses of both tables are kept, and addDetailRows and locationDuration read through
// them later, so the tables must outlive the tree's use and stay unchanged until the next build.
void TVmErrorTree::build(const std::vector<TVmErrorRow>& working, const std::vector<TVmPlacementRow>& placements,
                         const QStringList& yFields, const QStringList& additionalFields)
{
    rows.clear();
    m_index.clear();
    totalCount = 0;
    totalDowntime = 0;
    m_y.clear();
    m_additional.clear();
    for (const QString& name : yFields)
        if (const int f = VmErrorFieldIndex(name); f >= 0)
            m_y.push_back(f);
    // Column f[0] holds the tree text and additional field j goes to f[j + 1], hence the limit of
    // one less than the text columns. Names beyond it are dropped silently.
    for (const QString& name : additionalFields)
        if (const int f = VmErrorFieldIndex(name); f >= 0 && m_additional.size() < size_t(kVmErrorTextColumns - 1))
            m_additional.push_back(f);
    m_working = &working;
    m_placements = &placements;
    // Must come after both field lists are filled, since the paths it sums by are made from them.
    indexPlacements();
    if (m_y.empty())
        return;

    // The pieces in the order of their keys; the keys are made once per piece.
    const size_t nY = m_y.size();
    const size_t nA = m_additional.size();
    const size_t width = nY + nA;
    // One flat array: key k of piece r is at r * width + k, tree fields first, then additional
    // ones.
    std::vector<QString> keys(working.size() * width);
    for (size_t r = 0; r < working.size(); ++r) {
        for (size_t i = 0; i < nY; ++i)
            keys[r * width + i] = rowKey(working[r], m_y[i]);
        for (size_t j = 0; j < nA; ++j)
            keys[r * width + nY + j] = rowKey(working[r], m_additional[j]);
    }
    std::vector<int> order(working.size());
    for (size_t r = 0; r < order.size(); ++r)
        order[r] = int(r);
    // Sorting puts pieces with equal keys side by side, which lets the single pass below open each
    // group once. Keys compare as text, so id "10" comes before "9"; within a group the pieces go
    // by start time.
    std::stable_sort(order.begin(), order.end(), [&](int a, int b) {
        for (size_t k = 0; k < width; ++k) {
            const int c = QString::compare(keys[size_t(a) * width + k], keys[size_t(b) * width + k]);
            if (c != 0)
                return c < 0;
        }
        return working[size_t(a)].tm < working[size_t(b)].tm;
    });

    // Starting from the marker makes the first piece open a row at every level, even where its key
    // is empty.
    std::vector<QString> curY(nY, kMarker);
    std::vector<QString> curA(nA, kMarker);
    // The index stores positions in rows, which hold because rows are only appended until the next
    // build.
    const auto appendRow = [&](TVmErrorResultRow row) {
        m_index.insert(row.id, int(rows.size()));
        rows.push_back(std::move(row));
    };
    const auto setAdditional = [&](const TVmErrorRow& w, int r, QString& path, TVmErrorResultRow& row) {
        for (size_t j = 0; j < nA; ++j) {
            curA[j] = keys[size_t(r) * width + nY + j];
            path += kTab + curA[j];
            row.f[j + 1] = VmErrorDisplayText(w, m_additional[j]);
        }
    };
    for (const int r : order) {
        const TVmErrorRow& w = working[size_t(r)];
        QString path;
        for (size_t i = 0; i < nY; ++i) {
            const QString& v = keys[size_t(r) * width + i];
            if (v != curY[i]) {
                curY[i] = v;
                // Forgetting the deeper keys forces new rows below a changed one. With firm and
                // town as levels, going from 1, A to 2, A must open town A again under firm 2
                // although the town text is the same.
                for (size_t k = i + 1; k < nY; ++k)
                    curY[k] = kMarker;
                std::fill(curA.begin(), curA.end(), kMarker);
                TVmErrorResultRow row;
                row.level = int(i);
                if (i > 0) {
                    row.parent_id = path;
                    path += kTab;
                }
                path += v;
                // Only the deepest level carries the additional keys in its id. This call also
                // records them as current, so the loop further down opens no second row for the
                // same piece.
                if (i + 1 == nY)
                    setAdditional(w, r, path, row);
                row.id = path;
                row.f[0] = VmErrorDisplayText(w, m_y[i]);
                appendRow(std::move(row));
            } else {
                if (i > 0)
                    path += kTab;
                path += v;
            }
        }
        // Reached with all tree keys settled: a new combination of additional keys opens another
        // deepest row under the same parent. One row takes all the additional columns at once,
        // hence the break.
        for (size_t j = 0; j < nA; ++j) {
            if (keys[size_t(r) * width + nY + j] == curA[j])
                continue;
            TVmErrorResultRow row;
            row.level = int(nY - 1);
            QStringList above;
            for (size_t i = 0; i + 1 < nY; ++i)
                above << curY[i];
            row.parent_id = above.join(kTab);
            QString leafPath = above.isEmpty() ? curY[nY - 1] : row.parent_id + kTab + curY[nY - 1];
            setAdditional(w, r, leafPath, row);
            row.id = leafPath;
            row.f[0] = VmErrorDisplayText(w, m_y[nY - 1]);
            appendRow(std::move(row));
            break;
        }
        // The last row is the one this piece belongs to, thanks to the sort. A piece with is_new
        // of 0 adds time but no count. The row sum is rounded at every step, while the grand total
        // is summed unrounded.
        TVmErrorResultRow& current = rows.back();
        current.is_new += w.is_new;
        current.duration = RoundToSecond(current.duration + (w.end_tm - w.tm));
        totalCount += w.is_new;
        totalDowntime += w.end_tm - w.tm;
    }
    // Percent needs the complete duration of upper rows, so the roll-up goes first. A row with no
    // location gets no percent computed.
    rollUp();
    for (TVmErrorResultRow& row : rows) {
        row.location = locationDuration(row, 0);
        if (row.location != 0)
            row.percent = row.duration / row.location * 100;
    }
}

// Goes from the deepest level up, so a row is complete before it is paid into its parent. Each
// walk runs backwards and collects neighbours with one parent: children of 2 and 3 under row 1
// gather 5, which row 1 receives when the walk reaches it. Deeper rows between siblings end a run,
// so a parent may be paid in several portions.
void TVmErrorTree::rollUp()
{
    for (int L = int(m_y.size()) - 1; L >= 1; --L) {
        QString pendingParent = kMarker;
        double pendingDuration = 0;
        int pendingCount = 0;
        for (size_t i = rows.size(); i-- > 0;) {
            const TVmErrorResultRow& row = rows[i];
            if (row.level == L && row.parent_id == pendingParent) {
                pendingDuration += row.duration;
                pendingCount += row.is_new;
                continue;
            }
            if (pendingParent != kMarker && (pendingDuration != 0 || pendingCount != 0)) {
                const int at = m_index.value(pendingParent, -1);
                if (at < 0)
                    throw Error(QStringLiteral("Record not found (id = ") + pendingParent + QStringLiteral(")."));
                TVmErrorResultRow& parent = rows[size_t(at)];
                parent.duration = RoundToSecond(parent.duration + pendingDuration);
                parent.is_new += pendingCount;
            }
            if (row.level == L) {
                pendingParent = row.parent_id;
                pendingDuration = row.duration;
                pendingCount = row.is_new;
            } else {
                pendingParent = kMarker;
                pendingDuration = 0;
                pendingCount = 0;
            }
        }
        // The walk ends on the first row, a top row; a level-L run that
        // reached it has nothing above it left unpaid, since the first row is
        // never of level L >= 1.
    }
}

// Builds a placement's path in the same form as a result row's id, cut at the given level, with
// the error key replaced by kAnyError. With machine and error as levels, machine 7 gives "7", a
// tab and that mark.
QString TVmErrorTree::placementPath(const TVmPlacementRow& p, int depth, bool withAdditional) const
{
    QString path;
    for (int k = 0; k <= depth; ++k) {
        const TKey key = fieldKey(m_y[size_t(k)]);
        if (k > 0)
            path += kTab;
        path += key == kError ? kAnyError : keyText(p.place, p.vm_id, p.vmModel_id, QString(), key);
    }
    if (withAdditional)
        for (int f : m_additional) {
            const TKey key = fieldKey(f);
            path += kTab;
            path += key == kError ? kAnyError : keyText(p.place, p.vm_id, p.vmModel_id, QString(), key);
        }
    return path;
}

void TVmErrorTree::indexPlacements()
{
    // The location of a row is read from sums kept by key path, so the
    // placements are walked once per build, not once per result row.
    m_locationByPath.assign(m_y.size() + 1, {});
    m_placementsByVm.clear();
    for (size_t i = 0; i < m_placements->size(); ++i) {
        const TVmPlacementRow& p = (*m_placements)[i];
        m_placementsByVm[p.vm_id].push_back(int(i));
        if (p.duration == 0)
            continue;
        for (size_t d = 0; d < m_y.size(); ++d)
            m_locationByPath[d][placementPath(p, int(d), false)] += p.duration;
        if (!m_y.empty())
            m_locationByPath[m_y.size()][placementPath(p, int(m_y.size()) - 1, true)] += p.duration;
    }
}

// Rebuilds the lookup path from the row's id. A detail row lies one level below the deepest, so
// its depth is cut back and only the tree keys count, not the additional ones. With a vmId the sum
// covers that machine's placements alone.
double TVmErrorTree::locationDuration(const TVmErrorResultRow& row, int vmId) const
{
    if (m_y.empty())
        return 0;
    const QStringList values = row.id.split(kTab);
    const int lastY = int(m_y.size()) - 1;
    const int depth = std::min(lastY, row.level);
    const bool leaf = row.level == lastY;
    const auto rowPath = [&] {
        QString path;
        for (int k = 0; k <= depth; ++k) {
            if (k > 0)
                path += kTab;
            path += fieldKey(m_y[size_t(k)]) == kError ? kAnyError : values.value(k);
        }
        if (leaf)
            for (size_t j = 0; j < m_additional.size(); ++j)
                path += kTab
                    + (fieldKey(m_additional[j]) == kError ? kAnyError : values.value(int(m_y.size() + j)));
        return path;
    };
    if (vmId < 1)
        return m_locationByPath[leaf ? m_y.size() : size_t(depth)].value(rowPath(), 0.0);
    const QString path = rowPath();
    double sum = 0;
    for (int i : m_placementsByVm.value(vmId)) {
        const TVmPlacementRow& p = (*m_placements)[size_t(i)];
        if (placementPath(p, depth, leaf) == path)
            sum += p.duration;
    }
    return sum;
}

// Returns false and adds nothing when the id is unknown, the row is not of the deepest level, its
// details are already there, or no piece matches.
bool TVmErrorTree::addDetailRows(const QString& leafId)
{
    const int at = indexOf(leafId);
    if (at < 0 || !m_working)
        return false;
    const TVmErrorResultRow leaf = rows[size_t(at)];
    if (leaf.level + 1 != yCount())
        return false;
    for (const TVmErrorResultRow& row : rows)
        if (row.parent_id == leafId && row.level > leaf.level)
            return false;
    const QStringList values = leafId.split(kTab);
    // What the grouping already tells is left out of the detail text; a serial number counts as
    // naming the machine.
    bool grouped[2] = {false, false}; // error, machine
    for (const std::vector<int>* fields : {&m_y, &m_additional})
        for (int f : *fields) {
            const QString name = QLatin1String(VmErrorFields()[size_t(f)].name);
            if (name == QLatin1String("error"))
                grouped[0] = true;
            if (name == QLatin1String("vm") || name == QLatin1String("serialNumber"))
                grouped[1] = true;
        }
    const bool showError = !grouped[0];
    const bool showMachine = !grouped[1];
    std::vector<TVmErrorResultRow> details;
    int n = 0;
    for (const TVmErrorRow& w : *m_working) {
        bool match = true;
        for (size_t i = 0; match && i < m_y.size(); ++i)
            match = rowKey(w, m_y[i]) == values.value(int(i));
        for (size_t j = 0; match && j < m_additional.size(); ++j)
            match = rowKey(w, m_additional[j]) == values.value(int(m_y.size() + j));
        if (!match)
            continue;
        TVmErrorResultRow row;
        row.id = leafId + kTab + QString::number(++n);
        row.parent_id = leafId;
        row.level = yCount();
        const QDateTime tm = VmErrorDateTime(w.tm);
        // The year-first stamp in front makes the order of the texts the order of time.
        QString text = tm.toString(QStringLiteral("yyyy.MM.dd HH:mm:ss")) + QStringLiteral(": ")
            + QLocale().toString(tm, QLocale::ShortFormat);
        if (showMachine)
            text += QStringLiteral(" - ") + TranslateFmt(QStringLiteral("% №%"), {w.vmModel, w.serialNumber});
        if (showError)
            text += (showMachine ? QStringLiteral(", ") : QStringLiteral(" - ")) + w.error;
        row.f[0] = text;
        row.is_new = w.is_new;
        row.duration = w.end_tm - w.tm;
        for (size_t j = 0; j < m_additional.size(); ++j)
            row.f[j + 1] = VmErrorDisplayText(w, m_additional[j]);
        row.vmId = w.vm_id;
        row.location = locationDuration(row, w.vm_id);
        if (row.location != 0)
            row.percent = row.duration / row.location * 100;
        details.push_back(std::move(row));
    }
    if (details.empty())
        return false;
    // Details go to the end of rows, not behind their leaf, so earlier index positions stay valid
    // and the place in the tree follows from parent_id.
    for (TVmErrorResultRow& row : details) {
        m_index.insert(row.id, int(rows.size()));
        rows.push_back(std::move(row));
    }
    return true;
}

} // namespace zx
