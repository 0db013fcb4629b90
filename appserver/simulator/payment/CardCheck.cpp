/*
 * Plays card sales at the simulated terminals and decides each one against the project's rules.
 * CardSalesOfTick draws who sells what and returns CardSale actions; each action, when run, loads
 * the rules, the card and its past sales, asks CheckCard for a verdict, logs it and debits the
 * card if it passed. CheckCard and CardPeriodStart touch no database, and CardSale uses the same
 * period start to select the history that CheckCard counts. DelayedCardPaymentsOfTick later marks
 * the passed sales that were logged as delayed.
 */
#include "appserver/simulator/payment/CardCheck.h"

#include "appserver/base/FbDatabase.h"

#include <random>

namespace zx {

namespace {

// Chances per tick and terminal: a card sale at all, and one on a number
// the project has not seen.
constexpr double kCardSaleChance = 0.5;
// Drawn only once a sale is decided, so with cards and goods present it comes to 0.5 * 0.15, or
// 7.5% of a terminal's ticks.
constexpr double kUnknownCardChance = 0.15;

// tbPeriod's units.
constexpr int kMinutes = 1;
constexpr int kHours = 2;
constexpr int kDays = 3;
constexpr int kWeeks = 4;
constexpr int kMonths = 5;

std::optional<double> optionalNumber(const TJValue& v)
{
    return v.isNull() ? std::nullopt : std::optional<double>(v.toDouble());
}

// The card's own limit when it sets one, else the project's; zero or
// nothing limits nothing.
std::optional<double> limitOf(const std::optional<double>& own, const std::optional<double>& project)
{
    // A card's zero does not lift the project's limit: own 0 with project 5 gives 5.
    if (own && *own > 0)
        return own;
    if (project && *project > 0)
        return project;
    return std::nullopt;
}

// Draws by our own arithmetic, as the rest of the fleet does, from a stream
// of their own, so the fleet's other draws stay what the seed made them.
class TCardDraw {
public:
    // The tick goes in as two 32-bit halves, so the same seed and tick repeat the same draws. Each
    // draw advances the stream, so adding, dropping or reordering one changes those after it.
    TCardDraw(uint32_t seed, qint64 tick)
    {
        std::seed_seq seq{seed, uint32_t(tick), uint32_t(quint64(tick) >> 32), 0xca4du};
        m_rng.seed(seq);
    }
    // Scales a 32-bit draw to 0..n-1: for n = 4 a draw of 0x80000000 gives 2. For n = 0 it still
    // returns 0, so callers must rule out an empty list before indexing.
    int below(size_t n) { return int((uint64_t(m_rng()) * uint64_t(n)) >> 32); }
    // Both ends are included.
    int between(int lo, int hi) { return lo + below(size_t(hi - lo + 1)); }
    bool chance(double p) { return double(m_rng()) / 4294967296.0 < p; }

private:
    std::mt19937 m_rng;
};

TJValue cardI(int v) { return TJValue(v); }

} // namespace

// A period counts only when both its duration and its unit are valid; otherwise it is one
// production day. For example, with the day beginning at 06:00 and a period of 3 days, Wednesday
// 05:00 still belongs to Tuesday's day, so the period began on Sunday at 06:00.
QDateTime CardPeriodStart(const TCardProjectRules& project, const QDateTime& now)
{
    const bool set = project.periodDuration > 0 && project.periodUnit >= kMinutes && project.periodUnit <= kMonths;
    const int n = set ? project.periodDuration : 1;
    const int unit = set ? project.periodUnit : kDays;
    // Minutes and hours leave before the day's start is worked out, as they slide with now and
    // ignore beginningOfDay.
    if (unit == kMinutes)
        return now.addSecs(-60LL * n);
    if (unit == kHours)
        return now.addSecs(-3600LL * n);
    QTime start = QTime::fromString(project.beginningOfDay, QStringLiteral("hh:mm"));
    if (!start.isValid())
        start = QTime(0, 0);
    QDateTime day = now;
    day.setTime(start);
    // Before the day's start the production day is still yesterday's.
    if (day > now)
        day = day.addDays(-1);
    // The day under way is one of the n, so only n - 1 are stepped back.
    if (unit == kDays)
        return day.addDays(-(n - 1));
    if (unit == kWeeks)
        return day.addDays(-(7 * n - 1));
    // The added day keeps the same date of the earlier month out: on 15 March one month begins on
    // 16 February. addMonths clamps to the month's length, so 31 March goes to the end of February
    // and then to 1 March.
    return day.addMonths(-n).addDays(1);
}

// The first rule that fails gives the verdict, so a disabled card with a low balance is Disabled.
// The history must hold passed sales only, since each one within the period counts against the
// limits.
TCardVerdict CheckCard(const TCardProjectRules& project, const std::optional<TCardState>& card,
                       const std::vector<TCardPastSale>& history, const QDateTime& now, int nomenclatureId,
                       double amount)
{
    if (!card)
        return TCardVerdict::Unknown;
    if (!card->enabled)
        return TCardVerdict::Disabled;
    // Money counts in kopecks here, so that 0.1 + 0.2 is what it says.
    const auto kopecks = [](double v) { return qint64(v * 100 + (v < 0 ? -0.5 : 0.5)); };
    // A sale may bring the balance exactly to the minimum: 100 less 60 passes with a minimum of
    // 40. The rounding takes the sign into account because a balance or minimum below zero would
    // otherwise round the wrong way.
    if (kopecks(card->balance) - kopecks(amount) < kopecks(project.minBalance))
        return TCardVerdict::LowBalance;
    const QDateTime start = CardPeriodStart(project, now);
    int count = 0;
    int ofProduct = 0;
    qint64 sum = 0;
    for (const TCardPastSale& sale : history) {
        // Both ends of the period count, matching the bounds CardSale puts in its query.
        if (sale.dt < start || sale.dt > now)
            continue;
        ++count;
        if (sale.nomenclatureId == nomenclatureId)
            ++ofProduct;
        sum += kopecks(sale.amount);
    }
    // The sale being asked for is not in the history, hence the one added: with a limit of 3, two
    // earlier sales let it pass and three refuse it.
    if (const auto limit = limitOf(card->maxSaleCount, project.maxSaleCount); limit && count + 1 > *limit)
        return TCardVerdict::CountLimit;
    if (const auto limit = limitOf(card->saleCountPerNomenclature, project.saleCountPerNomenclature);
        limit && ofProduct + 1 > *limit)
        return TCardVerdict::ProductLimit;
    // Reaching the limit exactly still passes; only going over it refuses.
    if (const auto limit = limitOf(card->maxSaleAmount, project.maxSaleAmount);
        limit && sum + kopecks(amount) > kopecks(*limit))
        return TCardVerdict::AmountLimit;
    return TCardVerdict::Passed;
}

// Only builds the action; the database work happens when it is run, in the transaction it is
// given. The rules and the card are read then, so the sale is judged by what the tables hold at
// that time.
TKernelSimulator::TDeviceAction CardSale(const TJValue& now, int terminalId, const QString& cardNo, int nomenclatureId,
                                         double amount)
{
    // Captured by value, because the action outlives this call.
    return [now, terminalId, cardNo, nomenclatureId, amount](TFbTransaction& tr) {
        TFbDatabase& db = tr.database();
        const std::vector<TFbRow> projects = db.select(
            tr,
            "select p.id, (select first 1 v.id from tbVM v where v.terminal_id = t.id and v.isDeleted = 0 order by v.id), "
            "p.beginningOfDay, p.period_duration, p.period_id, p.min_balance, p.maxSaleCount, "
            "p.saleCountPerNomenclature, p.maxSaleAmount, p.cards_auto_creation, p.credit_amount, p.limit_type, "
            "iif(p.cafeco_enabled = 1 and p.cafeco_delayed_transaction = 1, 1, 0) "
            "from tbTerminal t join tbCardProject p on p.id = t.cardProject_id "
            "where t.id = ? and t.isDeleted = 0 and p.isDeleted = 0",
            {cardI(terminalId)});
        // The terminal lost its project or its machine meanwhile.
        if (projects.empty() || projects.front()[1].isNull())
            return;
        const TFbRow& p = projects.front();
        const int projectId = p[0].toInt();
        TCardProjectRules rules;
        rules.beginningOfDay = p[2].toString();
        rules.periodDuration = p[3].isNull() ? 0 : p[3].toInt();
        rules.periodUnit = p[4].isNull() ? 0 : p[4].toInt();
        rules.minBalance = p[5].isNull() ? 0 : p[5].toDouble();
        rules.maxSaleCount = optionalNumber(p[6]);
        rules.saleCountPerNomenclature = optionalNumber(p[7]);
        rules.maxSaleAmount = optionalNumber(p[8]);
        rules.autoCreation = p[9].toInt() == 1;
        const bool perHolder = p[11].toInt() == 1;
        const bool delayed = p[12].toInt() == 1;

        const char* const cardSql = "select id, isEnabled, balance, maxSaleCount, saleCountPerNomenclature, "
                                    "maxSaleAmount, name from tbCard where cardProject_id = ? and card_no = ?";
        std::vector<TFbRow> cards = db.select(tr, cardSql, {cardI(projectId), TJValue(cardNo)});
        // The card is made before the check so that this very sale is judged with the project's
        // credit as its balance, zero when the credit is null. The new card is kept even if the
        // sale is then refused.
        if (cards.empty() && rules.autoCreation) {
            db.execute(tr,
                       "insert into tbCard (cardProject_id, card_no, isEnabled, balance) "
                       "values (?, ?, 1, coalesce(cast(? as numeric(15, 2)), 0))",
                       {cardI(projectId), TJValue(cardNo), p[10]});
            // Read back for the id that the debit needs and for the columns the insert did not
            // set.
            cards = db.select(tr, cardSql, {cardI(projectId), TJValue(cardNo)});
        }
        // Stays empty for a number the project does not have, which CheckCard answers with
        // Unknown; no history is read then.
        std::optional<TCardState> card;
        std::vector<TCardPastSale> history;
        const QDateTime at = now.toDateTime();
        if (!cards.empty()) {
            const TFbRow& c = cards.front();
            card = TCardState{c[1].toInt() == 1, c[2].isNull() ? 0 : c[2].toDouble(), optionalNumber(c[3]),
                              optionalNumber(c[4]), optionalNumber(c[5])};
            // Counting per holder takes in the sales of every card of the
            // same name; a card without a name is its holder alone.
            for (const TFbRow& r :
                 db.select(tr,
                           "select l.dt, l.nomenclature_id, l.credit_amount from tbCardVerificationLog l "
                           "where l.cardProject_id = ? and l.isVerified = 1 and l.dt >= ? and l.dt <= ? "
                           "and (l.card_no = ? or (cast(? as integer) = 1 and l.card_no in (select c.card_no "
                           "from tbCard c where c.cardProject_id = l.cardProject_id and c.name = ?)))",
                           {cardI(projectId), TJValue::fromDateTime(CardPeriodStart(rules, at)), now, TJValue(cardNo),
                            cardI(perHolder ? 1 : 0), c[6]}))
                history.push_back({r[0].toDateTime(), r[1].isNull() ? 0 : r[1].toInt(),
                                   r[2].isNull() ? 0 : r[2].toDouble()});
        }
        const bool passed = CheckCard(rules, card, history, at, nomenclatureId, amount) == TCardVerdict::Passed;
        // Refused checks are logged too, with a null amount and never as delayed. The row goes in
        // after the history is read, so a sale does not count itself.
        db.execute(tr,
                   "insert into tbCardVerificationLog (dt, cardProject_id, card_no, nomenclature_id, isVerified, "
                   "credit_amount, delayed_transaction, vm_id, terminal_id) values (cast(? as timestamp), ?, ?, ?, ?, ?, "
                   "?, ?, ?)",
                   {now, cardI(projectId), TJValue(cardNo), cardI(nomenclatureId), cardI(passed ? 1 : 0),
                    passed ? TJValue(amount) : TJValue(), cardI(passed && delayed ? 1 : 0), p[1], cardI(terminalId)});
        // A passed verdict means a card was found, so cards has a first row here.
        if (passed)
            db.execute(tr, "update tbCard set balance = balance - cast(? as numeric(15, 2)) where id = ?",
                       {TJValue(amount), cards.front()[0]});
    };
}

// Reads in a transaction of its own and changes nothing itself; the sales are left to the returned
// actions. The terminals, goods and cards are ordered by id because the draws pick by position,
// and another order would give other sales for the same seed.
std::vector<TKernelSimulator::TDeviceAction> CardSalesOfTick(TFbDatabase& db, const TJValue& now, uint32_t seed,
                                                             qint64 tick)
{
    std::vector<TKernelSimulator::TDeviceAction> events;
    TFbTransaction tr = db.startTransaction();
    std::vector<std::pair<int, int>> terminals;
    for (const TFbRow& r : db.select(tr, "select t.id, t.cardProject_id from tbTerminal t "
                                         "where t.isDeleted = 0 and t.isConnected = 1 and t.cardProject_id is not null "
                                         "and exists (select 1 from tbVM v where v.terminal_id = t.id and v.isDeleted = 0) "
                                         "order by t.id"))
        terminals.emplace_back(r[0].toInt(), r[1].toInt());
    if (terminals.empty()) {
        tr.commit();
        return events;
    }
    std::vector<int> goods;
    for (const TFbRow& r : db.select(tr, "select first 20 id from tbNomenclature where isFolder = 0 and isDeleted = 0 "
                                         "order by id"))
        goods.push_back(r[0].toInt());
    TCardDraw draw(seed, tick);
    for (const auto& [terminal, project] : terminals) {
        // The chance is drawn before goods is looked at, so a terminal that sells nothing uses up
        // one draw.
        if (!draw.chance(kCardSaleChance) || goods.empty())
            continue;
        std::vector<QString> cards;
        // Disabled cards are not filtered out, so some sales are made to be refused.
        for (const TFbRow& r : db.select(tr, "select card_no from tbCard where cardProject_id = ? order by id",
                                         {cardI(project)}))
            cards.push_back(r[0].toString());
        QString cardNo;
        // With no cards the chance is not drawn at all. The number is 55 and eight padded digits:
        // a draw of 1234 gives 5500001234.
        if (cards.empty() || draw.chance(kUnknownCardChance))
            cardNo = QStringLiteral("55%1").arg(draw.between(0, 99999999), 8, 10, QLatin1Char('0'));
        else
            cardNo = cards[size_t(draw.below(cards.size()))];
        const int product = goods[size_t(draw.below(goods.size()))];
        // Amounts run from 40 to 120 in steps of ten.
        events.push_back(CardSale(now, terminal, cardNo, product, 10.0 * draw.between(4, 12)));
    }
    tr.commit();
    return events;
}

std::vector<TKernelSimulator::TDeviceAction> DelayedCardPaymentsOfTick(TFbDatabase& db, const TJValue& now)
{
    // The look and the update share this condition, so they cannot disagree on what is waiting.
    // The strict comparison leaves sales logged at this same now for a later tick. Being static,
    // the text can be used by the action after this function has returned.
    static const char* const waiting = "from tbCardVerificationLog where delayed_transaction = 1 "
                                       "and delayed_transaction_dt is null and dt < cast(? as timestamp)";
    TFbTransaction tr = db.startTransaction();
    const bool any = !db.selectValue(tr, QByteArray("select first 1 1 ") + waiting, {now}).isNull();
    tr.commit();
    if (!any)
        return {};
    // The update selects the waiting rows afresh when it runs. The first now is the settlement
    // time, the second the bound of the condition.
    return {[now](TFbTransaction& t) {
        t.database().execute(t,
                             QByteArray("update tbCardVerificationLog set delayed_transaction_dt = cast(? as timestamp) "
                                        "where id in (select id ")
                                 + waiting + ")",
                             {now, now});
    }};
}

} // namespace zx
