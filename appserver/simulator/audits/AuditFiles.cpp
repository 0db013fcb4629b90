#include "appserver/simulator/audits/AuditFiles.h"

#include "appserver/simulator/audits/AuditServiceDoc.h"

#include "core/text/CodePage.h"
#include "core/text/Error.h"
#include "core/text/XmlElement.h"
#include "core/wire/JValue.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QList>
#include <QSaveFile>

#include <climits>

namespace zx {

namespace {

constexpr int kAuditUnloadSettingNumber = 1009;
// A period of years of audits would fill the disk before anybody noticed.
constexpr int kAuditFilesMaxPerUnload = 100000;

const QString& auditFilesRoot()
{
    static const QString name = QStringLiteral("AuditFiles");
    return name;
}

// The kind of the service document an audit makes, by the audit's reason.
int auditFilesServiceKind(int reason)
{
    switch (reason) {
    case 4: return 3;
    case 5: return 2;
    case 6: return 4;
    case 7: return 5;
    default: return 1;
    }
}

struct TAuditFilesRow {
    int id = 0;
    QDateTime auditDt;
    QString prgName;
    QByteArray file;
    int reasonId = 0;
    QString reason;
    int firmId = 0;
    QString firm;
    int subdivisionId = 0;
    QString subdivision;
    int pointId = 0;
    QString point;
    QString operatorName;
    QString model;
    QString serial;
};

const char* const kAuditFilesSelect =
    "select a.id, a.audit_dt, a.prgName, a.audit_file, a.auditReason_id, r.name, v.firm_id, f.name, "
    "p.subdivision_id, s.name, v.point_id, p.name, e.name, m.name, v.serialNumber "
    "from tbVMAudit a "
    "left join tbAuditReason r on r.id = a.auditReason_id "
    "left join tbVM v on v.id = a.vm_id "
    "left join tbFirm f on f.id = v.firm_id "
    "left join tbPoint p on p.id = v.point_id "
    "left join tbSubdivision s on s.id = p.subdivision_id "
    "left join tbEmployee e on e.id = p.operator1_employee_id "
    "left join tbVMModel m on m.id = v.vmModel_id ";

TAuditFilesRow auditFilesRow(const TFbRow& r)
{
    TAuditFilesRow a;
    a.id = r[0].toInt();
    a.auditDt = r[1].toDateTime();
    a.prgName = r[2].toString();
    a.file = r[3].isNull() ? QByteArray() : r[3].bytes();
    a.reasonId = r[4].toInt();
    a.reason = r[5].toString();
    a.firmId = r[6].toInt();
    a.firm = r[7].toString();
    a.subdivisionId = r[8].toInt();
    a.subdivision = r[9].toString();
    a.pointId = r[10].toInt();
    a.point = r[11].toString();
    a.operatorName = r[12].toString();
    a.model = r[13].toString();
    a.serial = r[14].toString();
    return a;
}

// Setting 1009 as the unloading reads it; the client's dialog writes it.
struct TAuditUnloadSetting {
    TXmlElement root;
    QString text(const QString& name) const { return root.childText(name); }
    bool flag(const QString& name) const { return text(name).trimmed() == QLatin1String("1"); }
    QList<int> ids(const QString& list) const
    {
        QList<int> out;
        if (const TXmlElement* e = root.child(list))
            for (const TXmlElement& c : e->children) {
                bool ok = false;
                const int id = c.text.trimmed().toInt(&ok);
                if (ok && c.name.compare(QLatin1String("id"), Qt::CaseInsensitive) == 0)
                    out << id;
            }
        return out;
    }
};

const char* const kAuditFilesDefaultFile = "yyyymmddhhnn_#REASON_CODE#";
const char* const kAuditFilesDefaultExt = "dts";

// The setting as the unloading uses it; raises when there is none to use.
TAuditUnloadSetting auditFilesSetting(TFbTransaction& tr)
{
    const TJValue v = tr.database().selectValue(tr, "select constValue from tbConst where constType = ?",
                                                {TJValue(kAuditUnloadSettingNumber)});
    const QString text = v.isNull() ? QString() : v.toString();
    if (text.trimmed().isEmpty())
        throw Error(QStringLiteral("Выгрузка файлов аудита не настроена."));
    TAuditUnloadSetting s;
    s.root = TXmlElement::parse(text);
    if (s.root.name != QLatin1String("root"))
        throw Error(QStringLiteral("Настройка выгрузки файлов аудита повреждена."));
    return s;
}

bool auditFilesPasses(const TAuditUnloadSetting& s, const TAuditFilesRow& a)
{
    const struct {
        const char* filter;
        const char* list;
        int value;
    } checks[] = {{"filter_by_reason", "reasons", a.reasonId},
                  {"filter_by_firm", "firms", a.firmId},
                  {"filter_by_subdivision", "subdivisions", a.subdivisionId},
                  {"filter_by_point", "points", a.pointId}};
    for (const auto& c : checks)
        if (s.flag(QLatin1String(c.filter)) && !s.ids(QLatin1String(c.list)).contains(c.value))
            return false;
    return true;
}

QString auditFilesExpandTags(QString text, const TAuditFilesRow& a)
{
    const std::pair<const char*, QString> tags[] = {
        {"#REASON_CODE#", QString::number(a.reasonId)}, {"#REASON#", a.reason},
        {"#ORGANIZATION#", a.firm},                      {"#SUBDIVISION#", a.subdivision},
        {"#SALE_POINT#", a.point},                       {"#OPERATOR#", a.operatorName},
        {"#MODEL#", a.model},                            {"#SERIAL_NUMBER#", a.serial},
    };
    for (const auto& [tag, value] : tags)
        text.replace(QLatin1String(tag), AuditFileSafeName(value));
    return text;
}

// The template's date parts, longest first so that "yyyy" is not read as two
// "yy"; "nn" is the minutes, as the operators' own tools write it.
QString auditFilesExpandDate(QString text, const QDateTime& dt)
{
    const std::pair<const char*, QString> parts[] = {
        {"yyyy", dt.toString(QStringLiteral("yyyy"))}, {"mm", dt.toString(QStringLiteral("MM"))},
        {"dd", dt.toString(QStringLiteral("dd"))},     {"hh", dt.toString(QStringLiteral("HH"))},
        {"nn", dt.toString(QStringLiteral("mm"))},     {"ss", dt.toString(QStringLiteral("ss"))},
    };
    // Replaced in one pass so that a tag's value is never read as a date part.
    QString out;
    for (qsizetype i = 0; i < text.size();) {
        bool done = false;
        for (const auto& [part, value] : parts) {
            const QLatin1String p(part);
            if (text.mid(i, p.size()).compare(p, Qt::CaseInsensitive) == 0) {
                out += value;
                i += p.size();
                done = true;
                break;
            }
        }
        if (!done)
            out += text[i++];
    }
    return out;
}

bool auditFilesIsEvaDts(const TAuditFilesRow& a)
{
    return a.prgName.startsWith(QLatin1String("List"), Qt::CaseInsensitive)
           || a.file.trimmed().left(4).toUpper() == "DXS*";
}

// The folder of the setting, tags expanded, inside filesFolder/AuditFiles;
// raises when it would lie anywhere else.
QString auditFilesFolder(const QString& filesFolder, const QString& folder, const TAuditFilesRow* a)
{
    QString rel = folder.trimmed();
    rel.replace(QLatin1Char('\\'), QLatin1Char('/'));
    const QString expanded = a ? auditFilesExpandTags(rel, *a) : rel;
    const QString root = QDir::cleanPath(QDir(filesFolder).absoluteFilePath(auditFilesRoot()));
    if (expanded.isEmpty())
        return root;
    QString path = QDir::isAbsolutePath(expanded) ? QDir::cleanPath(expanded)
                                                  : QDir::cleanPath(QDir(filesFolder).absoluteFilePath(expanded));
    if (path != root && !path.startsWith(root + QLatin1Char('/')))
        throw Error(QStringLiteral("Папка выгрузки файлов аудита \"%1\" лежит вне папки \"%2\" сервера.")
                        .arg(folder.left(200), auditFilesRoot()));
    return path;
}

QString auditFilesName(const TAuditUnloadSetting& s, const TAuditFilesRow& a)
{
    QString name = s.text(QStringLiteral("file")).trimmed();
    if (name.isEmpty())
        name = QLatin1String(kAuditFilesDefaultFile);
    name = auditFilesExpandDate(name, a.auditDt);
    name = AuditFileSafeName(auditFilesExpandTags(name, a));
    QString ext = QStringLiteral("txt");
    if (auditFilesIsEvaDts(a)) {
        ext = AuditFileSafeName(s.text(QStringLiteral("eva_ext")).trimmed());
        if (ext.isEmpty())
            ext = QLatin1String(kAuditFilesDefaultExt);
    }
    return name.left(200) + QLatin1Char('.') + ext.left(20);
}

// Writes one audit; a different file of the same name keeps its place and
// this one takes the audit's id into its name.
void auditFilesWrite(const QString& folder, const QString& name, const TAuditFilesRow& a)
{
    if (!QDir().mkpath(folder))
        throw Error(QStringLiteral("Не удалось создать папку \"%1\".").arg(folder));
    QString path = QDir(folder).absoluteFilePath(name);
    QFile existing(path);
    if (existing.exists()) {
        if (existing.open(QIODevice::ReadOnly) && existing.readAll() == a.file)
            return;
        const QFileInfo info(name);
        path = QDir(folder).absoluteFilePath(info.completeBaseName() + QLatin1Char('_') + QString::number(a.id)
                                             + QLatin1Char('.') + info.suffix());
    }
    QSaveFile out(path);
    if (!out.open(QIODevice::WriteOnly) || out.write(a.file) != a.file.size() || !out.commit())
        throw Error(QStringLiteral("Не удалось записать файл аудита \"%1\".").arg(path));
}

} // namespace

QString AuditFileSafeName(const QString& text)
{
    QString out = text;
    for (QChar& c : out)
        if (c.unicode() < 32 || QStringLiteral("/\\:*?\"<>|").contains(c))
            c = QLatin1Char('_');
    if (out == QLatin1String(".") || out == QLatin1String(".."))
        out.fill(QLatin1Char('_'));
    return out;
}

int CreateServiceDocFromAudit(TFbTransaction& tr, int auditId)
{
    TFbDatabase& db = tr.database();
    const std::vector<TFbRow> audit = db.select(
        tr,
        "select a.vm_id, a.audit_dt, a.auditReason_id, v.firm_id, a.prgName, "
        "coalesce(a.modified_audit_file, a.audit_file) from tbVMAudit a "
        "left join tbVM v on v.id = a.vm_id where a.id = ?",
        {TJValue(auditId)});
    if (audit.empty())
        throw Error(QStringLiteral("Аудит %1 не найден.").arg(auditId));
    if (audit[0][0].isNull())
        throw Error(QStringLiteral("Автомат аудита %1 удалён.").arg(auditId));
    // Read whole before the document exists: an audit that cannot be read
    // leaves no document behind.
    const TServerAuditReading reading = ReadAuditForServiceDoc(
        audit[0][5].isNull() ? QByteArray() : audit[0][5].bytes(),
        ServerAuditMachine(tr, audit[0][0].toInt(), audit[0][4].isNull() ? QString() : audit[0][4].toString()));
    // A report that may be cut is made into a document all the same, so the
    // visit is not lost, but left unposted: its counters may be short, and
    // posted they would sell too little now and too much at the next visit.
    TFbRow key;
    db.prepare(tr, "insert into tbDocVmService (vm_id, docDt, isActual, vmServiceKind_id, vmAudit_id, firm_id) "
                   "values (?, coalesce(?, current_timestamp), ?, ?, ?, ?) returning id")
        ->execute(tr,
                  {audit[0][0], audit[0][1], TJValue(reading.unfinished ? 0 : 1),
                   TJValue(auditFilesServiceKind(audit[0][2].toInt())), TJValue(auditId), audit[0][3]},
                  &key);
    const int id = key.at(0).toInt();
    db.execute(tr, "update tbDocVmService set docNo = ? where id = ?",
               {TJValue(QStringLiteral("ОА-%1").arg(id, 6, 10, QLatin1Char('0'))), TJValue(id)});
    FillServiceDocFromAudit(tr, id, reading);
    // Posted as a saved visit is: what stops the posting stays on the
    // document as its error, the document stays.
    db.execute(tr,
               "execute procedure ZX_POST_DOCUMENT((select first 1 id from tbTable "
               "where upper(name) = 'TBDOCVMSERVICE'), ?)",
               {TJValue(id)});
    // The unposting rule clears a document's error: the mark is put after it,
    // on the document and on the audit, where the audit list shows it.
    const TJValue mark = reading.unfinished ? TJValue(ServerAuditUnfinishedText()) : TJValue();
    if (reading.unfinished)
        db.execute(tr, "update tbDocVmService set actError = ? where id = ?", {mark, TJValue(id)});
    db.execute(tr, "update tbVMAudit set status = 0, doc_error = ? where id = ?", {mark, TJValue(auditId)});
    return id;
}

void ProcessArrivedVmAudit(TFbTransaction& tr, int auditId, const QString& filesFolder)
{
    TFbDatabase& db = tr.database();
    const std::vector<TFbRow> audit =
        db.select(tr, "select status, vm_id from tbVMAudit where id = ?", {TJValue(auditId)});
    if (audit.empty())
        return;
    if (audit[0][0].toInt() == 1) {
        // A failure is the audit's, not the delivery's or the save's: the
        // user sees it on the audit, and the audit stays stored.
        QString failure;
        if (audit[0][1].isNull()) {
            failure = QStringLiteral("Не указан автомат аудита.");
        } else {
            // The document is made whole or not at all: one that failed
            // half-way, posted or not, must not stay beside an audit still
            // waiting for its document.
            db.execute(tr, "savepoint zx_audit_doc");
            try {
                CreateServiceDocFromAudit(tr, auditId);
                db.execute(tr, "release savepoint zx_audit_doc only");
            } catch (const Error& e) {
                // Work the engine stopped is no fault of the audit: the save
                // fails whole, the audit with it, and can be made again.
                if (FbErrorIsInterruption(e))
                    throw;
                db.execute(tr, "rollback to savepoint zx_audit_doc");
                failure = e.message();
            }
        }
        if (!failure.isEmpty())
            db.execute(tr, "update tbVMAudit set doc_error = ? where id = ?",
                       {TJValue(failure.left(2000)), TJValue(auditId)});
    }
    UnloadArrivedVmAudit(tr, filesFolder, auditId);
}

void RefuseStoredVmAuditAgain(TFbTransaction& tr, int auditId)
{
    TFbDatabase& db = tr.database();
    const std::vector<TFbRow> audit =
        db.select(tr, "select vm_id, audit_dt, audit_file from tbVMAudit where id = ?", {TJValue(auditId)});
    if (audit.empty() || audit[0][0].isNull() || audit[0][1].isNull())
        return;
    // Two saves of one machine's audit wait here for each other, so that the
    // later one sees what the earlier stored.
    db.select(tr, "select id from tbVM where id = ? with lock", {audit[0][0]});
    const QByteArray file = audit[0][2].isNull() ? QByteArray() : audit[0][2].bytes();
    const std::vector<TFbRow> same =
        db.select(tr, "select id, audit_file from tbVMAudit where vm_id = ? and audit_dt = ? and id <> ? order by id",
                  {audit[0][0], audit[0][1], TJValue(auditId)});
    for (const TFbRow& r : same)
        if ((r[1].isNull() ? QByteArray() : r[1].bytes()) == file)
            throw Error(QStringLiteral("Этот отчёт уже сохранён на сервере: аудит %1 того же автомата за то же время. "
                                       "Повторно он не сохраняется.")
                            .arg(r[0].toInt()));
}

void ProcessSavedVmAudits(TFbTransaction& tr, const std::vector<std::pair<QString, qint64>>& saved,
                          const QString& filesFolder)
{
    for (const auto& [table, key] : saved) {
        if (table.compare(QLatin1String("tbVMAudit"), Qt::CaseInsensitive) != 0 || key <= 0 || key > INT_MAX)
            continue;
        RefuseStoredVmAuditAgain(tr, int(key));
        ProcessArrivedVmAudit(tr, int(key), filesFolder);
    }
}

int UnloadVmAuditFiles(TFbTransaction& tr, const QString& filesFolder, const QDateTime& start, const QDateTime& end)
{
    if (end < start)
        throw Error(QStringLiteral("Конец периода раньше его начала."));
    const TAuditUnloadSetting s = auditFilesSetting(tr);
    // The folder is checked before anything is written, with its tags as
    // they stand: a tag's value never leaves the folder it is put in.
    auditFilesFolder(filesFolder, s.text(QStringLiteral("folder")), nullptr);
    const std::vector<TFbRow> rows = tr.database().select(
        tr, QByteArray(kAuditFilesSelect) + "where a.audit_dt between ? and ? order by a.audit_dt, a.id",
        {TJValue::fromDateTime(start), TJValue::fromDateTime(end)});
    std::vector<std::pair<QString, TAuditFilesRow>> todo;
    for (const TFbRow& r : rows) {
        TAuditFilesRow a = auditFilesRow(r);
        if (!auditFilesPasses(s, a))
            continue;
        if (int(todo.size()) >= kAuditFilesMaxPerUnload)
            throw Error(QStringLiteral("За период больше %1 файлов аудита: укажите период короче.")
                            .arg(kAuditFilesMaxPerUnload));
        todo.emplace_back(auditFilesFolder(filesFolder, s.text(QStringLiteral("folder")), &a), std::move(a));
    }
    for (const auto& [folder, a] : todo)
        auditFilesWrite(folder, auditFilesName(s, a), a);
    return int(todo.size());
}

void UnloadArrivedVmAudit(TFbTransaction& tr, const QString& filesFolder, int auditId)
{
    if (filesFolder.isEmpty())
        return;
    try {
        const TAuditUnloadSetting s = auditFilesSetting(tr);
        if (!s.flag(QStringLiteral("unload")))
            return;
        const std::vector<TFbRow> rows =
            tr.database().select(tr, QByteArray(kAuditFilesSelect) + "where a.id = ?", {TJValue(auditId)});
        if (rows.empty())
            return;
        const TAuditFilesRow a = auditFilesRow(rows[0]);
        if (auditFilesPasses(s, a))
            auditFilesWrite(auditFilesFolder(filesFolder, s.text(QStringLiteral("folder")), &a), auditFilesName(s, a),
                            a);
    } catch (const Error&) {
        // The setting is the administrator's to mend; the audit itself is in.
    }
}

} // namespace zx
