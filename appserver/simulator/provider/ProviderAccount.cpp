/*
 * Keeps the customer's account with the service provider and answers the client's requests about
 * it in XML. Money goes through addMove, which records a movement and shifts the balance together:
 * closeMonths charges an act for each finished month, sometimes with a reward, and payInvoice
 * credits the payment that createAccountInvoice queued. Acts and invoices copy the requisites when
 * they are made, and saveAccountSettings refreshes acts left incomplete. The account is one row
 * with id 1, made by ensureAccount on first use.
 */
#include "appserver/simulator/provider/ProviderAccount.h"

#include "appserver/simulator/KernelSimulator.h"
#include "appserver/simulator/SimulatorRows.h"

#include <QDateTime>
#include <QHash>
#include <QTime>
#include <QXmlStreamReader>
#include <QXmlStreamWriter>

#include <array>
#include <cmath>
#include <utility>

namespace zx {

using namespace sim;

namespace {

// The requisites as the account keeps them, with the longest text each
// takes; pa_passportDate is a date and pa_isLegalPerson a flag.
struct TRequisite {
    const char* name;
    // Compared with QString::size(), so it counts UTF-16 units after trimming.
    int maxLength;
};
// saveAccountSettings walks this table and builds its update from these names, so each must also
// be a column of tbSimAccount. A name that is not listed, apart from the date and the flag, is
// ignored when it arrives.
constexpr std::array<TRequisite, 14> kTextRequisites{{
    {"pa_firm", 200},
    {"pa_inn", 20},
    {"pa_kpp", 20},
    {"pa_legalAddress", 1000},
    {"pa_factAddress", 1000},
    {"pa_postAddress", 1000},
    {"pa_phone", 20},
    {"pa_mail", 70},
    {"pa_dirAppointment", 70},
    {"pa_dirFIO", 100},
    {"pa_fio", 100},
    {"pa_passportNo", 20},
    {"pa_passportSource", 200},
    {"client_id", 20},
}};

// The order matters: accountInfo reads the balance as column 1, and writeRegInfo picks the others
// by fixed index, for example 0 for client_id and 15 for pa_passportDate. A column added in the
// middle shifts them all; one added at the end does not.
constexpr char kAccountColumns[] =
    "client_id, balance, pa_isLegalPerson, pa_firm, pa_inn, pa_kpp, pa_legalAddress, pa_factAddress, "
    "pa_postAddress, pa_phone, pa_mail, pa_dirAppointment, pa_dirFIO, pa_fio, pa_passportNo, pa_passportDate, "
    "pa_passportSource";

// Days are kept as midnight, so a day compares equal to itself in the "between" and "=" conditions
// of the queries here.
TJValue dateValue(const QDate& d)
{
    return TJValue::fromDateTime(QDateTime(d, QTime(0, 0)));
}

// A null gives an invalid QDate, not today or some zero date.
QDate dateOf(const TJValue& v)
{
    return v.isNull() ? QDate() : v.toDateTime().date();
}

// This and the text helpers below turn a null into an empty string, so the element is still
// written, only without content.
QString dateText(const TJValue& v)
{
    return v.isNull() ? QString() : v.toDateTime().date().toString(QStringLiteral("yyyy-MM-dd"));
}

QString dateTimeText(const TJValue& v)
{
    return v.isNull() ? QString() : v.toDateTime().toString(QStringLiteral("yyyy-MM-dd hh:mm:ss"));
}

QString amountText(const TJValue& v)
{
    return v.isNull() ? QString() : number2(v.toDouble());
}

QString plainText(const TJValue& v)
{
    return v.isNull() ? QString() : v.toString();
}

// A period's bounds from the request: 0 (or nothing) is no period.
bool periodOf(const std::vector<TJValue>& p, size_t from, QDate& start, QDate& end)
{
    // Bounds are read as a pair at from and from + 1. A request with fewer values, or a null in
    // either place, simply has no such section.
    if (p.size() <= from + 1 || p[from].isNull() || p[from + 1].isNull())
        return false;
    const double a = p[from].toDays();
    const double b = p[from + 1].toDays();
    if (a == 0 && b == 0)
        return false;
    // The time of day is cut off, so 45000.75 counts as day 45000 and both bounds are whole days.
    // A value that makes no valid date also means no period.
    start = DaysToDateTime(std::floor(a)).date();
    end = DaysToDateTime(std::floor(b)).date();
    return start.isValid() && end.isValid();
}

// The account; made with its number the first time it is asked for, so a
// shared server without the demo still has one.
void ensureAccount(TFbTransaction& tr)
{
    // dateadd first goes back to the first of this month and then one month further: on 17 March,
    // 1 - 17 = -16 days gives 1 March, and then 1 February. With that as lastActMonth nothing is
    // due yet, and March becomes the first month charged, once April begins.
    tr.database().execute(tr,
                          "insert into tbSimAccount (id, client_id, lastActMonth) "
                          "select 1, '100001', dateadd(-1 month to dateadd(1 - extract(day from current_date) day "
                          "to current_date)) from rdb$database where not exists (select 1 from tbSimAccount where "
                          "id = 1)");
}

// Fields come out in the order of the list, one child element each, and an empty value still gets
// its element.
void writeRow(QXmlStreamWriter& w, const char* element, const std::vector<std::pair<const char*, QString>>& fields)
{
    w.writeStartElement(QLatin1String(element));
    for (const auto& [name, value] : fields)
        w.writeTextElement(QLatin1String(name), value);
    w.writeEndElement();
}

void writeRegInfo(QXmlStreamWriter& w, const TFbRow& a)
{
    w.writeStartElement(QStringLiteral("regInfo"));
    // Any value other than 0 goes out as "1", the same two-way reading saveAccountSettings uses on
    // the way in.
    w.writeTextElement(QStringLiteral("pa_isLegalPerson"), a[2].toInt() == 0 ? QStringLiteral("0") : QStringLiteral("1"));
    // The second number is the position in kAccountColumns, so the two lists have to change
    // together. Balance (1), the flag (2) and the passport date (15) are missing here because they
    // are written separately.
    static const std::array<std::pair<const char*, int>, 14> columns{{
        {"pa_firm", 3},
        {"pa_inn", 4},
        {"pa_kpp", 5},
        {"pa_legalAddress", 6},
        {"pa_factAddress", 7},
        {"pa_postAddress", 8},
        {"pa_phone", 9},
        {"pa_mail", 10},
        {"pa_dirAppointment", 11},
        {"pa_dirFIO", 12},
        {"pa_fio", 13},
        {"pa_passportNo", 14},
        {"pa_passportSource", 16},
        {"client_id", 0},
    }};
    for (const auto& [name, column] : columns)
        w.writeTextElement(QLatin1String(name), plainText(a[size_t(column)]));
    w.writeTextElement(QStringLiteral("pa_passportDate"), dateText(a[15]));
    w.writeEndElement();
}

// Records a movement and applies it to the balance, with a charge negative and a payment or reward
// positive. Both statements run in the caller's transaction, so the history and the balance are
// committed or rolled back together. Changing the balance anywhere else would make it disagree
// with the history that accountInfo sums up.
void addMove(TFbTransaction& tr, const QDate& day, double amount)
{
    TFbDatabase& db = tr.database();
    db.execute(tr, "insert into tbSimAccountMove (dt, a) values (?, ?)", {dateValue(day), D(amount)});
    db.execute(tr, "update tbSimAccount set balance = balance + ? where id = 1", {D(amount)});
}

QString russianMonth(int month)
{
    static const char* const names[] = {"Январь", "Февраль", "Март",     "Апрель",  "Май",    "Июнь",
                                        "Июль",   "Август",  "Сентябрь", "Октябрь", "Ноябрь", "Декабрь"};
    // Takes a month as QDate counts it, from 1: 1 gives index 0 and 12 gives index 11.
    return QString::fromUtf8(names[(month - 1) % 12]);
}

// A small mixing of the seed and the month, so a reward falls on the same
// months however often the clock is stepped.
uint32_t monthDraw(uint32_t seed, int monthIndex)
{
    // Unsigned arithmetic wraps at 32 bits by definition, so the overflow in the products is
    // harmless and the result is the same on every platform. The shifts mix high bits into the low
    // ones, which the caller tests with % 4.
    uint32_t x = seed * 2654435761u + uint32_t(monthIndex) * 40503u + 0x9e3779b9u;
    x ^= x >> 16;
    x *= 0x7feb352du;
    x ^= x >> 15;
    return x;
}

QDate firstOfMonth(const QDate& d)
{
    return QDate(d.year(), d.month(), 1);
}

// Issues the act of one month: counts the machines and messages, works out the charge, stores the
// act with its detail rows, moves the balance, perhaps adds a reward, and marks the month as done.
// month must be the first of a month, and the account row must exist, since the act is inserted by
// a select from it and the new id is read from that result. closeMonths comes here only after
// monthsDue has found the account.
void drawAct(TFbTransaction& tr, const QDate& month, uint32_t seed)
{
    TFbDatabase& db = tr.database();
    const QDate end = month.addMonths(1);
    const TJValue from = dateValue(month);
    // The month is the half-open range from its first day up to the first of the next. A sale at
    // 23:59 on the last day counts, and one at midnight after it belongs to the next act.
    const TJValue to = dateValue(end);
    // The provider knows a micro-market by the name its operators give it.
    const QString kMicromarketPrefix = QStringLiteral("ММ-");
    // A machine is charged if it has a terminal or carries the micro-market prefix, and the prefix
    // alone decides which kind it is, even when it also has a terminal. The three counts per
    // machine do not affect the price; they are kept for the act's details. The parameters are
    // positional: the prefix, three pairs of bounds, then the prefix again.
    const std::vector<TFbRow> vms = db.select(
        tr,
        "select iif(v.name starting with cast(? as varchar(10)), 1, 0), coalesce(m.name, ''), coalesce(v.serialNumber, v.code, ''), "
        "(select count(*) from tbVMAudit a where a.vm_id = v.id and a.audit_dt >= ? and a.audit_dt < ?), "
        "(select count(*) from tbDocVmService s where s.vm_id = v.id and s.isDeleted = 0 and s.docDate >= ? and "
        "s.docDate < ?), "
        "(select count(*) from tbVmSale c where c.vm_id = v.id and c.isDeleted = 0 and c.terminal_dt >= ? and "
        "c.terminal_dt < ?) "
        "from tbVM v left join tbVMModel m on m.id = v.vmModel_id "
        "where v.isDeleted = 0 and (v.terminal_id is not null or v.name starting with cast(? as varchar(10))) order by v.id",
        {S(kMicromarketPrefix), from, to, from, to, from, to, S(kMicromarketPrefix)});
    // Only outgoing messages that have a price are billed, one row per phone number. accountInfo
    // lists messages by the same two conditions, so its list agrees with what the acts charge.
    const std::vector<TFbRow> sms = db.select(
        tr,
        "select phone, count(*), sum(parts_count), sum(amount) from tbSMS where isIncoming = 0 and amount is not "
        "null and ins_dt >= ? and ins_dt < ? group by phone order by phone",
        {from, to});
    int vmCount = 0;
    int micromarkets = 0;
    // The conditional picks which counter to raise, so each machine is counted in exactly one of
    // them.
    for (const TFbRow& r : vms)
        (r[0].toInt() == 1 ? micromarkets : vmCount) += 1;
    int smsCount = 0;
    int smsParts = 0;
    double smsAmount = 0;
    for (const TFbRow& r : sms) {
        smsCount += r[1].toInt();
        smsParts += r[2].toInt();
        smsAmount += r[3].toDouble();
    }
    // Adding doubles leaves tiny remainders, so the sum is brought back to whole kopecks before it
    // is stored and charged.
    smsAmount = std::round(smsAmount * 100) / 100;
    const double micromarketAmount = micromarkets * TProviderAccount::kMicromarketTariff;
    // The act's amount is the whole charge of the machines, micro-markets
    // included, so that the total the client works out (amount and SMS less
    // the reduction) is what the balance loses.
    const double amount = vmCount * TProviderAccount::kVmTariff + micromarketAmount;
    // The reduction depends on both kinds of machine together and starts at exactly
    // kReductionFleet. It is a share of the machines' charge only; the messages are not reduced.
    const double reduction = vmCount + micromarkets >= TProviderAccount::kReductionFleet
                                 ? std::round(amount * TProviderAccount::kReductionShare * 100) / 100
                                 : 0.0;
    // The act bears the last day of its month: for 1 February 2023 that is 28 February.
    // accountInfo searches acts by this date and not by periodStart.
    const QDate docDate = end.addDays(-1);
    TFbRow out;
    // The requisites are copied into the act, so later changes to the account do not alter an act
    // that was complete. The casts are needed because Firebird cannot tell the type of a bare
    // parameter in a select list. docNo stays empty for now, as the number is made from the id
    // this statement returns.
    db.prepare(tr,
               "insert into tbSimAccountAct (docNo, docDate, periodStart, vm_cnt, amount, micromarket_cnt, "
               "micromarket_amount, sms_count, sms_parts_count, sms_amount, reduction, pa_isLegalPerson, pa_firm, "
               "pa_inn, pa_kpp, pa_legalAddress, pa_phone, pa_dirAppointment, pa_dirFIO, pa_passportNo, "
               "pa_passportDate, pa_passportSource) "
               "select '', cast(? as date), cast(? as date), cast(? as integer), cast(? as numeric(15, 2)), "
               "cast(? as integer), cast(? as numeric(15, 2)), cast(? as integer), cast(? as integer), "
               "cast(? as numeric(15, 2)), cast(? as numeric(15, 2)), pa_isLegalPerson, pa_firm, pa_inn, pa_kpp, pa_legalAddress, "
               "pa_phone, pa_dirAppointment, pa_dirFIO, pa_passportNo, pa_passportDate, pa_passportSource "
               "from tbSimAccount where id = 1 returning id")
        ->execute(tr,
                  {dateValue(docDate), from, I(vmCount), D(amount), I(micromarkets), D(micromarketAmount),
                   I(smsCount), I(smsParts), D(smsAmount), D(reduction)},
                  &out);
    const int actId = out.front().toInt();
    // Act 42 becomes "А-000042"; an id of more than six digits is not cut, only no longer padded.
    db.execute(tr, "update tbSimAccountAct set docNo = ? where id = ?",
               {S(QStringLiteral("А-%1").arg(actId, 6, 10, QLatin1Char('0'))), I(actId)});
    // The details are stored as they stand now, so getAccountActVms shows the same list even if
    // machines are renamed or deleted later. Model and serial number are cut to 50 characters; the
    // wider casts let longer text through to be cut instead of failing.
    for (const TFbRow& r : vms)
        db.execute(tr,
                   "insert into tbSimAccountActVm (act_id, isMicromarket, vm_model, vm_serialNumber, audit_cnt, "
                   "docVmService_cnt, check_cnt) values (?, ?, left(cast(? as varchar(200)), 50), left(cast(? as varchar(100)), 50), ?, ?, ?)",
                   {I(actId), r[0], r[1], r[2], r[3], r[4], r[5]});
    for (const TFbRow& r : sms)
        db.execute(tr,
                   "insert into tbSimAccountActSms (act_id, phone, sms_cnt, parts_count, amount) "
                   "values (?, ?, ?, ?, ?)",
                   {I(actId), r[0], r[1], r[2], r[3]});
    // What the client adds up is what the balance loses: an amount of 1000 with 50 for messages
    // and a reduction of 100 moves -950.
    addMove(tr, docDate, -(amount + smsAmount - reduction));

    // Now and then the provider thanks the customer.
    const uint32_t draw = monthDraw(seed, month.year() * 12 + month.month());
    // About one month in four. Different bits of the same draw choose the sum and the reason, so
    // no second draw is needed.
    if (draw % 4 == 0) {
        static const char* const reasons[] = {"Вознаграждение за рекомендацию нового клиента",
                                              "Компенсация за перерыв в работе сервиса",
                                              "Бонус за своевременную оплату"};
        // Gives 500, 1000 or 1500. A draw of 256 passes the test above, 256 >> 8 = 1 makes the
        // reward 1000, and (256 >> 4) % 3 = 1 picks the second reason.
        const double reward = 500.0 * double(1 + (draw >> 8) % 3);
        TFbRow rewardOut;
        db.prepare(tr,
                   "insert into tbSimAccountReward (docNo, docDate, amount, reason) values ('', ?, ?, ?) returning id")
            ->execute(tr, {dateValue(end), D(reward), S(QString::fromUtf8(reasons[(draw >> 4) % 3]))}, &rewardOut);
        const int rewardId = rewardOut.front().toInt();
        db.execute(tr, "update tbSimAccountReward set docNo = ? where id = ?",
                   {S(QStringLiteral("В-%1").arg(rewardId, 6, 10, QLatin1Char('0'))), I(rewardId)});
        // The reward is dated the first of the next month, a day after the act, so a request for
        // just the act's month does not show it.
        addMove(tr, end, reward);
    }
    // This mark keeps the month from being charged again. It is written in the same transaction as
    // the act, so a rollback takes back both.
    db.execute(tr, "update tbSimAccount set lastActMonth = ? where id = 1", {from});
}

} // namespace

void TProviderAccount::requireShared(const TKernelCall& c)
{
    // The callers go straight on after this check and rely on refuse not returning.
    if (!c.kernel.sharedServer())
        refuse(notSharedText());
}

// Builds one document from up to four periods, read as pairs from parameters 2, 4, 6 and 8:
// invoices, acts with rewards, balance history and messages. A pair that is absent or zero leaves
// its section out altogether, while a period without any rows gives an empty section.
std::vector<TJValue> TProviderAccount::accountInfo(const TKernelCall& c)
{
    requireShared(c);
    TFbTransaction& tr = c.tr;
    TFbDatabase& db = tr.database();
    ensureAccount(tr);
    // front() relies on the ensureAccount call just before, which guarantees the row.
    const TFbRow account =
        db.select(tr, QByteArray("select ") + kAccountColumns + " from tbSimAccount where id = 1").front();

    QString xml;
    QXmlStreamWriter w(&xml);
    w.writeStartElement(QStringLiteral("root"));
    // Whatever the flags ask, the balance and the requisites always come:
    // the client edits the requisites of the last document and sends it back
    // whole, and a document without them would wipe them.
    w.writeTextElement(QStringLiteral("balance"), amountText(account[1]));
    writeRegInfo(w, account);

    QDate from;
    QDate to;
    // from and to are shared by all the sections: each periodOf call that returns true has just
    // set them anew.
    if (periodOf(c.p, 2, from, to)) {
        w.writeStartElement(QStringLiteral("invoices"));
        for (const TFbRow& r : db.select(
                 tr,
                 "select id, docNo, docDate, amount, paid_amount, pa_isLegalPerson, pa_firm, pa_inn, pa_kpp, "
                 "pa_legalAddress, pa_phone, pa_passportNo, pa_passportDate, pa_passportSource from "
                 "tbSimAccountInvoice where docDate between ? and ? order by docDate, id",
                 {dateValue(from), dateValue(to)}))
            writeRow(w, "invoice",
                     {{"id", plainText(r[0])},
                      {"docNo", plainText(r[1])},
                      {"docDate", dateText(r[2])},
                      {"amount", amountText(r[3])},
                      {"paid_amount", amountText(r[4])},
                      {"pa_isLegalPerson", plainText(r[5])},
                      {"pa_firm", plainText(r[6])},
                      {"pa_inn", plainText(r[7])},
                      {"pa_kpp", plainText(r[8])},
                      {"pa_legalAddress", plainText(r[9])},
                      {"pa_phone", plainText(r[10])},
                      {"pa_passportNo", plainText(r[11])},
                      {"pa_passportDate", dateText(r[12])},
                      {"pa_passportSource", plainText(r[13])}});
        w.writeEndElement();
    }
    // One period serves two sections, the acts under "rent" and the rewards under "compensation",
    // both searched by docDate.
    if (periodOf(c.p, 4, from, to)) {
        w.writeStartElement(QStringLiteral("rent"));
        for (const TFbRow& r : db.select(
                 tr,
                 "select id, docNo, docDate, periodStart, vm_cnt, amount, micromarket_cnt, micromarket_amount, "
                 "sms_count, sms_parts_count, sms_amount, reduction, pa_isLegalPerson, pa_firm, pa_inn, pa_kpp, "
                 "pa_legalAddress, pa_phone, pa_dirAppointment, pa_dirFIO, pa_passportNo, pa_passportDate, "
                 "pa_passportSource from tbSimAccountAct where docDate between ? and ? order by docDate, id",
                 {dateValue(from), dateValue(to)})) {
            // The month shown comes from periodStart, the month that was charged, not from the
            // document's date.
            const QDate period = dateOf(r[3]);
            writeRow(w, "act",
                     {{"id", plainText(r[0])},
                      {"docNo", plainText(r[1])},
                      {"docDate", dateText(r[2])},
                      {"period_month", russianMonth(period.month())},
                      {"period_year", QString::number(period.year())},
                      {"vm_cnt", plainText(r[4])},
                      {"amount", amountText(r[5])},
                      {"micromarket_cnt", plainText(r[6])},
                      {"micromarket_amount", amountText(r[7])},
                      {"sms_count", plainText(r[8])},
                      {"sms_parts_count", plainText(r[9])},
                      {"sms_amount", amountText(r[10])},
                      {"reduction", amountText(r[11])},
                      {"pa_isLegalPerson", plainText(r[12])},
                      {"pa_firm", plainText(r[13])},
                      {"pa_inn", plainText(r[14])},
                      {"pa_kpp", plainText(r[15])},
                      {"pa_legalAddress", plainText(r[16])},
                      {"pa_phone", plainText(r[17])},
                      {"pa_dirAppointment", plainText(r[18])},
                      {"pa_dirFIO", plainText(r[19])},
                      {"pa_passportNo", plainText(r[20])},
                      {"pa_passportDate", dateText(r[21])},
                      {"pa_passportSource", plainText(r[22])}});
        }
        w.writeEndElement();
        w.writeStartElement(QStringLiteral("compensation"));
        for (const TFbRow& r :
             db.select(tr,
                       "select id, docNo, docDate, amount, reason from tbSimAccountReward where docDate between ? "
                       "and ? order by docDate, id",
                       {dateValue(from), dateValue(to)}))
            writeRow(w, "compensation",
                     {{"id", plainText(r[0])},
                      {"docNo", plainText(r[1])},
                      {"docDate", dateText(r[2])},
                      {"amount", amountText(r[3])},
                      {"reason", plainText(r[4])}});
        w.writeEndElement();
    }
    if (periodOf(c.p, 6, from, to)) {
        // The movements before the period make its opening balance, carried
        // as the first movement at the period's start.
        const double opening =
            db.selectValue(tr, "select coalesce(sum(a), 0) from tbSimAccountMove where dt < ?", {dateValue(from)})
                .toDouble();
        w.writeStartElement(QStringLiteral("history"));
        // An opening balance of zero is left out. Otherwise the first day can have two "move"
        // elements, the opening one and that day's own sum.
        if (opening != 0)
            writeRow(w, "move", {{"dt", from.toString(QStringLiteral("yyyy-MM-dd"))}, {"a", number2(opening)}});
        // Movements of one day are added up into a single element, so a charge of -950 and a
        // payment of 1000 on the same day show as 50.
        for (const TFbRow& r : db.select(
                 tr, "select dt, sum(a) from tbSimAccountMove where dt between ? and ? group by dt order by dt",
                 {dateValue(from), dateValue(to)}))
            writeRow(w, "move", {{"dt", dateText(r[0])}, {"a", amountText(r[1])}});
        w.writeEndElement();
    }
    // Messages carry a time of day, unlike the documents above, which hold whole days. The upper
    // bound is therefore the day after the last one, exclusive; "between" would lose all of the
    // last day after midnight.
    if (periodOf(c.p, 8, from, to)) {
        w.writeStartElement(QStringLiteral("sms"));
        for (const TFbRow& r : db.select(
                 tr,
                 "select id, ins_dt, phone, smsText, parts_count, amount, sentTime, deliverTime from tbSMS where "
                 "isIncoming = 0 and amount is not null and ins_dt >= ? and ins_dt < ? order by ins_dt, id",
                 {dateValue(from), dateValue(to.addDays(1))}))
            writeRow(w, "sms",
                     {{"id", plainText(r[0])},
                      {"docDt", dateTimeText(r[1])},
                      {"phone", plainText(r[2])},
                      {"smsText", plainText(r[3])},
                      {"parts_count", plainText(r[4])},
                      {"amount", amountText(r[5])},
                      {"sentTime", dateTimeText(r[6])},
                      {"deliverTime", dateTimeText(r[7])}});
        w.writeEndElement();
    }
    w.writeEndElement();
    return {S(xml)};
}

// Reads the requisites out of the client's document, checks them, updates the account with those
// that were present, and then refreshes incomplete acts. The checks come before the first write,
// so a refused document has changed nothing.
std::vector<TJValue> TProviderAccount::saveAccountSettings(const TKernelCall& c)
{
    requireShared(c);
    const QString text = c.s(0);
    // The size is checked before parsing, so an oversized text is turned away without being read.
    if (text.size() > kMaxSettingsText)
        refuse(QStringLiteral("Документ настроек длиннее %1 знаков.").arg(kMaxSettingsText));
    // Only the requisites are taken from the document; an element missing
    // from it leaves the stored value as it is.
    QXmlStreamReader r(text);
    // Filled by element name. If a name occurs twice, the later value replaces the earlier one.
    QHash<QString, QString> values;
    bool sawRoot = false;
    bool sawRegInfo = false;
    // Depth 1 is the root, 2 its sections and 3 the fields. Only fields directly inside regInfo
    // are taken, so a "pa_firm" of an invoice in the same document is not mistaken for the
    // account's. The root's own name is not checked.
    int depth = 0;
    bool inRegInfo = false;
    while (!r.atEnd()) {
        r.readNext();
        if (r.isStartElement()) {
            ++depth;
            if (depth == 1)
                sawRoot = true;
            if (depth == 2 && r.name() == QLatin1String("regInfo")) {
                inRegInfo = true;
                sawRegInfo = true;
            } else if (inRegInfo && depth == 3) {
                // The name has to be taken first, because readElementText moves the reader on to
                // the end of the element.
                const QString name = r.name().toString();
                const QString value = r.readElementText(QXmlStreamReader::IncludeChildElements);
                // readElementText has already consumed the end tag, so the loop will not see it
                // and the depth is lowered here. Without this, the closing regInfo would be met at
                // depth 3 instead of 2, and the sections after it would be misread.
                --depth;
                // Bounds the map however many elements the document has; further ones are still
                // parsed but not kept.
                if (values.size() < 100)
                    values.insert(name, value);
            }
        } else if (r.isEndElement()) {
            if (depth == 2 && inRegInfo)
                inRegInfo = false;
            --depth;
        }
    }
    // A parse error also ends the loop, since atEnd() then returns true, so malformed XML is
    // caught here and not half applied.
    if (r.hasError() || !sawRoot)
        refuse(QStringLiteral("Настройки должны быть документом XML: %1").arg(r.hasError() ? r.errorString()
                                                                                            : QStringLiteral("пусто")));
    if (!sawRegInfo)
        refuse(QStringLiteral("В документе настроек нет реквизитов (regInfo)."));

    // The list of assignments and params grow together and must stay in the same order, because
    // the placeholders are positional. Column names come from the table and the literals here;
    // what the document says goes in only as parameters.
    QByteArray set;
    std::vector<TJValue> params;
    for (const TRequisite& q : kTextRequisites) {
        const QString name = QLatin1String(q.name);
        // client_id is sent to the client with the requisites but is not taken back: the provider
        // assigns it.
        if (name == QLatin1String("client_id") || !values.contains(name))
            continue;
        const QString v = values.value(name).trimmed();
        if (v.size() > q.maxLength)
            refuse(QStringLiteral("Поле \"%1\" длиннее %2 знаков.").arg(name).arg(q.maxLength));
        set += (set.isEmpty() ? "" : ", ") + QByteArray(q.name) + " = ?";
        // An element that is present but blank clears the stored value to null, unlike a missing
        // one, which leaves it alone.
        params.push_back(v.isEmpty() ? TJValue() : S(v));
    }
    if (values.contains(QStringLiteral("pa_isLegalPerson"))) {
        set += QByteArray(set.isEmpty() ? "" : ", ") + "pa_isLegalPerson = ?";
        // Only "0" means a private person; an empty or unknown text counts as a legal one.
        params.push_back(I(values.value(QStringLiteral("pa_isLegalPerson")).trimmed() == QLatin1String("0") ? 0 : 1));
    }
    if (values.contains(QStringLiteral("pa_passportDate"))) {
        const QString v = values.value(QStringLiteral("pa_passportDate")).trimmed();
        const QDate d = QDate::fromString(v, QStringLiteral("yyyy-MM-dd"));
        // An empty date is allowed and clears the column. Any other text has to be a real date in
        // exactly this form: "2020-02-30" is refused.
        if (!v.isEmpty() && !d.isValid())
            refuse(QStringLiteral("Неверная дата выдачи паспорта: \"%1\".").arg(v.left(20)));
        set += QByteArray(set.isEmpty() ? "" : ", ") + "pa_passportDate = ?";
        params.push_back(v.isEmpty() ? TJValue() : dateValue(d));
    }
    // The update below changes an existing row only, so on a new server the account has to be made
    // first or the settings would be lost.
    ensureAccount(c.tr);
    // A regInfo without known fields leaves nothing to set, and an update with an empty list would
    // not be valid SQL.
    if (!set.isEmpty())
        c.db().execute(c.tr, "update tbSimAccount set " + set + " where id = 1", params);
    // An act that could not be printed for want of requisites is issued
    // again with the ones just saved; complete ones keep what they said.
    QByteArray fromAccount;
    // Each column is assigned from the same column of the account, so an act that qualifies gets
    // the whole set again, not just the fields it lacked. They are the requisites drawAct copies
    // in the first place.
    for (const char* column : {"pa_isLegalPerson", "pa_firm", "pa_inn", "pa_kpp", "pa_legalAddress", "pa_phone",
                               "pa_dirAppointment", "pa_dirFIO", "pa_passportNo", "pa_passportDate",
                               "pa_passportSource"})
        fromAccount += QByteArray(fromAccount.isEmpty() ? "" : ", ") + column + " = (select " + column
                       + " from tbSimAccount where id = 1)";
    // An act is incomplete without a firm, legal address or phone. A legal person, which a null
    // flag also means, needs the INN, KPP and the director's post and name as well; a private
    // person needs the passport's number, date and source. The update goes over acts of every age
    // and changes neither sums nor dates.
    c.db().execute(
        c.tr,
        "update tbSimAccountAct t set " + fromAccount
            + " where trim(coalesce(t.pa_firm, '')) = '' or trim(coalesce(t.pa_legalAddress, '')) = '' or "
              "trim(coalesce(t.pa_phone, '')) = '' or (coalesce(t.pa_isLegalPerson, 1) = 1 and "
              "(trim(coalesce(t.pa_inn, '')) = '' or trim(coalesce(t.pa_kpp, '')) = '' or "
              "trim(coalesce(t.pa_dirAppointment, '')) = '' or trim(coalesce(t.pa_dirFIO, '')) = '')) or "
              "(t.pa_isLegalPerson = 0 and (trim(coalesce(t.pa_passportNo, '')) = '' or t.pa_passportDate is null "
              "or trim(coalesce(t.pa_passportSource, '')) = ''))");
    return {};
}

// Issues an invoice with the account's present requisites and queues its payment. It returns the
// id, the date as a number of days, and the printed number, so the client need not ask for the new
// document.
std::vector<TJValue> TProviderAccount::createAccountInvoice(const TKernelCall& c)
{
    requireShared(c);
    const double amount = c.d(0);
    requirePositive(amount);
    if (amount > kMaxInvoiceAmount || std::round(amount * 100) != amount * 100)
        refuse(QStringLiteral("Неверная сумма счёта: %1.").arg(amount));
    TFbTransaction& tr = c.tr;
    TFbDatabase& db = tr.database();
    ensureAccount(tr);
    const QDate today = QDate::currentDate();
    TFbRow out;
    db.prepare(tr,
               "insert into tbSimAccountInvoice (docNo, docDate, amount, pa_isLegalPerson, pa_firm, pa_inn, pa_kpp, "
               "pa_legalAddress, pa_phone, pa_passportNo, pa_passportDate, pa_passportSource) "
               "select '', cast(? as date), cast(? as numeric(15, 2)), pa_isLegalPerson, pa_firm, pa_inn, pa_kpp, pa_legalAddress, pa_phone, "
               "pa_passportNo, pa_passportDate, pa_passportSource from tbSimAccount where id = 1 returning id")
        ->execute(tr, {dateValue(today), D(amount)}, &out);
    // The id is known only after the insert, so the number is written in a second step: invoice 42
    // is "СЧ-000042".
    const int id = out.front().toInt();
    const QString number = QStringLiteral("СЧ-%1").arg(id, 6, 10, QLatin1Char('0'));
    db.execute(tr, "update tbSimAccountInvoice set docNo = ? where id = ?", {S(number), I(id)});
    // The action captures just the id and reads the invoice again when it runs, in the transaction
    // it is given then; this call's transaction must not be used in it.
    c.kernel.queueDeviceEvent(deviceKey("account-invoice", id), [id](TFbTransaction& t) { payInvoice(t, id); });
    return {I(id), T(DateTimeToDays(QDateTime(today, QTime(0, 0)))), S(number)};
}

void TProviderAccount::payInvoice(TFbTransaction& tr, int invoiceId)
{
    TFbDatabase& db = tr.database();
    const std::vector<TFbRow> rows = db.select(
        tr, "select docNo, docDate, amount, paid_amount from tbSimAccountInvoice where id = ?", {I(invoiceId)});
    // Nothing happens if the invoice does not exist or has already received money, so running the
    // action twice does not credit it twice.
    if (rows.empty() || rows.front()[3].toDouble() > 0)
        return;
    const TFbRow& inv = rows.front();
    const double amount = inv[2].toDouble();
    // The customer's bank pays what the customer typed: the whole invoice,
    // half of it or a round sum over.
    double paid = amount;
    // The id decides, so the outcome can be foretold: for an amount of 1001, invoice 4 is paid
    // round(500.5) = 501, invoice 5 is paid 1501, and invoice 6 exactly 1001.
    switch (invoiceId % 3) {
    case 1:
        paid = std::round(amount / 2);
        break;
    case 2:
        paid = amount + 500;
        break;
    default:
        break;
    }
    const QDate today = QDate::currentDate();
    const QString purpose = QStringLiteral("Оплата по счёту № %1 от %2 за использование Сервиса Зорвикс")
                                .arg(inv[0].toString(), dateOf(inv[1]).toString(QStringLiteral("dd.MM.yyyy")));
    // The bank's document number stays within 100..999 and repeats every 900 invoices (5 and 905
    // both give 105), so it does not identify a payment.
    db.execute(tr,
               "insert into tbSimAccountPayment (invoice_id, bankDocNo, bankDocDt, receiptDt, amount, "
               "paymentDestination) values (?, ?, ?, ?, ?, ?)",
               {I(invoiceId), S(QString::number(100 + invoiceId % 900)), dateValue(today), dateValue(today), D(paid),
                S(purpose)});
    // The invoice and the balance both get what was actually paid, not what was billed, so
    // paid_amount can end below or above the amount.
    db.execute(tr, "update tbSimAccountInvoice set paid_amount = paid_amount + ? where id = ?", {D(paid), I(invoiceId)});
    addMove(tr, today, paid);
}

// Tells whether at least one finished month has no act yet. With January as the last act, nothing
// is due on 27 February, as February is still running, but on 1 March it is. Without an account
// the answer is no, and none is made here.
bool TProviderAccount::monthsDue(TFbTransaction& tr, const QDate& today)
{
    const TJValue last = tr.database().selectValue(tr, "select lastActMonth from tbSimAccount where id = 1");
    if (last.isNull())
        return false;
    return firstOfMonth(dateOf(last)).addMonths(1) < firstOfMonth(today);
}

int TProviderAccount::closeMonths(TFbTransaction& tr, const QDate& today, uint32_t seed)
{
    // Besides saving work, this makes sure lastActMonth is not null when it is read again below.
    if (!monthsDue(tr, today))
        return 0;
    const TJValue last = tr.database().selectValue(tr, "select lastActMonth from tbSimAccount where id = 1");
    int drawn = 0;
    // A server stopped for long catches up, a year at most at once.
    for (QDate month = firstOfMonth(dateOf(last)).addMonths(1); month < firstOfMonth(today) && drawn < 12;
         month = month.addMonths(1), ++drawn)
        drawAct(tr, month, seed);
    // The caller learns how many acts were drawn, and 12 can mean that more are due. With January
    // 2023 as the last act and today in May 2024, 15 months are open: this call draws up to
    // January 2024, and the next one goes on from the mark drawAct left.
    return drawn;
}

// Shows the details stored with an act, in the order drawAct inserted them, and counts nothing
// anew.
std::vector<TJValue> TProviderAccount::getAccountActVms(const TKernelCall& c)
{
    requireShared(c);
    TFbDatabase& db = c.db();
    // Checked separately so that an unknown act is refused, while a known one without machines or
    // messages still gives a document with empty sections.
    if (db.selectValue(c.tr, "select id from tbSimAccountAct where id = ?", {I(c.i(0))}).isNull())
        refuse(QStringLiteral("Акт %1 не найден.").arg(c.i(0)));
    QString xml;
    QXmlStreamWriter w(&xml);
    w.writeStartElement(QStringLiteral("root"));
    w.writeStartElement(QStringLiteral("vms"));
    for (const TFbRow& r : db.select(c.tr,
                                     "select isMicromarket, id, vm_model, vm_serialNumber, audit_cnt, "
                                     "docVmService_cnt, check_cnt from tbSimAccountActVm where act_id = ? order by id",
                                     {I(c.i(0))}))
        writeRow(w, "vm",
                 {{"isMicromarket", plainText(r[0])},
                  {"id", plainText(r[1])},
                  {"vm_model", plainText(r[2])},
                  {"vm_serialNumber", plainText(r[3])},
                  {"audit_cnt", plainText(r[4])},
                  {"docVmService_cnt", plainText(r[5])},
                  {"check_cnt", plainText(r[6])}});
    w.writeEndElement();
    w.writeStartElement(QStringLiteral("sms"));
    for (const TFbRow& r :
         db.select(c.tr,
                   "select phone, sms_cnt, parts_count, amount from tbSimAccountActSms where act_id = ? order by id",
                   {I(c.i(0))}))
        writeRow(w, "sms",
                 {{"phone", plainText(r[0])},
                  {"sms_cnt", plainText(r[1])},
                  {"parts_count", plainText(r[2])},
                  {"amount", amountText(r[3])}});
    w.writeEndElement();
    w.writeEndElement();
    return {S(xml)};
}

// Lists the payments received for one invoice, oldest first.
std::vector<TJValue> TProviderAccount::getAccountPayments(const TKernelCall& c)
{
    requireShared(c);
    TFbDatabase& db = c.db();
    // An invoice that has not been paid yet is no error and gives an empty root; only an unknown
    // id is refused.
    if (db.selectValue(c.tr, "select id from tbSimAccountInvoice where id = ?", {I(c.i(0))}).isNull())
        refuse(QStringLiteral("Счёт %1 не найден.").arg(c.i(0)));
    QString xml;
    QXmlStreamWriter w(&xml);
    w.writeStartElement(QStringLiteral("root"));
    // The payments stand directly under the root, without a section element around them as the
    // act's machines and messages have.
    for (const TFbRow& r : db.select(c.tr,
                                     "select id, bankDocNo, bankDocDt, receiptDt, amount, paymentDestination from "
                                     "tbSimAccountPayment where invoice_id = ? order by receiptDt, id",
                                     {I(c.i(0))}))
        writeRow(w, "payment",
                 {{"id", plainText(r[0])},
                  {"bankDocNo", plainText(r[1])},
                  {"bankDocDt", dateText(r[2])},
                  {"receiptDt", dateText(r[3])},
                  {"amount", amountText(r[4])},
                  {"paymentDestination", plainText(r[5])}});
    w.writeEndElement();
    return {S(xml)};
}

} // namespace zx
