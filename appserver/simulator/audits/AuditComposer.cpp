#include "appserver/simulator/audits/AuditComposer.h"

#include "appserver/base/FbDatabase.h"
#include "core/text/CodePage.h"
#include "core/text/Hashes.h"
#include "core/wire/JValue.h"

#include <QByteArray>
#include <QStringList>

#include <algorithm>
#include <array>

namespace zx {

namespace {

// An element of a line may not hold the separators of the format.
QString auditComposerField(const QString& value)
{
    QString out;
    out.reserve(value.size());
    for (const QChar ch : value)
        if (ch != QLatin1Char('*') && ch != QLatin1Char('\r') && ch != QLatin1Char('\n') && ch.unicode() >= 32)
            out += ch;
    return out.left(20);
}

} // namespace

QString ComposeEvaDtsAudit(const TAuditCounters& c)
{
    QStringList lines;
    qint64 vends = 0;
    qint64 sales = 0;
    for (const auto& p : c.products) {
        vends += p.count;
        sales += p.amount;
    }
    lines << QStringLiteral("DXS*ZXV%1*VA*V0/6*1").arg(c.vmId, 7, 10, QLatin1Char('0'));
    lines << QStringLiteral("ST*001*%1").arg(c.auditNo, 4, 10, QLatin1Char('0'));
    lines << QStringLiteral("ID1*%1*%2*%3****%4")
                 .arg(auditComposerField(c.serialNumber), auditComposerField(c.modelCode),
                      auditComposerField(c.softwareVersion))
                 .arg(c.vmId, 4, 10, QLatin1Char('0'));
    // The moment the audit was taken, to the second.
    lines << QStringLiteral("ID5*%1*%2").arg(c.at.toString(QStringLiteral("yyyyMMdd")), c.at.toString(QStringLiteral("HHmmss")));
    lines << QStringLiteral("CA2*%1*%2*%1*%2").arg(sales).arg(vends);
    lines << QStringLiteral("CA3*%1*0*%1*0").arg(c.cashIn);
    lines << QStringLiteral("VA1*%1*%2*%1*%2").arg(sales).arg(vends);
    for (const auto& p : c.products) {
        lines << QStringLiteral("PA1*%1*%2").arg(p.cell).arg(p.price);
        lines << QStringLiteral("PA2*%1*%2*%1*%2").arg(p.count).arg(p.amount);
    }
    const QString when = c.at.toString(QStringLiteral("yyMMdd*HHmm"));
    for (const QString& e : c.events)
        lines << QStringLiteral("EA1*%1*%2").arg(auditComposerField(e), when);
    // The check value of the lines from ST, as the machine stores them.
    QByteArray counted;
    for (qsizetype i = 1; i < lines.size(); ++i)
        counted += toCp1251(lines[i]) + "\r\n";
    lines << QStringLiteral("G85*%1").arg(EvaDtsCrc16(counted));
    // counted from ST to SE itself
    lines << QStringLiteral("SE*%1*%2").arg(lines.size()).arg(c.auditNo, 4, 10, QLatin1Char('0'));
    lines << QStringLiteral("DXE*1*1");
    return lines.join(QStringLiteral("\r\n")) + QStringLiteral("\r\n");
}

QString EvaDtsCrc16(const QByteArray& bytes)
{
    return QStringLiteral("%1").arg(CRC16Value(bytes), 4, 16, QLatin1Char('0')).toUpper();
}

namespace {

// Lines joined by asterisks; the segment name lower-cased when asked.
class EvaDtsReportLines {
public:
    explicit EvaDtsReportLines(bool lowerCase) : m_lower(lowerCase) {}

    void add(const QString& segment, const QStringList& fields)
    {
        QString line = m_lower ? segment.toLower() : segment;
        for (const QString& f : fields)
            line += QLatin1Char('*') + f;
        // A controller drops the empty fields at the end of a line.
        while (line.endsWith(QLatin1Char('*')))
            line.chop(1);
        m_lines << line;
    }
    QStringList& lines() { return m_lines; }

private:
    bool m_lower;
    QStringList m_lines;
};

QString evaNum(qint64 v)
{
    return QString::number(v);
}

} // namespace

QString ComposeEvaDtsMachineReport(const TEvaDtsMachineReport& r)
{
    using P = TEvaDtsMachineReport::Product;
    EvaDtsReportLines out(r.lowerCaseSegments);
    // What the products sold, all time and since the reset; the resettable
    // counters are the share since the last reset, about a fifth.
    auto reset = [](qint64 v) { return v / 5; };
    qint64 paidVends = 0, paidValue = 0, paidVendsReset = 0, paidValueReset = 0;
    qint64 cashlessVends = 0, cashlessValue = 0;
    qint64 testVends = 0, testValue = 0, freeVends = 0, freeValue = 0;
    for (const P& p : r.products) {
        paidVends += p.vends;
        paidValue += p.vends * p.price;
        paidVendsReset += p.vendsReset;
        paidValueReset += p.vendsReset * p.price;
        cashlessVends += p.cashlessVends;
        cashlessValue += p.cashlessVends * p.price;
        testVends += p.tests;
        testValue += p.tests * p.price;
        freeVends += p.free;
        freeValue += p.free * p.price;
    }
    const qint64 cashVends = paidVends - cashlessVends;
    const qint64 cashValue = paidValue - cashlessValue;
    const QString date = r.at.toString(QStringLiteral("yyMMdd"));
    const QString time = r.at.toString(QStringLiteral("HHmm"));

    out.add(QStringLiteral("DXS"), {QStringLiteral("ZXV%1").arg(r.serialNumber.right(7)), QStringLiteral("VA"),
                                    QStringLiteral("V0/6"), QStringLiteral("1")});
    const QString control = QStringLiteral("%1").arg(r.auditNo % 10000, 4, 10, QLatin1Char('0'));
    out.add(QStringLiteral("ST"), {QStringLiteral("001"), control});
    const int firstCounted = int(out.lines().size()) - 1;
    out.add(QStringLiteral("ID1"), {auditComposerField(r.serialNumber), auditComposerField(r.modelCode),
                                    auditComposerField(r.softwareVersion), auditComposerField(r.location), QString(),
                                    auditComposerField(r.assetNumber)});
    if (!r.bare)
        out.add(QStringLiteral("ID4"), {QString::number(r.decimalPoint), r.currency});

    // Coins and bills: what the acceptors took, all time.
    qint64 coinsToBox = 0, coinsToTubes = 0, billsIn = 0;
    for (const auto& c : r.coins) {
        coinsToBox += c.value * c.toCashBox;
        coinsToTubes += c.value * c.toTubes;
    }
    for (const auto& b : r.bills)
        billsIn += b.value * b.accepted;
    qint64 tubesValue = 0;
    for (const auto& t : r.tubes)
        tubesValue += t.value * t.count;
    const qint64 cashIn = coinsToBox + coinsToTubes + billsIn;
    const qint64 paidOut = std::max<qint64>(0, cashIn - cashValue);

    if (!r.bare) {
        out.add(QStringLiteral("CA1"), {QStringLiteral("CHG-") + auditComposerField(r.serialNumber),
                                        QStringLiteral("CG7"), QStringLiteral("0312")});
    }
    out.add(QStringLiteral("CA2"), {evaNum(cashValue), evaNum(cashVends), evaNum(reset(cashValue)),
                                    evaNum(reset(cashVends))});
    if (!r.bare) {
        out.add(QStringLiteral("CA3"),
                {evaNum(reset(cashIn)), evaNum(reset(coinsToBox)), evaNum(reset(coinsToTubes)), evaNum(reset(billsIn)),
                 evaNum(cashIn), evaNum(coinsToBox), evaNum(coinsToTubes), evaNum(billsIn)});
        out.add(QStringLiteral("CA4"), {evaNum(reset(paidOut)), evaNum(0), evaNum(paidOut), evaNum(2000)});
        out.add(QStringLiteral("CA7"), {evaNum(0), evaNum(0), evaNum(0), evaNum(0)});
        out.add(QStringLiteral("CA8"), {evaNum(reset(350)), evaNum(350)});
        out.add(QStringLiteral("CA9"), {evaNum(reset(cashValue / 40)), evaNum(cashValue / 40)});
        out.add(QStringLiteral("CA10"), {evaNum(5000), evaNum(30000)});
        for (const auto& c : r.coins)
            out.add(QStringLiteral("CA11"),
                    {evaNum(c.value), evaNum(reset(c.toCashBox + c.toTubes)), evaNum(reset(c.toCashBox)),
                     evaNum(reset(c.toTubes)), evaNum(c.toCashBox + c.toTubes), evaNum(c.toCashBox),
                     evaNum(c.toTubes)});
        for (const auto& b : r.bills)
            out.add(QStringLiteral("CA14"), {evaNum(b.value), evaNum(reset(b.checked)), evaNum(reset(b.accepted)),
                                             evaNum(b.checked), evaNum(b.accepted)});
        if (!r.tubes.empty() || !r.tubeTypeCounts.empty()) {
            QStringList ca15{evaNum(tubesValue), QString()};
            if (!r.tubeTypeCounts.empty()) {
                for (const QString& s : r.tubeTypeCounts)
                    ca15 << s;
            } else {
                for (const auto& t : r.tubes)
                    ca15 << evaNum(t.count);
            }
            out.add(QStringLiteral("CA15"), ca15);
        }
        int tubeNo = 0;
        for (const auto& t : r.tubes)
            out.add(QStringLiteral("CA17"), {QStringLiteral("%1").arg(tubeNo++, 2, 10, QLatin1Char('0')),
                                             evaNum(t.value), evaNum(t.count), evaNum(0), evaNum(0),
                                             t.full ? QStringLiteral("1") : QStringLiteral("0")});
        out.add(QStringLiteral("DA1"), {QStringLiteral("CL-") + auditComposerField(r.serialNumber),
                                        QStringLiteral("PAX-D200"), QStringLiteral("0140")});
        out.add(QStringLiteral("DA2"), {evaNum(cashlessValue), evaNum(cashlessVends), evaNum(reset(cashlessValue)),
                                        evaNum(reset(cashlessVends))});
        out.add(QStringLiteral("DA3"), {evaNum(cashlessValue), evaNum(reset(cashlessValue))});
        out.add(QStringLiteral("DA4"), {evaNum(0), evaNum(0)});
    }
    out.add(QStringLiteral("VA1"), {evaNum(paidValue), evaNum(paidVends), evaNum(paidValueReset),
                                    evaNum(paidVendsReset)});
    if (!r.bare) {
        out.add(QStringLiteral("VA2"), {evaNum(testValue), evaNum(testVends), evaNum(reset(testValue)),
                                        evaNum(reset(testVends))});
        out.add(QStringLiteral("VA3"), {evaNum(freeValue), evaNum(freeVends), evaNum(reset(freeValue)),
                                        evaNum(reset(freeVends))});
        for (const P& p : r.products)
            for (const auto& l : p.lists)
                out.add(QStringLiteral("LA1"), {QString::number(l.list), p.id, evaNum(l.price), evaNum(l.vendsReset),
                                                evaNum(l.vends)});
        for (const P& p : r.products) {
            out.add(QStringLiteral("PA1"), {p.id, evaNum(p.price), auditComposerField(p.name), QString(), QString(),
                                            QString(), p.disabled ? QStringLiteral("1") : QStringLiteral("0")});
            out.add(QStringLiteral("PA2"), {evaNum(p.vends), evaNum(p.vends * p.price), evaNum(p.vendsReset),
                                            evaNum(p.vendsReset * p.price)});
            out.add(QStringLiteral("PA3"), {evaNum(p.tests), evaNum(p.tests * p.price), evaNum(reset(p.tests)),
                                            evaNum(reset(p.tests) * p.price)});
            out.add(QStringLiteral("PA4"), {evaNum(p.free), evaNum(p.free * p.price), evaNum(reset(p.free)),
                                            evaNum(reset(p.free) * p.price)});
            const qint64 cash = p.vends - p.cashlessVends;
            const qint64 cashReset = reset(cash);
            out.add(QStringLiteral("PA7"), {p.id, QStringLiteral("CA"), QStringLiteral("0"), evaNum(p.price),
                                            evaNum(cash), evaNum(cash * p.price), evaNum(cashReset),
                                            evaNum(cashReset * p.price)});
            if (p.cashlessVends > 0)
                out.add(QStringLiteral("PA7"), {p.id, QStringLiteral("DA"), QStringLiteral("1"), evaNum(p.price),
                                                evaNum(p.cashlessVends), evaNum(p.cashlessVends * p.price),
                                                evaNum(reset(p.cashlessVends)),
                                                evaNum(reset(p.cashlessVends) * p.price)});
        }
        QStringList codes;
        for (const auto& e : r.events) {
            out.add(QStringLiteral("EA1"), {auditComposerField(e.code), e.at.toString(QStringLiteral("yyMMdd")),
                                            e.at.toString(QStringLiteral("HHmm"))});
            if (!codes.contains(e.code))
                codes << e.code;
        }
        for (const QString& code : codes) {
            qint64 count = 0;
            bool active = false;
            for (const auto& e : r.events)
                if (e.code == code) {
                    ++count;
                    active = e.active;
                }
            out.add(QStringLiteral("EA2"), {auditComposerField(code), evaNum(reset(count)), evaNum(count),
                                            active ? QStringLiteral("1") : QStringLiteral("0")});
        }
        const QDateTime last = r.at.addDays(-1);
        out.add(QStringLiteral("EA3"), {evaNum(r.auditNo), date, time, QStringLiteral("T1"),
                                        last.toString(QStringLiteral("yyMMdd")), last.toString(QStringLiteral("HHmm")),
                                        QStringLiteral("T1"), evaNum(r.auditNo), QStringLiteral("1"),
                                        QStringLiteral("0"), QStringLiteral("1")});
        // The cabinet temperature, newest first, every ten minutes.
        for (int i = 0; i < r.temperatureReadings; ++i) {
            const QDateTime at = r.at.addSecs(-600LL * i);
            const int tenths = 40 + int((quint32(i) * 2654435761u) >> 29) - 4 + (i % 3);
            out.add(QStringLiteral("MA5"), {QStringLiteral("TEMP"), at.toString(QStringLiteral("yyMMdd")),
                                            at.toString(QStringLiteral("HHmm")),
                                            QStringLiteral("%1.%2").arg(tenths / 10).arg(tenths % 10)});
        }
        if (r.temperatureReadings == 0)
            out.add(QStringLiteral("MA5"), {QStringLiteral("DOOR"), evaNum(3 + r.auditNo), date, time});
    }
    QByteArray counted;
    for (qsizetype i = firstCounted; i < out.lines().size(); ++i)
        counted += toCp1251(out.lines()[i]) + "\r\n";
    if (!r.bare)
        out.add(QStringLiteral("G85"), {EvaDtsCrc16(counted)});
    out.add(QStringLiteral("SE"), {evaNum(out.lines().size() - firstCounted + 1), control});
    out.add(QStringLiteral("DXE"), {QStringLiteral("1"), QStringLiteral("1")});
    return out.lines().join(QStringLiteral("\r\n")) + QStringLiteral("\r\n");
}

TEvaDtsMachineReport DemoEvaDtsMachineReport(quint32 seed, int auditNo, const QStringList& productIds,
                                             const std::vector<int>& lists)
{
    // A small generator of our own so that a demo looks the same on every build.
    quint32 state = seed * 2654435761u + 12345u;
    auto next = [&state](int bound) {
        state = state * 1664525u + 1013904223u;
        return int((state >> 8) % quint32(std::max(1, bound)));
    };
    TEvaDtsMachineReport r;
    r.auditNo = auditNo;
    r.decimalPoint = 2;
    static const char* const names[] = {"Эспрессо",  "Капучино", "Латте",    "Американо", "Чай чёрный",
                                        "Шоколад",   "Вода 0,5", "Сок 0,3",  "Батончик",  "Чипсы",
                                        "Печенье",   "Вафли",    "Орешки",   "Круассан",  "Сэндвич"};
    for (int i = 0; i < productIds.size(); ++i) {
        TEvaDtsMachineReport::Product p;
        p.id = productIds[i];
        p.name = QString::fromUtf8(names[(i + int(seed)) % 15]);
        p.price = 3000 + 500 * next(12);
        // Counters only grow: a machine's share per audit plus its history.
        const qint64 perAudit = 5 + next(40);
        p.vends = 200 + next(300) + perAudit * auditNo;
        p.vendsReset = perAudit;
        p.cashlessVends = p.vends / (3 + next(3));
        p.tests = next(4) + auditNo / 3;
        p.free = next(3);
        p.disabled = next(11) == 0;
        qint64 left = p.vends, leftReset = p.vendsReset;
        for (size_t j = 0; j < lists.size(); ++j) {
            TEvaDtsMachineReport::ListSale l;
            l.list = lists[j];
            l.price = j == 0 ? p.price : p.price - 500 * qint64(j);
            l.vends = j + 1 == lists.size() ? left : left / 2;
            l.vendsReset = j + 1 == lists.size() ? leftReset : leftReset / 2;
            left -= l.vends;
            leftReset -= l.vendsReset;
            p.lists.push_back(l);
        }
        r.products.push_back(p);
    }
    for (const qint64 value : {100, 200, 500, 1000}) {
        TEvaDtsMachineReport::Coin c;
        c.value = value;
        c.toTubes = 100 + next(200) + 20LL * auditNo;
        c.toCashBox = 50 + next(100) + 10LL * auditNo;
        r.coins.push_back(c);
    }
    for (const qint64 value : {5000, 10000, 50000}) {
        TEvaDtsMachineReport::Bill b;
        b.value = value;
        b.accepted = 40 + next(100) + 8LL * auditNo;
        b.checked = b.accepted + next(10);
        r.bills.push_back(b);
    }
    for (const qint64 value : {100, 200, 500, 1000}) {
        TEvaDtsMachineReport::Tube t;
        t.value = value;
        t.count = 10 + next(60);
        t.full = t.count > 60;
        r.tubes.push_back(t);
    }
    return r;
}

// The moment the demo's history is told from, as its scripts read it.
static QDateTime demoNow(TFbDatabase& db)
{
    TFbTransaction tr = db.startTransaction();
    const TJValue v = db.selectValue(tr, "select zxDemoNow() from rdb$database");
    tr.commit();
    return v.isNull() ? QDateTime::currentDateTime() : v.toDateTime();
}

void InsertDemoEvaDtsAudits(TFbDatabase& db)
{
    struct Audit {
        int id;
        int vmId;
        const char* program;
        int reason;
        int minutesAgo;
        TEvaDtsMachineReport report;
    };
    const QDateTime now = demoNow(db);
    auto machine = [&](quint32 seed, int auditNo, const QStringList& products, const std::vector<int>& lists,
                       const char* serial, const char* model, const char* software, const char* location,
                       int minutesAgo) {
        TEvaDtsMachineReport r = DemoEvaDtsMachineReport(seed, auditNo, products, lists);
        r.serialNumber = QString::fromUtf8(serial);
        r.modelCode = QString::fromUtf8(model);
        r.softwareVersion = QString::fromUtf8(software);
        r.location = QString::fromUtf8(location);
        r.assetNumber = r.serialNumber.right(4);
        r.at = now.addSecs(-60LL * minutesAgo);
        r.events = {{QStringLiteral("EGE"), r.at.addSecs(-3600 * 20), false},
                    {QStringLiteral("EA"), r.at.addSecs(-3600 * 9), false},
                    {QStringLiteral("EGE"), r.at.addSecs(-3600 * 2), true}};
        return r;
    };
    const QStringList drinks{QStringLiteral("D1"), QStringLiteral("D2"), QStringLiteral("D3"), QStringLiteral("D4"),
                             QStringLiteral("D5"), QStringLiteral("D6"), QStringLiteral("D7"), QStringLiteral("D8")};
    std::vector<Audit> audits;
    // ТА-31, coffee: drinks D1 to D8 on the price lists 1, 2 and 10.
    audits.push_back({401, 31, "List 1", 1, 60 * 30,
                      machine(31, 4, drinks, {1, 2, 10}, "SN-0031", "KIKKO", "3.21", "ZX-31", 60 * 30)});
    // ТА-32, snacks of a model whose price-list lines are ignored: S11 to S64.
    audits.push_back({402, 32, "List 1", 1, 60 * 28,
                      machine(32, 6,
                              {QStringLiteral("S11"), QStringLiteral("S12"), QStringLiteral("S25"),
                               QStringLiteral("S33"), QStringLiteral("S47"), QStringLiteral("S64")},
                              {0}, "SN-0032", "FBOX", "1.08", "ZX-32", 60 * 28)});
    // ТА-39, combined: six drinks and a 6 x 8 snack cabinet lettered A-C for
    // the lower shelves; S19 and D9 are no cells of the model.
    audits.push_back(
        {403, 39, "List 1", 1, 60 * 50,
         machine(39, 3,
                 {QStringLiteral("D1"), QStringLiteral("D2"), QStringLiteral("D6"), QStringLiteral("D9"),
                  QStringLiteral("SA1"), QStringLiteral("SB4"), QStringLiteral("S36"), QStringLiteral("S48"),
                  QStringLiteral("S68"), QStringLiteral("S19")},
                 {1, 2}, "SN-0039", "NCOMBO", "2.0", "ZX-39", 60 * 50)});
    // ТА-38 ran protocol 2, yet this audit of program "list 2" is EVA-DTS.
    audits.push_back({404, 38, "list 2", 2, 60 * 24 * 45,
                      machine(38, 9, {QStringLiteral("D1"), QStringLiteral("D2"), QStringLiteral("S11")}, {2},
                              "SN-0038", "NCOMBO", "1.4", "ZX-38", 60 * 24 * 45)});
    // ТА-33: the identification, cash sales and paid vends only.
    {
        TEvaDtsMachineReport r = machine(33, 2, {QStringLiteral("S21")}, {0}, "SN-0033", "FBOX", "1.08", "ZX-33",
                                         60 * 12);
        r.bare = true;
        audits.push_back({405, 33, "List 1", 1, 60 * 12, r});
    }
    // ТА-40 writes its segment names in lower case.
    {
        TEvaDtsMachineReport r = machine(40, 1, {QStringLiteral("D1"), QStringLiteral("D3"), QStringLiteral("D10")},
                                         {0, 1}, "SN-0440", "Talento", "4.0.7", "ZX-40", 60 * 70);
        r.lowerCaseSegments = true;
        audits.push_back({406, 40, "List 1", 7, 60 * 70, r});
    }
    // ТА-37's changer counted one coin type as a fraction.
    {
        TEvaDtsMachineReport r = machine(37, 12, {QStringLiteral("1"), QStringLiteral("2"), QStringLiteral("12")},
                                         {0}, "SN-0037", "972", "1.0", "ZX-37", 60 * 24 * 10 + 30);
        r.tubes.clear();
        r.tubeTypeCounts = {QStringLiteral("14"), QStringLiteral("22"), QStringLiteral("7.5"), QStringLiteral("3")};
        audits.push_back({407, 37, "List 1", 7, 60 * 24 * 10 + 30, r});
    }
    // ТА-31 again an hour ago, with its cabinet temperature log: 20,000 lines.
    {
        TEvaDtsMachineReport r = machine(31, 5, drinks, {1, 2, 10}, "SN-0031", "KIKKO", "3.21", "ZX-31", 60);
        const qsizetype others = ComposeEvaDtsMachineReport(r).count(QLatin1Char('\n')) - 1;
        r.temperatureReadings = int(20000 - others);
        audits.push_back({408, 31, "List 1", 2, 60, r});
    }

    TFbTransaction tr = db.startTransaction();
    for (const Audit& a : audits)
        db.execute(tr,
                   "insert into tbVMAudit (id, vm_id, terminal_id, audit_dt, prgName, auditReason_id, delivery_dt, "
                   "audit_file) values (?, ?, (select terminal_id from tbVM where id = ?), "
                   "dateadd(minute, -cast(? as integer), zxDemoNow()), ?, ?, "
                   "dateadd(minute, 2 - cast(? as integer), zxDemoNow()), ?)",
                   {TJValue(a.id), TJValue(a.vmId), TJValue(a.vmId), TJValue(a.minutesAgo),
                    TJValue(QString::fromUtf8(a.program)), TJValue(a.reason), TJValue(a.minutesAgo),
                    TJValue(ComposeEvaDtsMachineReport(a.report))});
    tr.commit();
}

} // namespace zx

namespace zx {

namespace {

void composerLe(QByteArray& out, quint64 value, int width)
{
    for (int i = 0; i < width; ++i)
        out.append(char((value >> (8 * i)) & 0xFF));
}

void composerGpe(QByteArray& out, int id, quint64 value, int width)
{
    composerLe(out, quint64(id), 2);
    out.append(char(width));
    composerLe(out, value, width);
}

// Selection k (0-71) of a cell 11-89, -1 for a cell no spiral has.
int composerSelection(int cell)
{
    const int tray = cell / 10, spiral = cell % 10;
    if (tray < 1 || tray > 8 || spiral < 1 || spiral > 9)
        return -1;
    return (tray - 1) * 9 + spiral - 1;
}

} // namespace

QByteArray ComposeVmpAudit(int manufacturer, int model, quint32 number, int reason,
                           const std::vector<TVmpAuditRecord>& records)
{
    QByteArray out;
    out.append(char(manufacturer));
    out.append(char(model));
    out.append(char((number >> 16) & 0xFF));
    out.append(char((number >> 8) & 0xFF));
    out.append(char(number & 0xFF));
    out.append(char(reason));
    out.append("VMP1", 4); // the board's tag, skipped up to the zero
    out.append('\0');
    for (const TVmpAuditRecord& r : records) {
        out.append(char(r.par));
        out.append(char(r.index));
        const QByteArray value = r.value.left(255);
        out.append(char(value.size()));
        out.append(value);
    }
    return out;
}

QByteArray ComposeGpeAudit(const TAuditCounters& c)
{
    QByteArray out;
    composerGpe(out, 10000, quint64(c.vmId) * 1000 + quint64(c.auditNo % 1000), 4);
    composerGpe(out, 74, 2, 1);
    qint64 sales = 0;
    for (const auto& p : c.products)
        sales += p.amount;
    composerGpe(out, 20144, quint64(sales / 4 + 1000LL * c.auditNo), 4);
    composerGpe(out, 20143, quint64(sales / 5), 4);
    composerGpe(out, 20011, quint64(150 * c.auditNo), 4);
    static const int bills[] = {50, 100, 500, 1000};
    for (int i = 0; i < 4; ++i) {
        composerGpe(out, 82 + i, quint64(bills[i]), 2);
        composerGpe(out, 20006 + i, quint64((c.cashIn / 100 / bills[i]) % 97 + i + c.auditNo), 4);
    }
    static const int coins[] = {1, 2, 5, 10, 0, 0};
    for (int j = 0; j < 6; ++j) {
        composerGpe(out, 76 + j, quint64(coins[j]), 2);
        composerGpe(out, 20000 + j, coins[j] ? quint64(40 * (j + 1) + 7 * c.auditNo) : 0, 4);
    }
    for (const auto& p : c.products) {
        const int k = composerSelection(p.cell);
        if (k < 0)
            continue;
        composerGpe(out, k, quint64(p.price / 100), 2);
        composerGpe(out, 20012 + k, quint64(p.count), 4);
        composerGpe(out, 179 + k, quint64(std::max<qint64>(0, 12 - p.count % 13)), 1);
    }
    composerGpe(out, 999, 16, 2); // a command of a newer firmware
    return out;
}

QByteArray ComposePaymentModuleAudit(const TAuditCounters& c, bool withDevices)
{
    const auto block = [](QByteArray& out, int type, const QByteArray& data) {
        out.append(char(type));
        composerLe(out, quint64(data.size()), 2);
        out.append(data);
        out.append("\r\n", 2);
    };
    qint64 sales = 0;
    for (const auto& p : c.products)
        sales += p.amount;
    QByteArray money;
    const quint64 bills = quint64(c.cashIn * 6 / 10), box = quint64(c.cashIn / 4), tubes = quint64(c.cashIn / 7);
    for (const quint64 v : {bills, quint64(2000), box, tubes, quint64(5000), quint64(c.cashIn / 9), quint64(300),
                            quint64(sales / 3), quint64(sales / 4), quint64(sales / 20), quint64(sales / 25),
                            quint64(1000 * c.auditNo)})
        composerLe(money, v, 4);
    if (withDevices) {
        composerLe(money, 12340, 4); // in the coin acceptor
        for (const quint64 v : {quint64(45000), quint64(12000), quint64(20000), quint64(5000), quint64(28000),
                                quint64(3 + c.auditNo), quint64(11 + c.auditNo)})
            composerLe(money, v, 4);
        const auto device = [&](const char* maker, const QByteArray& serial, const char* model, quint32 version) {
            QByteArray d(32, ' ');
            d.replace(0, 3, maker);
            d[3] = '\0';
            d.replace(4, int(std::min<qsizetype>(12, serial.size())), serial.left(12));
            d.replace(16, int(qstrlen(model)), model);
            QByteArray v;
            composerLe(v, version, 4);
            d.replace(28, 4, v);
            money += d;
        };
        const QByteArray serial = QByteArray::number(c.vmId * 100000 + 4711);
        device("NRI", serial, "G-13.mft", 0x01020304);
        device("JCM", serial + "7", "DBV-300-SD", 0x00003100);
        device("VND", QByteArray(), "Vendista", 0x0000001F);
        device("   ", QByteArray(), "", 0);
        composerLe(money, quint64(420 + c.auditNo), 4);
        composerLe(money, quint64(1800 + 9 * c.auditNo), 4);
    }
    QByteArray out;
    block(out, 6, money);
    QByteArray numbers, prices, counters, discount, card, tests;
    for (const auto& p : c.products) {
        composerLe(numbers, quint64(p.cell), 4);
        composerLe(prices, quint64(p.price), 4);
        composerLe(counters, quint64(p.count), 4);
        composerLe(discount, p.cell % 3 ? 0xFFFFFFFFu : quint64(p.price * 9 / 10), 4);
        composerLe(card, quint64(p.count / 3), 4);
        composerLe(tests, quint64(p.cell % 2), 4);
    }
    block(out, 0, numbers);
    block(out, 1, prices);
    block(out, 2, discount);
    block(out, 5, QByteArray(4, '\0')); // the module's own, not shown
    block(out, 7, counters);
    block(out, 9, card);
    block(out, 11, tests);
    return out;
}

QString ComposePaymentModuleText(const TAuditCounters& c)
{
    QStringList prices, counters, names, discount;
    for (const auto& p : c.products) {
        names << QString::number(p.cell);
        prices << QString::number(p.price);
        counters << QString::number(p.count);
        discount << QString();
    }
    QStringList lines;
    lines << QStringLiteral("PM*0*") + names.join(QLatin1Char('*'));
    lines << QStringLiteral("PM*1*") + prices.join(QLatin1Char('*'));
    lines << QStringLiteral("PM*2*") + discount.join(QLatin1Char('*'));
    lines << QStringLiteral("PM*7*") + counters.join(QLatin1Char('*')) + QLatin1Char('*');
    lines << QStringLiteral("PM*10*0");
    lines << QStringLiteral("PM*6*%1*0*%2*%3").arg(c.cashIn / 2).arg(c.cashIn / 3).arg(c.cashIn / 6);
    return lines.join(QStringLiteral("\r\n")) + QStringLiteral("\r\n");
}

QByteArray ComposeCoffeeMachineAudit(const TAuditCounters& c)
{
    QByteArray out;
    const auto record = [&](int type, int sub, quint32 a, quint32 b, quint32 x, quint32 y) {
        out.append(char(type));
        out.append(char(sub));
        for (const quint32 v : {a, b, x, y})
            composerLe(out, v, 4);
    };
    std::array<quint32, 40> drinks{};
    for (const auto& p : c.products)
        if (p.cell >= 1 && p.cell <= 40)
            drinks[size_t(p.cell - 1)] += quint32(p.count);
    for (int s = 0; s < 10; ++s)
        record(2, s, drinks[size_t(s)], drinks[size_t(s + 10)], drinks[size_t(s + 20)], drinks[size_t(s + 30)]);
    const quint32 n = quint32(c.auditNo);
    record(3, 0, 40 * n, 1200 + 40 * n, 0, 0);
    record(4, 1, 900 * n, 36000 + 900 * n, 0, 0);
    record(4, 0, 700 * n, 28000 + 700 * n, 0, 0);
    record(5, 0, 15 * n, 610 + 15 * n, 0, 0);
    record(6, 0, 3 * n, 95 + 3 * n, 0, 0);
    record(7, 0, 48 * n, 1930 + 48 * n, 0, 0);
    record(8, 0, n, 41 + n, 0, 0);
    out.append("\x55\xAA\x00\x07\x01\x02\x03", 7);
    return out;
}

void InsertDemoMachineAudits(TFbDatabase& db)
{
    struct Audit {
        int id;
        int vmId;
        QString program;
        int reason;
        int hoursAgo;
        QByteArray file;
    };
    const auto counters = [](int vmId, int auditNo, std::initializer_list<int> cells) {
        TAuditCounters c;
        c.vmId = vmId;
        c.auditNo = auditNo;
        c.cashIn = 184500 + 23100LL * auditNo + 1000LL * vmId;
        for (const int cell : cells) {
            TAuditCounters::Product p;
            p.cell = cell;
            p.price = 5000 + 500LL * (cell % 7);
            p.count = 20 + (cell * 7 + auditNo * 11) % 40 + 10LL * auditNo;
            p.amount = p.price * p.count;
            c.products.push_back(p);
        }
        return c;
    };
    const auto vmp = [](int manufacturer, int model, int reason, int auditNo) {
        // Blocks of the shipped description; 101/30 says two decimals, the
        // money of block 125 and the coin of 99 are scaled by it.
        const quint32 n = quint32(auditNo);
        std::vector<TVmpAuditRecord> r = {
            {101, 30, QByteArray("\x20", 1)},
            {1, 1, QByteArray::fromHex("0080001F")},
            {1, 2, QByteArray("Kofe v zerne    ")},
            {1, 3, QByteArray("\xC1", 1)},
            {1, 4, QByteArray::fromHex("0315")},
            {2, 1, QByteArray::fromHex("1E081F")},
            {2, 2, QByteArray::fromHex("00141F")},
            {2, 3, QByteArray("\x0F", 1)},
            {3, 1, QByteArray::fromHex("09C4")},
            {3, 2, QByteArray::fromHex("0DAC")},
            {3, 3, QByteArray::fromHex("0000C350")},
            {3, 4, QByteArray::fromHex("0000") + QByteArray(1, char(0x30 + n)) + QByteArray(1, char(0x39))},
            {4, 1, QByteArray::fromHex("1238")},
            {4, 2, QByteArray("\x5C", 1)},
            {4, 102, QByteArray("\x5A", 1)}, // re-read: code + 100 with a value
            {6, 100, QByteArray()},           // the counter reset: no value
            {99, 1, QByteArray("\x0A", 1)},
            {125, 1, QByteArray::fromHex("04D2")},
            {125, 8, QByteArray::fromHex("1F40")},
        };
        return ComposeVmpAudit(manufacturer, model, 0x012000 + n, reason, r);
    };
    std::vector<Audit> audits;
    audits.push_back({411, 31, QStringLiteral("Аудит"), 1, 24 * 6, vmp(0x10, 1, 1, 1)});
    audits.push_back({412, 31, QStringLiteral("Аудит"), 4, 30, vmp(0x10, 1, 4, 2)});
    audits.push_back({413, 61, QStringLiteral("Аудит"), 2, 20, vmp(0x10, 3, 2, 1)});
    // A text-form program name on protocol 1 is still a parameter audit.
    audits.push_back({414, 31, QStringLiteral("Payment Module + Аудит"), 2, 10, vmp(0x10, 1, 2, 3)});
    const std::initializer_list<int> snacks = {11, 12, 15, 23, 34, 47, 58, 89};
    audits.push_back({415, 38, QStringLiteral("GPE"), 4, 24 * 50, ComposeGpeAudit(counters(38, 1, snacks))});
    audits.push_back({416, 38, QStringLiteral("GPE"), 2, 24 * 42, ComposeGpeAudit(counters(38, 2, snacks))});
    const std::initializer_list<int> drinks = {1, 2, 3, 4, 5, 6, 7, 8, 12, 21};
    audits.push_back({417, 35, QStringLiteral("Payment Module"), 4, 24 * 3,
                      ComposePaymentModuleAudit(counters(35, 1, drinks), true)});
    audits.push_back({418, 36, QStringLiteral("Payment Module"), 2, 24 * 2,
                      ComposePaymentModuleAudit(counters(36, 1, {1, 2, 3}), false)});
    audits.push_back({419, 35, QStringLiteral("Payment Module + Text"), 4, 24,
                      toCp1251(ComposePaymentModuleText(counters(35, 2, drinks)))});
    audits.push_back({420, 35, QStringLiteral("Talento"), 4, 26, ComposeCoffeeMachineAudit(counters(35, 1, drinks))});
    audits.push_back({421, 35, QStringLiteral("Talento"), 1, 2, ComposeCoffeeMachineAudit(counters(35, 2, drinks))});
    // Lower case is no payment-module name: ТА-32 goes by its protocol.
    {
        TAuditCounters c = counters(32, 7, {11, 12});
        c.serialNumber = QStringLiteral("SN-0032");
        c.at = demoNow(db);
        audits.push_back({422, 32, QStringLiteral("payment module"), 2, 5, toCp1251(ComposeEvaDtsAudit(c))});
    }

    TFbTransaction tr = db.startTransaction();
    for (const Audit& a : audits)
        db.execute(tr,
                   "insert into tbVMAudit (id, vm_id, terminal_id, audit_dt, prgName, auditReason_id, delivery_dt, "
                   "audit_file) values (?, ?, (select terminal_id from tbVM where id = ?), "
                   "dateadd(minute, -60 * cast(? as integer), zxDemoNow()), ?, ?, "
                   "dateadd(minute, 3 - 60 * cast(? as integer), zxDemoNow()), ?)",
                   {TJValue(a.id), TJValue(a.vmId), TJValue(a.vmId), TJValue(a.hoursAgo), TJValue(a.program),
                    TJValue(a.reason), TJValue(a.hoursAgo), TJValue(fromCp1251(a.file))});
    tr.commit();
}

} // namespace zx
