/*
 * Copies chosen settings from a template or a service document into a list of documents, one
 * document per poll. start() checks the request, orders the documents by date and hands the job to
 * TServerJobs, which holds it between requests. Each progress() call takes a step from there,
 * carries it out through process() in a transaction of its own, reports how it ended and returns
 * the state of the job. For a service document process() first runs applySettings(), which writes
 * the new values, and then deriveOldSide(), which fills in the values found on arrival. Documents
 * of the other kinds are only posted again.
 */
#include "appserver/VmSettingsApplyRequests.h"

#include "appserver/DocumentJournal.h"
#include "appserver/base/RequestFailure.h"
#include "core/services/KernelKinds.h"
#include "core/text/Error.h"

#include <QStringList>

#include <algorithm>
#include <limits>
#include <memory>

namespace zx {

namespace {

// Both the select lists and the merge are built from this count, so the sale tables need container
// columns numbered from 1 up to it. The containers stand last in the column list, so the positions
// before them do not depend on it.
constexpr int kVmStgApplyContainers = 17;

// Being noreturn, it lets the checks below go on without a return after a refusal.
[[noreturn]] void refuseVmStgApply(const QString& message)
{
    throw TRequestFailure(kResponseStatementFailed, message);
}

// The result is pasted into SQL text, which is why it comes from fixed literals and not from the
// request. A kind other than 'p' or 'r' means a service document, and vmStgApplyKindName has to
// keep the same default.
const char* vmStgApplyTable(char kind)
{
    switch (kind) {
    case 'p': return "tbDocVMPlacing";
    case 'r': return "tbDocVMRemoval";
    default: return "tbDocVmService";
    }
}

QString vmStgApplyKindName(char kind)
{
    switch (kind) {
    case 'p': return QStringLiteral("Установка ТА");
    case 'r': return QStringLiteral("Снятие ТА");
    default: return QStringLiteral("Обслуживание ТА");
    }
}

// A document without a number is shown by its id, so an installation with id 42 reads "Установка
// ТА № 42 от ...". The three values go into a single arg() call, so a "%1" inside a document
// number is not taken for a placeholder.
QString vmStgApplyDocName(const TServerJobs::TSettingsApplyDoc& doc)
{
    return QStringLiteral("%1 № %2 от %3")
        .arg(vmStgApplyKindName(doc.kind), doc.docNo.isEmpty() ? QString::number(doc.docId) : doc.docNo,
             doc.docDt.toString(QStringLiteral("dd.MM.yyyy hh:mm:ss")));
}

// Goes by the wording of the database error. It only chooses which message the user gets; the step
// has failed either way.
bool vmStgApplyLockConflict(const QString& message)
{
    return message.contains(QLatin1String("lock conflict"), Qt::CaseInsensitive)
           || message.contains(QLatin1String("concurrent update"), Qt::CaseInsensitive)
           || message.contains(QLatin1String("deadlock"), Qt::CaseInsensitive);
}

// Every name is preceded by a comma, so the result can be appended straight to a column list: ",
// bev_new_container_1, bev_new_container_2" and so on up to 17.
QByteArray vmStgApplyRecipeColumns(const char* prefix)
{
    QByteArray out;
    for (int n = 1; n <= kVmStgApplyContainers; ++n)
        out += ", " + QByteArray(prefix) + QByteArray::number(n);
    return out;
}

// The columns a template line and a service line share, in one order.
QByteArray vmStgApplySaleColumns()
{
    // The order matters, because applySettings addresses these columns by position: 0 cell, 1
    // isSnack, 2 user_cell, 3 to 5 assortment, 6 to 10 prices, 11 to 27 containers. A column put
    // in the middle shifts the constants below.
    return "cell, isSnack, user_cell, disconnected, new_nomenclature_id, snack_volume, new_normal_price, "
           "new_price1_price, new_price2_price, new_card_price, new_card2_price"
           + vmStgApplyRecipeColumns("bev_new_container_");
}
constexpr int kVmStgSaleAssortment = 3; // disconnected, product, capacity
constexpr int kVmStgSalePrices = 6;     // the five prices
constexpr int kVmStgSaleRecipes = 11;   // the seventeen containers

} // namespace

// Reads one document per line: a letter for the kind and then the id, as in "p15". A line that is
// just a number keeps the kind a new TSettingsApplyDoc starts with. Blank lines are skipped and do
// not count towards the limit, and a document named twice stays in the list twice.
std::vector<TServerJobs::TSettingsApplyDoc> TVmSettingsApplyRequests::parseDocumentList(const QString& text)
{
    std::vector<TServerJobs::TSettingsApplyDoc> docs;
    const QStringList lines = text.split(QLatin1Char('\n'));
    for (const QString& raw : lines) {
        const QString line = raw.trimmed();
        if (line.isEmpty())
            continue;
        TServerJobs::TSettingsApplyDoc doc;
        QString number = line;
        const QChar first = line.front();
        if (first == QLatin1Char('s') || first == QLatin1Char('p') || first == QLatin1Char('r')) {
            doc.kind = char(first.unicode());
            number = line.mid(1);
        }
        bool ok = false;
        doc.docId = number.toLongLong(&ok);
        // The number is read as 64 bits but must fit an int, so 3000000000 parses and is still
        // refused. The plus sign needs a test of its own because toLongLong accepts it.
        if (!ok || doc.docId <= 0 || doc.docId > std::numeric_limits<int>::max() || number.startsWith(QLatin1Char('+')))
            refuseVmStgApply(QStringLiteral("Неверная строка списка документов: «%1».").arg(line.left(50)));
        // Tested before the line is added, so a list of exactly kMaxDocuments passes and the next
        // document is refused.
        if (docs.size() >= size_t(kMaxDocuments))
            refuseVmStgApply(QStringLiteral("В списке больше %1 документов.").arg(kMaxDocuments));
        docs.push_back(doc);
    }
    return docs;
}

// The parameters are the template id, the source document id, the document list and then five
// flags: assortment, ingredients, recipes, prices and token price. Everything is checked before
// the job is created, so a refused request leaves no job behind.
std::vector<TJValue> TVmSettingsApplyRequests::start(const TServerRequest& r)
{
    if (r.params.size() < 8)
        badParameters(r, QStringLiteral("ожидалось 8 параметров"));
    if (!param(r, 2).isNull() && !param(r, 2).isText())
        badParameters(r, QStringLiteral("список документов должен быть текстом"));
    TServerJobs::TSettingsApplyJob job;
    job.templateId = param(r, 0).toInt();
    job.sourceDocId = param(r, 1).toInt();
    job.assortment = param(r, 3).toInt() != 0;
    job.ingredients = param(r, 4).toInt() != 0;
    job.recipes = param(r, 5).toInt() != 0;
    job.prices = param(r, 6).toInt() != 0;
    job.tokenPrice = param(r, 7).toInt() != 0;
    // Together with the next check this leaves exactly one positive id. The rest of the code
    // relies on that: it tests templateId > 0 and otherwise takes sourceDocId without looking at
    // it again.
    if (job.templateId < 0 || job.sourceDocId < 0 || (job.templateId > 0 && job.sourceDocId > 0))
        refuseVmStgApply(QStringLiteral("Укажите либо шаблон настроек, либо документ-источник."));
    if (job.templateId == 0 && job.sourceDocId == 0)
        refuseVmStgApply(QStringLiteral("Не указан источник настроек."));
    if (!job.assortment && !job.ingredients && !job.recipes && !job.prices && !job.tokenPrice)
        refuseVmStgApply(QStringLiteral("Не указаны загружаемые параметры."));

    TFbTransaction& tr = transaction();
    if (job.templateId > 0) {
        if (m_db.select(tr, "select 1 from tbVMStgTempl where id = ? and isDeleted = 0", {TJValue(job.templateId)})
                .empty())
            refuseVmStgApply(QStringLiteral("Шаблон настроек ТА %1 не найден.").arg(job.templateId));
    } else if (m_db.select(tr, "select 1 from tbDocVmService where id = ? and isDeleted = 0",
                           {TJValue(job.sourceDocId)})
                   .empty()) {
        refuseVmStgApply(QStringLiteral("Документ обслуживания ТА %1 не найден.").arg(job.sourceDocId));
    }

    job.docs = parseDocumentList(param(r, 2).isNull() ? QString() : param(r, 2).toString());
    if (job.docs.empty())
        refuseVmStgApply(QStringLiteral("Не указаны документы."));
    // One statement per kind, prepared when the first document of that kind turns up. A list of a
    // hundred service documents therefore prepares a single query and opens it a hundred times.
    std::unique_ptr<TFbStatement> lookups[3];
    for (TServerJobs::TSettingsApplyDoc& doc : job.docs) {
        const int k = doc.kind == 's' ? 0 : doc.kind == 'p' ? 1 : 2;
        if (!lookups[k])
            lookups[k] = m_db.prepare(tr, QByteArray("select docNo, docDt from ") + vmStgApplyTable(doc.kind)
                                              + " where id = ? and isDeleted = 0");
        auto cursor = lookups[k]->open(tr, {TJValue(doc.docId)});
        TFbRow row;
        if (!cursor->fetch(row))
            refuseVmStgApply(QStringLiteral("Документ «%1» (%2 %3) не найден.")
                                 .arg(QString(QLatin1Char(doc.kind)) + QString::number(doc.docId),
                                      vmStgApplyKindName(doc.kind), QString::number(doc.docId)));
        doc.docNo = row[0].isNull() ? QString() : row[0].toString();
        // This date is the sort key below; documents of the same moment keep the order the list
        // gave them. It also appears in the messages about the document.
        doc.docDt = row[1].isNull() ? QDateTime() : row[1].toDateTime();
    }
    // The old side of each visit comes from the one before it, so the visits
    // must be done in the order they were made.
    std::stable_sort(job.docs.begin(), job.docs.end(),
                     [](const auto& a, const auto& b) { return a.docDt < b.docDt; });
    // Polls pass their own database target along with the process id, so the job has to carry the
    // one it was started on.
    job.database = m_db.target();
    // The start time is taken from the database server's clock, not from this process.
    job.startedAt = m_db.selectValue(tr, "select current_timestamp from rdb$database").toDateTime();
    return {TJValue(TServerJobs::instance().startSettingsApply(std::move(job)))};
}

// Serves both the poll and the cancel request; the kind of the request only changes the flag given
// to takeSettingsApplyStep. When no step is handed out, nothing is processed and the call just
// returns the state of the job.
std::vector<TJValue> TVmSettingsApplyRequests::progress(const TServerRequest& r)
{
    TServerJobs& jobs = TServerJobs::instance();
    const int processId = param(r, 0).toInt();
    const QString database = m_db.target();
    if (auto step = jobs.takeSettingsApplyStep(processId, database, r.kind == kernel::kCancelVmSettingsApply)) {
        // Whatever happens the run must not stay taken.
        bool done = false;
        // This text is the outcome unless something replaces it. It is what gets reported when the
        // block is left by an exception other than Error, which the catch below does not handle.
        QString error = QStringLiteral("Загрузка настроек прервана: соединение с клиентом закрыто.");
        // The guard holds references, so it reports the values done and error have when the block
        // ends, and it has to be declared after both. It runs before settingsApplyInfo is called,
        // so the answer already takes this step into account.
        struct TFinish {
            TServerJobs& jobs;
            int id;
            bool& done;
            QString& error;
            ~TFinish() { jobs.finishSettingsApplyStep(id, done, error); }
        } finish{jobs, processId, done, error};
        try {
            // A document another user holds ends the run at once rather
            // than keep the poll waiting.
            TFbTransactionOptions options;
            options.lockTimeout = 0;
            TFbTransaction tr = m_db.startTransaction(options);
            process(tr, *step);
            tr.commit();
            // Set only after the commit has returned. A commit that raises goes to the catch with
            // done still false.
            done = true;
            error.clear();
        } catch (const Error& e) {
            error = vmStgApplyLockConflict(e.message())
                        ? QStringLiteral("Документ «%1» заблокирован другим пользователем.")
                              .arg(vmStgApplyDocName(step->doc))
                        : QStringLiteral("Документ «%1» не обработан: %2").arg(vmStgApplyDocName(step->doc), e.message());
        }
    }
    return jobs.settingsApplyInfo(processId, database);
}

// Carries out one step inside the caller's transaction. Any error leaves by exception, so the
// settings, the old side and the posting are committed together or not at all.
void TVmSettingsApplyRequests::process(TFbTransaction& tr, const TServerJobs::TSettingsApplyStep& step)
{
    const TServerJobs::TSettingsApplyDoc& doc = step.doc;
    const QByteArray table = vmStgApplyTable(doc.kind);
    // The row is locked as it is read, so a document held by someone else is noticed here, before
    // anything has been changed.
    const auto rows = m_db.select(tr, "select vm_id, docDt, isDeleted from " + table + " where id = ? with lock",
                                  {TJValue(doc.docId)});
    // start() saw the document undeleted, but polls come later and it may have been deleted since.
    if (rows.empty() || rows[0][2].toInt() != 0)
        throw Error(QStringLiteral("документ удалён."));
    if (doc.kind == 's') {
        const int vmId = rows[0][0].toInt();
        applySettings(tr, step, vmId);
        // Runs after applySettings so that lines added there get their old values too. The date is
        // the one just read under the lock, not the one remembered by the job.
        deriveOldSide(tr, doc.docId, vmId, rows[0][1]);
    }
    // A reposting in date order breaks no posting order.
    MarkReposting(m_db, tr);
    // A table id of zero means there is nothing to post through, and the step ends without
    // posting.
    if (const int tableId = DocumentTableId(m_db, tr, QString::fromLatin1(table)))
        PostDocument(m_db, tr, tableId, doc.docId);
}

// Writes the chosen groups into the document, matching sale lines by cell and isSnack and fillers
// by container number. Lines of the document that the source does not mention keep their values.
// Within a chosen group a null in the source is copied like any other value and clears what was
// there.
void TVmSettingsApplyRequests::applySettings(TFbTransaction& tr, const TServerJobs::TSettingsApplyStep& step,
                                             int vmId)
{
    const TServerJobs::TSettingsApplyJob& c = step.choices;
    const qint64 docId = step.doc.docId;
    const bool fromTemplate = c.templateId > 0;
    const TJValue sourceId = fromTemplate ? TJValue(c.templateId) : TJValue(c.sourceDocId);

    if (c.assortment || c.prices || c.recipes) {
        // A machine without a model yields 0 through the left join and coalesce, and so counts as
        // not numbered by the user.
        const bool userNumbering =
            m_db.selectValue(tr,
                             "select coalesce(m.user_numbering, 0) from tbVM v left join tbVMModel m on "
                             "m.id = v.vmModel_id where v.id = ?",
                             {TJValue(vmId)})
                .toInt()
            == 1;
        const QByteArray columns = vmStgApplySaleColumns();
        const auto lines = m_db.select(tr,
                                       fromTemplate ? "select " + columns
                                                          + " from tbVmStgTemplSale where vmStgTempl_id = ? order by id"
                                                    : "select " + columns
                                                          + " from tbDocVMServiceSale where docVMService_id = ? "
                                                            "order by id",
                                       {sourceId});
        // The query text itself is split, so names[n] is the column that line[n] came from. The
        // pieces keep the blank after the comma, hence the trimming.
        const QList<QByteArray> names = columns.split(',');
        auto name = [&](int n) { return names[n].trimmed(); };
        for (const TFbRow& line : lines) {
            if (line[0].isNull())
                continue;
            const TJValue cell = line[0];
            // A null flag is taken as 0, because "isSnack = null" matches no row in SQL and the
            // search below would never find the line.
            const TJValue isSnack = TJValue(line[1].isNull() ? 0 : line[1].toInt());
            const QByteArray find = "select first 1 id from tbDocVMServiceSale where docVMService_id = ? and cell = ? "
                                    "and isSnack = ? order by id";
            // Looks the line up, inserts it with only its key when there is none, and repeats the
            // same search to learn the new id. If the document lists a cell twice, the lowest id
            // is the one updated, which is also the line deriveOldSide reads from a previous
            // visit. If the source lists a cell twice, the later line overwrites the earlier one.
            TJValue lineId = m_db.selectValue(tr, find, {TJValue(docId), cell, isSnack});
            if (lineId.isNull()) {
                m_db.execute(tr, "insert into tbDocVMServiceSale (docVMService_id, cell, isSnack) values (?, ?, ?)",
                             {TJValue(docId), cell, isSnack});
                lineId = m_db.selectValue(tr, find, {TJValue(docId), cell, isSnack});
            }
            QByteArrayList set;
            std::vector<TJValue> params;
            // Adds count columns starting at position from, keeping names and values in step. With
            // assortment and prices chosen it adds columns 3 to 5 and 6 to 10, which makes eight
            // placeholders.
            auto copy = [&](int from, int count) {
                for (int n = from; n < from + count; ++n) {
                    set << name(n) + " = ?";
                    params.push_back(line[size_t(n)]);
                }
            };
            // user_cell goes along with whichever group was chosen, but only for machines whose
            // model has user numbering.
            if (userNumbering)
                copy(2, 1);
            if (c.assortment)
                copy(kVmStgSaleAssortment, 3);
            if (c.prices)
                copy(kVmStgSalePrices, 5);
            if (c.recipes)
                copy(kVmStgSaleRecipes, kVmStgApplyContainers);
            if (set.isEmpty())
                continue;
            // The id goes in last because its placeholder, in the where clause, follows all the
            // set columns.
            params.push_back(lineId);
            m_db.execute(tr, "update tbDocVMServiceSale set " + set.join(", ") + " where id = ?", params);
        }
    }

    // Follows the same find, insert and find again pattern as the sale lines, with the container
    // number as the key. There are no subgroups here: all five values are replaced together.
    if (c.ingredients) {
        const QByteArray columns =
            "container_no, new_containerType_id, new_nomenclature_id, new_gram_receipt, volume, min_volume";
        const auto lines =
            m_db.select(tr,
                        fromTemplate
                            ? "select " + columns + " from tbVmStgTemplFiller where vmStgTempl_id = ? order by id"
                            : "select " + columns + " from tbDocVMServiceFiller where docVMService_id = ? order by id",
                        {sourceId});
        for (const TFbRow& line : lines) {
            if (line[0].isNull())
                continue;
            const QByteArray find =
                "select first 1 id from tbDocVMServiceFiller where docVMService_id = ? and container_no = ? order by id";
            TJValue lineId = m_db.selectValue(tr, find, {TJValue(docId), line[0]});
            if (lineId.isNull()) {
                m_db.execute(tr, "insert into tbDocVMServiceFiller (docVMService_id, container_no) values (?, ?)",
                             {TJValue(docId), line[0]});
                lineId = m_db.selectValue(tr, find, {TJValue(docId), line[0]});
            }
            // The values follow the select list above from position 1; position 0 is the key and
            // is not written again.
            m_db.execute(tr,
                         "update tbDocVMServiceFiller set new_containerType_id = ?, new_nomenclature_id = ?, "
                         "new_gram_receipt = ?, volume = ?, min_volume = ? where id = ?",
                         {line[1], line[2], line[3], line[4], line[5], lineId});
        }
    }

    // Comes after the sale lines so that cells inserted above receive the free price as well.
    if (c.tokenPrice) {
        const TJValue price =
            fromTemplate ? m_db.selectValue(tr, "select token_price from tbVMStgTempl where id = ?", {sourceId})
                         : m_db.selectValue(tr, "select token_price from tbDocVmService where id = ?", {sourceId});
        // "is distinct from" treats null as a comparable value: null against null leaves the row
        // untouched, while null against 5 updates it. A plain "<>" would skip every row where
        // either side is null.
        m_db.execute(tr, "update tbDocVmService set token_price = ? where id = ? and token_price is distinct from ?",
                     {price, TJValue(docId), price});
        // A free vend is a token's worth at the visit's token price.
        m_db.execute(tr,
                     "update tbDocVMServiceSale set new_free_price = ? where docVMService_id = ? "
                     "and new_free_price is distinct from ?",
                     {price, TJValue(docId), price});
    }
}

// Finds the latest undeleted visit to the same machine before this one and copies its new values
// into this document's old ones. Visits of the same moment are ordered by id: of 7 and 9, visit 9
// takes 7 as its predecessor, but 7 does not take 9.
void TVmSettingsApplyRequests::deriveOldSide(TFbTransaction& tr, qint64 docId, int vmId, const TJValue& docDt)
{
    const auto prev = m_db.select(tr,
                                  "select first 1 id from tbDocVmService where vm_id = ? and isDeleted = 0 and id <> ? "
                                  "and (docDt < ? or (docDt = ? and id < ?)) order by docDt desc, id desc",
                                  {TJValue(vmId), TJValue(docId), docDt, docDt, TJValue(docId)});
    // For the first visit to a machine the old values and the link stay as they are.
    if (prev.empty())
        return;
    const TJValue prevId = prev[0][0];
    m_db.execute(tr,
                 "update tbDocVmService set prev_docVMService_id = ? where id = ? and prev_docVMService_id is distinct "
                 "from ?",
                 {prevId, TJValue(docId), prevId});
    // What the visit before left is what this one found. A cell listed twice
    // in the visit before counts by its first line.
    QByteArray sales = "merge into tbDocVMServiceSale s using (select p.* from tbDocVMServiceSale p where "
                       "p.docVMService_id = ? and p.id = (select min(q.id) from tbDocVMServiceSale q where "
                       "q.docVMService_id = p.docVMService_id and q.cell = p.cell and q.isSnack = p.isSnack)) o "
                       "on s.docVMService_id = ? and s.cell = o.cell and s.isSnack = o.isSnack "
                       "when matched then update set s.nomenclature_id = o.new_nomenclature_id, "
                       "s.normal_price = o.new_normal_price, s.price1_price = o.new_price1_price, "
                       "s.price2_price = o.new_price2_price, s.card_price = o.new_card_price, "
                       "s.card2_price = o.new_card2_price, s.free_price = o.new_free_price";
    // The text so far ends without a comma, so each pair brings its own: ", s.bev_container_1 =
    // o.bev_new_container_1" and so on.
    for (int n = 1; n <= kVmStgApplyContainers; ++n)
        sales += ", s.bev_container_" + QByteArray::number(n) + " = o.bev_new_container_" + QByteArray::number(n);
    // The previous visit comes first because its placeholder is in the inner select, ahead of the
    // one in the join condition. The merge has no branch for unmatched rows, so a cell known only
    // to the previous visit is not added here.
    m_db.execute(tr, sales, {prevId, TJValue(docId)});
    // The same for fillers, keyed by container number, with the lowest id standing for a container
    // listed twice. The volumes have no old counterpart in this statement and are not carried
    // over.
    m_db.execute(tr,
                 "merge into tbDocVMServiceFiller s using (select p.* from tbDocVMServiceFiller p where "
                 "p.docVMService_id = ? and p.id = (select min(q.id) from tbDocVMServiceFiller q where "
                 "q.docVMService_id = p.docVMService_id and q.container_no = p.container_no)) o "
                 "on s.docVMService_id = ? and s.container_no = o.container_no "
                 "when matched then update set s.containerType_id = o.new_containerType_id, "
                 "s.nomenclature_id = o.new_nomenclature_id, s.gram_receipt = o.new_gram_receipt",
                 {prevId, TJValue(docId)});
}

} // namespace zx
