/*
 * Fills a database over a client connection with a fleet of points, vending machines, terminals
 * and SIM cards, then with their visits and cash, all made by arithmetic on the machine number n.
 * Each create function sends execute blocks for ranges of machines, reads totals back with its
 * count function, and compares them with totals worked out here from the same rules, stopping with
 * both described if they differ. The steps share only the id bases: a row's id is its base plus
 * its number. createFleet goes first, since visits and cash refer to its machines, and
 * giveFleetSnackGoods follows createFleetServiceYear with the same machines and weeks.
 */
#include "bench/FleetGenerator.h"

#include "bench/BenchKit.h"

#include "core/connection/JClient.h"
#include "core/data/JTable.h"

#include <functional>
#include <iterator>

namespace zx::bench {

namespace {

// Machines per execute block: three inserts each, a request of moderate size.
constexpr int kFleetPerBlock = 2500;

// Rounds up, so a last point that is only partly filled still counts: one machine more than a full
// point makes two points, and no machines make none.
int fleetPoints(int machines)
{
    return (machines + kFleetMachinesPerPoint - 1) / kFleetMachinesPerPoint;
}

// The counts the shape promises, worked out by the same rules the blocks
// below follow, so that a fault in either shows as a difference.
FleetCounts expectedFleet(int machines)
{
    FleetCounts f;
    f.machines = machines;
    f.points = fleetPoints(machines);
    // Machines count from 1, because the SQL derives ids, names and every remainder below from the
    // same 1-based n. Machine 7, for example, has a terminal (7 % 5 is 2) that is connected (7 % 3
    // is 1) but lacks a SIM card (7 % 20 is 7), and shows an error of its own (7 % 6 is 1 and 7 /
    // 6 is 1, below 5).
    for (int n = 1; n <= machines; ++n) {
        // The n - 1 keeps the last machine of a full point at that point instead of moving it to
        // the next.
        const int point = 1 + (n - 1) / kFleetMachinesPerPoint;
        const bool terminal = n % 5 != 0;
        const bool error = n % 6 == 1;
        // The firm follows the computed point even for a machine that stands in a warehouse:
        // machinesBlock clears only point_id there, not the firm.
        f.secondFirm += point % 3 == 2;
        f.inWarehouse += n % 25 == 0;
        f.withTerminal += terminal;
        // isConnected and the SIM card live on the terminal row, so a machine without a terminal
        // can count for neither, whatever its remainder by 3 or 20.
        f.connected += terminal && n % 3 != 0;
        f.withSimCard += terminal && n % 20 != 7;
        // n / 6 is whole division here as in the SQL, and its remainder by 8 is the error kind.
        // Kinds 0 to 4 set has_vm_error, 5 to 7 leave it 0: machine 13 gives 13 / 6 = 2, its own
        // error, while machine 31 gives 31 / 6 = 5, another fault.
        f.machineError += error && (n / 6) % 8 < 5;
        f.otherError += error && (n / 6) % 8 >= 5;
        f.poweredOff += n % 40 == 13;
    }
    return f;
}

// A count added to the struct must be added here too, besides the expected, counted and described
// values, or a difference in it would pass unnoticed.
bool sameFleet(const FleetCounts& a, const FleetCounts& b)
{
    return a.machines == b.machines && a.points == b.points && a.secondFirm == b.secondFirm
           && a.inWarehouse == b.inWarehouse && a.withTerminal == b.withTerminal && a.connected == b.connected
           && a.withSimCard == b.withSimCard && a.machineError == b.machineError && a.otherError == b.otherError
           && a.poweredOff == b.poweredOff;
}

// decode over texts of unequal length answers a CHAR padded to the longest:
// trim keeps the stored texts as an operator would have typed them.

// Points in the demo's subdivisions 1 and 2 (the first firm) and 3 (the
// second), named as an operator names them: where, what and the address.
QString pointsBlock(int points)
{
    // One block makes all the points, with ids base + 1 to base + points. The subdivision is 1 +
    // mod(p, 3), so point 2 falls into subdivision 3; the machines' firm rule, point % 3 == 2,
    // relies on this, and the operator is chosen by the same remainder. Only whole numbers replace
    // %1 and %2, so no inserted text can bring in a new place marker.
    return QStringLiteral(
               "execute block as declare p integer = 1; declare town varchar(50); begin "
               "while (p <= %1) do begin "
               "town = trim(decode(mod(p * 7, 8), 0, 'Москва', 1, 'Мытищи', 2, 'Химки', 3, 'Подольск', 4, 'Королёв', "
               "5, 'Балашиха', 6, 'Люберцы', 'Красногорск')); "
               "insert into tbPoint (id, name, subdivision_id, pointType_id, town, address, operator1_employee_id) "
               "values (%2 + :p, 'Точка ' || (%2 + :p) || ', ' || trim(decode(mod(:p, 12), 0, 'ТЦ «Радуга»', "
               "1, 'бизнес-центр «Северный»', 2, 'поликлиника', 3, 'вокзал', 4, 'университет', 5, 'школа', "
               "6, 'завод', 7, 'ТЦ «Весна»', 8, 'фитнес-клуб', 9, 'аэропорт', 10, 'больница', 'автосалон')), "
               "1 + mod(:p, 3), 1 + mod(:p, 3), :town, :town || ' г, ' || trim(decode(mod(:p * 3, 11), 0, 'Ленина', "
               "1, 'Мира', 2, 'Садовая', 3, 'Гагарина', 4, 'Центральная', 5, 'Школьная', 6, 'Советская', "
               "7, 'Молодёжная', 8, 'Лесная', 9, 'Новая', 'Пушкина')) || ' ул, дом ' || (1 + mod(:p * 13, 120)), "
               "iif(mod(:p, 3) = 2, 5, iif(mod(:p, 2) = 0, 2, 4))); "
               "p = p + 1; end end")
        .arg(points)
        .arg(kFleetPointBase);
}

// Machines first..last with their terminals and SIM cards; the rules are
// those of expectedFleet.
QString machinesBlock(int first, int last)
{
    // The variables outlive a turn of the loop, so term, sim, err and kind are reset for each
    // machine; otherwise machine 5, which has no terminal, would take over that of machine 4. The
    // SIM card goes in before its terminal and the terminal before its machine, so each id exists
    // when a later row names it. Profile 4 has no balance; for the others it runs from -30.00 to
    // 469.99, for example (37 - 3000) / 100.0 = -29.63 for machine 1.
    return QStringLiteral(
               "execute block as declare n integer = %1; declare p integer; declare model integer; "
               "declare term integer; declare sim integer; declare prof integer; declare bal numeric(15, 2); "
               "declare kind integer; declare err varchar(200); begin "
               "while (n <= %2) do begin "
               "p = 1 + (n - 1) / %3; model = 5 + mod(n / 7, 6); term = null; sim = null; err = null; kind = 0; "
               "if (mod(n, 5) <> 0) then begin "
               "  term = %4 + n; "
               "  if (mod(n, 20) <> 7) then begin "
               "    sim = %5 + n; prof = 1 + mod(n, 4); "
               "    bal = iif(prof = 4, null, (mod(n * 37, 50000) - 3000) / 100.0); "
               "    insert into tbSimCard (id, phone, iccid, simProfile_id, balance, balance_tm, balance_reply) "
               "    values (:sim, '+7900' || lpad(:n, 7, '0'), '8970101' || lpad(:n, 13, '0'), :prof, :bal, "
               "    iif(:bal is null, null, dateadd(-mod(:n * 17, 7200) minute to current_timestamp)), "
               "    iif(:bal is null, null, 'Баланс ' || :bal || ' р.')); "
               "  end "
               "  insert into tbTerminal (id, name, imei, hardware_version, software_version, preffered_sw_version, "
               "  bc_hardware_version, bc_firmware_version, isConnected, connection_tm, disconnection_tm, simCard_id, "
               "  gsm_signal, gsm_rxQual, gsm_echo_interval) "
               "  values (:term, 'Терминал ' || :term, '35693803' || lpad(:n, 7, '0'), "
               "  trim(decode(mod(:n, 3), 0, '7.2', 1, '7.5', '8.1')), "
               "  trim(decode(mod(:n, 4), 0, '2.3.8', 1, '2.4.0', '2.4.1')), "
               "  trim(decode(mod(:n, 4), 0, null, 1, '2.4.1', '0')), "
               "  trim(decode(mod(:n, 7), 0, '3.0', 1, '3.5', null)), "
               "  trim(decode(mod(:n, 7), 0, '1.12', 1, '5.03', null)), "
               "  iif(mod(:n, 3) <> 0, 1, 0), dateadd(-mod(:n * 29, 14400) minute to current_timestamp), "
               "  iif(mod(:n, 3) <> 0, null, dateadd(-mod(:n * 7, 600) minute to current_timestamp)), :sim, "
               "  -(51 + mod(:n, 50)), mod(:n, 7), 1 + mod(:n, 9)); "
               "end "
               "if (mod(n, 6) = 1) then begin "
               "  kind = mod(n / 6, 8); "
               "  err = trim(decode(kind, 0, 'Ошибка мотора ' || (11 + mod(n, 40)), 1, 'Нет стаканчиков', "
               "  2, 'Нет давления воды в магистрали', 3, 'Купюроприёмник неисправен', 4, 'Заполнен стекер', "
               "  5, 'Нет продаж более суток', 6, 'Мало сдачи в монетоприёмнике', 'Нет связи с кассой')); "
               "end "
               "insert into tbVM (id, name, vmModel_id, serialNumber, protocolSerialNumber, vmProtocol_id, point_id, "
               "location, warehouse_id, firm_id, vmSettings_id, terminal_id, err_descr, has_vm_error, state_tm, "
               "power_switched_off, softwareVersion, maintenance_time, code, decimalPointPosition, purchaseDate, "
               "purchaseCost, currentCost) "
               "values (%6 + :n, 'ТА-' || lpad(:n, 5, '0') || ' ' || trim(decode(:model, 5, 'Кофе', 6, 'Снеки', "
               "7, 'Кофе', 8, 'Комби', 9, 'Постамат', 'Кофе Talento')), :model, 'SN-' || lpad(:n, 6, '0'), "
               "'ZX-' || lpad(mod(:n * 7919, 1000000), 6, '0'), 1 + mod(:n, 5), "
               "iif(mod(:n, 25) = 0, null, %7 + :p), "
               "iif(mod(:n, 25) = 0, null, trim(decode(mod(:n, 10), 0, '1 этаж, у входа', 1, '2 этаж, фуд-корт', "
               "2, 'Холл', 3, 'У лифтов', 4, 'Зал ожидания', 5, 'У касс', 6, 'Вестибюль', 7, 'Столовая', "
               "8, 'Приёмный покой', 'Проходная'))), iif(mod(:n, 25) = 0, 1 + mod(:n / 25, 2), null), "
               "iif(mod(:p, 3) = 2, 2, 1), 1 + mod(:n, 3), :term, :err, iif(:err is null, 0, iif(:kind < 5, 1, 0)), "
               "dateadd(-mod(:n * 11, 1440) minute to current_timestamp), iif(mod(:n, 40) = 13, 1, 0), "
               "trim(decode(mod(:n, 3), 0, '3.21', 1, '1.08', '4.0.7')), 15 + 5 * mod(:n, 5), lpad(:n, 5, '0'), 2, "
               "dateadd(-mod(:n * 3, 2500) day to current_date), 200000 + mod(:n * 97, 300000), "
               "100000 + mod(:n * 61, 200000)); "
               "n = n + 1; end end")
        .arg(first)
        .arg(last)
        .arg(kFleetMachinesPerPoint)
        .arg(kFleetTerminalBase)
        .arg(kFleetSimCardBase)
        .arg(kFleetVmBase)
        .arg(kFleetPointBase);
}

// ---- Visits and money ---------------------------------------------------------------

// Machines per execute block of documents and of movements: 20 and 40
// inserts each.
constexpr int kFleetSalesPerBlock = 1000;

// The rules of the document shape, shared by the counts expected and, in
// SQL, by the blocks.
bool fleetNeverLoaded(int n)
{
    // Such a machine still gets its full set of documents; those that would have been loadings
    // become plain ones.
    return n % 10 == 0;
}

// Answers 1 for a loading, 2 for the visits at k 6 and 13 and 3 for the rest. These are not the
// database's numbers: documentsBlock writes the same three cases as vmServiceKind_id 2, 3 and 1,
// so the two must not be compared directly.
int fleetDocKind(int n, int k)
{
    if ((k == 3 || k == 10 || k == 17) && !fleetNeverLoaded(n))
        return 1;
    return k == 6 || k == 13 ? 2 : 3;
}

// One document in 25 stays unposted, at a k that shifts with the machine: for machine 6 it is k =
// 19, for machine 8 it is k = 17.
bool fleetDocActual(int n, int k)
{
    return (n + k) % 25 != 0;
}

// documentsBlock does not use this rule; cashBlock carries it as the mod(n, 50) <> 7 in its inner
// loop's condition, which gives such a machine no turn at all.
bool fleetHoldsCash(int n)
{
    return n % 50 != 7;
}

FleetSalesCounts expectedFleetSales(int machines)
{
    FleetSalesCounts f;
    for (int n = 1; n <= machines; ++n) {
        bool loaded = false;
        for (int k = 0; k < kFleetDocsPerMachine; ++k) {
            const bool actual = fleetDocActual(n, k);
            // k runs from the oldest document to the newest, one a day, so the last k is today and
            // the one before it yesterday.
            const int daysAgo = kFleetDocsPerMachine - 1 - k;
            ++f.documents;
            f.notActual += !actual;
            f.loadings += fleetDocKind(n, k) == 1;
            // An unposted loading does not make a machine loaded. The loading days lie 7 or 14
            // apart, so the 25-step rule can unpost at most one of them and the others still
            // count.
            loaded = loaded || (actual && fleetDocKind(n, k) == 1);
            f.yesterday += actual && daysAgo == 1;
            f.today += actual && daysAgo == 0;
        }
        f.loaded += loaded;
        if (fleetHoldsCash(n))
            f.movements += kFleetCashPerMachine;
        else
            ++f.withoutCash;
    }
    // Loadings include the unposted ones, while yesterday and today hold posted documents only;
    // countFleetSales draws the same distinctions.
    return f;
}

// A time of the day `ago` days before today, `part` (0.01 - 0.98) of the way
// through it; for today, of the way back from now to midnight, so that it is
// never in the future nor yesterday.
QString fleetMoment(const char* ago, const char* part)
{
    // Adding a number to a timestamp adds days, so part is a fraction of a day. With part 0.25 an
    // earlier day gives 06:00, while today at noon gives 12:00 less a quarter of twelve hours,
    // 09:00. Both arguments are SQL expressions put in as text; the callers pass variables with
    // their colon, as an insert needs them.
    return QStringLiteral("iif(%1 = 0, current_timestamp - (current_timestamp - cast(current_date as timestamp)) * %2, "
                          "dateadd(-%1 day to cast(current_date as timestamp)) + %2)")
        .arg(QLatin1String(ago), QLatin1String(part));
}

// The documents of machines first..last and the machines' loading, last
// document and last sale; the rules are those above.
QString documentsBlock(int first, int last)
{
    // Document ids run without gaps, base + (n - 1) * documents per machine + k + 1. As k goes
    // from old to new, the last posted document to pass leaves its id in lastDoc, and the last
    // posted loading in loading. With 20 documents each, machine 8 has its k = 17 unposted (8 + 17
    // = 25), so its loading stays at k = 10, id base + 151. Only kind 1 sells, so q is 0 for the
    // others. The closing update writes what the switched-off machine trigger would otherwise
    // keep.
    return QStringLiteral(
               "execute block as declare n integer = %1; declare k integer; declare ago integer; "
               "declare part numeric(9, 2); declare kind integer; declare actual smallint; declare q integer; "
               "declare doc integer; declare loading integer; declare lastDoc integer; begin "
               "while (n <= %2) do begin "
               "  k = 0; loading = null; lastDoc = null; "
               "  while (k < %3) do begin "
               "    ago = %3 - 1 - k; part = (1 + mod(n * 7 + k * 13, 98)) * 0.01; "
               "    kind = iif(k in (3, 10, 17) and mod(n, 10) <> 0, 2, iif(k in (6, 13), 3, 1)); "
               "    actual = iif(mod(n + k, 25) = 0, 0, 1); "
               "    q = iif(kind = 1, 1 + mod(n * 3 + k * 7, 30), 0); "
               "    doc = %4 + (n - 1) * %3 + k + 1; "
               "    insert into tbDocVmService (id, vm_id, docNo, docDt, isActual, vmServiceKind_id, total_quantity, "
               "    sale_total_amount) values (:doc, %5 + :n, 'ОБ-' || lpad(:doc - %4, 7, '0'), %6, :actual, :kind, "
               "    :q, :q * 10 * (3 + mod(:n + :k, 10))); "
               "    if (actual = 1) then begin "
               "      lastDoc = doc; "
               "      if (kind = 2) then loading = doc; "
               "    end "
               "    k = k + 1; "
               "  end "
               "  update tbVM set loading_docVmService_id = :loading, last_docVMService_id = :lastDoc, "
               "  last_vmSale_dt = iif(mod(:n, 3) = 0, dateadd(-mod(:n * 7, 90) minute to current_timestamp), null) "
               "  where id = %5 + :n; "
               "  n = n + 1; "
               "end end")
        .arg(first)
        .arg(last)
        .arg(kFleetDocsPerMachine)
        .arg(kFleetDocBase)
        .arg(kFleetVmBase)
        .arg(fleetMoment(":ago", ":part"));
}

// Two movements a day in the machine's storages, booked to its firm, point
// and subdivision as createFleet placed it: notes into the stacker, coins
// into the coin changer and change given from it, the safe filled, and
// every eighth either notes into the recycler (one machine in four has one)
// or notes taken from the stacker.
QString cashBlock(int first, int last)
{
    // Whole division by 2 puts two movements on each day: with 40 a machine, j 38 and 39 fall on
    // today and j 0 and 1 nineteen days back. The remainder of j by 4 picks the storage, and for
    // remainder 3 the one by 8 splits the safe from the recycler or stacker. incoming starts at 1
    // and is cleared for money going out, so exactly one of amount_in and amount_out is filled.
    // The point, firm and subdivision are worked out again from n and must stay in step with
    // machinesBlock and pointsBlock.
    return QStringLiteral(
               "execute block as declare n integer = %1; declare j integer; declare ago integer; "
               "declare part numeric(9, 2); declare p integer; declare firm integer; declare point integer; "
               "declare sub integer; declare storage integer; declare amount integer; declare incoming smallint; "
               "begin "
               "while (n <= %2) do begin "
               "  p = 1 + (n - 1) / %3; firm = iif(mod(p, 3) = 2, 2, 1); "
               "  point = iif(mod(n, 25) = 0, null, %4 + p); sub = iif(point is null, null, 1 + mod(p, 3)); "
               "  j = 0; "
               "  while (mod(n, 50) <> 7 and j < %5) do begin "
               "    ago = (%5 - 1 - j) / 2; part = (1 + mod(n * 11 + j * 17, 98)) * 0.01; incoming = 1; "
               "    if (mod(j, 4) = 0) then begin storage = 3; amount = 50 * (1 + mod(n + j, 40)); end "
               "    else if (mod(j, 4) = 1) then begin storage = 2; amount = 10 * (1 + mod(n * 3 + j, 49)); end "
               "    else if (mod(j, 4) = 2) then begin storage = 2; amount = 10 * (1 + mod(n + j, 5)); incoming = 0; end "
               "    else if (mod(j, 8) = 3) then begin storage = 1; amount = 100 * (1 + mod(n + j, 20)); end "
               "    else if (mod(n, 4) = 0) then begin storage = 4; amount = 50 * (1 + mod(n * 5 + j, 30)); end "
               "    else begin storage = 3; amount = 50 * (1 + mod(n + j, 10)); incoming = 0; end "
               "    insert into tbRegVMCash (id, docDt, firm_id, vm_id, point_id, subdivision_id, vmCashStorage_id, "
               "    currency_id, amount_in, amount_out) values (%6 + (:n - 1) * %5 + :j + 1, %7, :firm, %8 + :n, "
               "    :point, :sub, :storage, 1, iif(:incoming = 1, :amount, null), iif(:incoming = 1, null, :amount)); "
               "    j = j + 1; "
               "  end "
               "  n = n + 1; "
               "end end")
        .arg(first)
        .arg(last)
        .arg(kFleetMachinesPerPoint)
        .arg(kFleetPointBase)
        .arg(kFleetCashPerMachine)
        .arg(kFleetCashBase)
        .arg(fleetMoment(":ago", ":part"))
        .arg(kFleetVmBase);
}

// Covers all that describeFleetSales prints, so a failed comparison shows its cause in the
// message.
bool sameFleetSales(const FleetSalesCounts& a, const FleetSalesCounts& b)
{
    return a.documents == b.documents && a.notActual == b.notActual && a.loadings == b.loadings
           && a.loaded == b.loaded && a.yesterday == b.yesterday && a.today == b.today && a.movements == b.movements
           && a.withoutCash == b.withoutCash;
}

// Machines per execute block of the year's visits: some 26,000 inserts.
constexpr int kFleetYearPerBlock = 100;

// Repeats in C++ the rules serviceYearBlock applies in SQL; both must change together. The week k
// counts from 0, the oldest.
FleetYearCounts expectedFleetServiceYear(int machines, int weeks)
{
    FleetYearCounts f;
    for (int n = 1; n <= machines; ++n)
        for (int k = 0; k < weeks; ++k) {
            // Each machine has one document a week, so the total is machines times weeks.
            ++f.documents;
            f.notActual += (n + k) % 25 == 0;
            // Odd weeks are collections, kind 4 in the database; even weeks get kind 2. With 52
            // weeks that is 26 for each machine.
            f.collections += k % 2 == 1;
        }
    // Each document has the same number of lines whether posted or not, so the line totals are
    // plain products.
    f.saleLines = f.documents * (kFleetYearSnackLines + kFleetYearDrinkLines);
    f.fillerLines = f.documents * kFleetYearFillerLines;
    return f;
}

// The two line totals catch a fault in the inner loops that the document counts would miss.
bool sameFleetServiceYear(const FleetYearCounts& a, const FleetYearCounts& b)
{
    return a.documents == b.documents && a.notActual == b.notActual && a.collections == b.collections
           && a.saleLines == b.saleLines && a.fillerLines == b.fillerLines;
}

// The year's visits of machines first..last with their lines; the rules are
// those of the header.
QString serviceYearBlock(int first, int last, int weeks)
{
    // Visits lie seven days apart and end today, at a full hour from 8 to 17; the decimals of
    // 24.0000 keep the hour a fraction of a day, where whole division would give 0. prev chains
    // each visit to the one before it, unposted ones included. Snack lines take q / 2 and drink
    // lines the rest, so 15 splits into 7 and 8. j runs on through the three loops, giving each
    // line of a document its own id. For machine 1 in week 0 the changer ends at 500 + 10 - 20 -
    // 10 = 480.
    return QStringLiteral(
               "execute block as declare n integer = %1; declare k integer; declare p integer; declare firm integer; "
               "declare doc integer; declare prev integer; declare line integer; declare j integer; "
               "declare q integer; declare kind integer; declare dt timestamp; begin "
               "while (n <= %2) do begin "
               "  p = 1 + (n - 1) / %3; firm = iif(mod(p, 3) = 2, 2, 1); prev = null; k = 0; "
               "  while (k < %4) do begin "
               "    doc = %5 + (n - 1) * %4 + k + 1; "
               "    dt = dateadd(-(7 * (%4 - 1 - k)) day to cast(current_date as timestamp)) "
               "      + (8 + mod(n * 7 + k, 10)) / 24.0000; "
               "    kind = iif(mod(k, 2) = 1, 4, 2); q = 5 + mod(n * 3 + k * 7, 40); "
               "    insert into tbDocVmService (id, vm_id, firm_id, docNo, docDt, isActual, vmServiceKind_id, "
               "      prev_docVMService_id, employee_id, maintenance_time, loadingIsNotChecked, total_quantity, "
               "      sale_total_amount, primecost_amount, control_primecost_amount, collected_amount, "
               "      changegiver_old, coin, cash_out, changegiver_new, item_lack) "
               "    values (:doc, %6 + :n, :firm, 'ОБ-' || lpad(:doc - %5, 8, '0'), :dt, iif(mod(:n + :k, 25) = 0, 0, 1), "
               "      :kind, :prev, 1 + mod(:n, 3), 15 + mod(:n + :k, 20), mod(:k, 3), :q, :q * 55, :q * 30, :q * 31, "
               "      iif(:kind = 4, :q * 110, null), 500, 10 * mod(:n + :k, 30), 20, "
               "      500 + 10 * mod(:n + :k, 30) - 20 - iif(mod(:n * :k, 11) = 0, 10, 0), "
               "      iif(mod(:n + :k, 17) = 0, 1, null)); "
               "    line = %7 + (doc - %5 - 1) * (%8 + %9 + %10); j = 1; "
               "    while (j <= %8) do begin "
               "      insert into tbDocVMServiceSale (id, docVMService_id, cell, isSnack, total_quantity, "
               "        sale_total_amount, snack_volume, snack_in_quantity, snack_out_quantity, "
               "        snack_old_posting_quantity) "
               "      values (:line + :j, :doc, :j, 1, :q / 2, :q / 2 * 55, 10, :q / 2, iif(mod(:k, 13) = 0, 1, null), "
               "        iif(mod(:k + :j, 9) = 0, 1, null)); "
               "      j = j + 1; "
               "    end "
               "    while (j <= %8 + %9) do begin "
               "      insert into tbDocVMServiceSale (id, docVMService_id, cell, isSnack, total_quantity, "
               "        sale_total_amount, bev_container_1) values (:line + :j, :doc, :j, 0, :q - :q / 2, "
               "        (:q - :q / 2) * 55, 8); "
               "      j = j + 1; "
               "    end "
               "    while (j <= %8 + %9 + %10) do begin "
               "      insert into tbDocVMServiceFiller (id, docVMService_id, container_no, gram_receipt, "
               "        new_gram_receipt, in_quantity, out_quantity, new_posting_quantity) "
               "      values (:line + :j, :doc, :j - %8 - %9, 1, 1, 1, iif(mod(:k, 13) = 0, 100, null), "
               "        iif(mod(:k, 7) = 0, 50, null)); "
               "      j = j + 1; "
               "    end "
               "    prev = doc; k = k + 1; "
               "  end "
               "  n = n + 1; "
               "end end")
        .arg(first)
        .arg(last)
        .arg(kFleetMachinesPerPoint)
        .arg(weeks)
        .arg(kFleetYearDocBase)
        .arg(kFleetVmBase)
        .arg(kFleetYearLineBase)
        .arg(kFleetYearSnackLines)
        .arg(kFleetYearDrinkLines)
        .arg(kFleetYearFillerLines);
}

} // namespace

// Runs fill with the triggers a saved visit runs row by row switched off:
// the document journal's (its row, and whether a later posted document
// exists, a range of the journal's date index that grows with the fleet
// when a machine's old visits come after the others' newer ones) and the
// machine's last visit and loading (the machine's visits read and the machine
// written again). They made a year of the fleet's visits take more than half
// an hour; the caller brings the machines up to date and the server's next
// start writes the journal rows of documents saved without them
// (InstallDocumentMachinery, with no author). No posting break is noted: the
// generated past is posted in order, as a working fleet's would be.
void withoutVisitBookkeeping(TJClient& c, const std::function<void()>& fill)
{
    // fill must not call this function again: the inner call would find no active triggers and
    // stop.
    TJTable t;
    t.JClient = &c;
    // Only active triggers are listed, so one that was already off is never switched on by
    // mistake. System names come padded with blanks, hence the trim.
    t.setSqlText(QStringLiteral("select trim(rdb$trigger_name) from rdb$triggers where rdb$relation_name = "
                                "'TBDOCVMSERVICE' and (rdb$trigger_name starting with 'ZXDJ$' or "
                                "rdb$trigger_name = 'TBDOCVMSERVICE_VM') and coalesce(rdb$trigger_inactive, 0) = 0"));
    t.selectFromDB(kTimeoutSec);
    QStringList triggers;
    for (int row = 0; row < t.recordCount(); ++row)
        triggers << QString::fromLatin1(t.field(0)->textAt(t.recordAt(row)).toByteArray());
    // A renamed, missing or already inactive trigger stops the run here, before anything is
    // changed or filled.
    if (triggers.size() != 2)
        fail(QStringLiteral("the visits' triggers are not those expected: %1").arg(triggers.join(u',')));
    // The quotes make the server match the name exactly as its system table holds it.
    const auto set = [&](const char* state) {
        for (const QString& name : triggers)
            execSql(c, QStringLiteral("alter trigger \"%1\" %2").arg(name, QLatin1String(state)));
    };
    set("inactive");
    // The triggers must come back on whichever way fill ends, since they belong to the database
    // and outlast this connection. The error then goes on to the caller unchanged.
    try {
        fill();
    } catch (...) {
        set("active");
        throw;
    }
    set("active");
}

// Expects no rows above the id bases: ids are fixed by n, so a second fleet would collide with the
// first, and older rows there would also enter the counts.
FleetCounts createFleet(TJClient& c, int machines)
{
    // The points go first because the machines name them in point_id.
    execSql(c, pointsBlock(fleetPoints(machines)));
    fillInBlocks(c, machines, kFleetPerBlock, [](int first, int last) { return machinesBlock(first, last); });
    // Counting from the stored rows, not from what was sent, also catches a block that ran but
    // wrote something else.
    const FleetCounts made = countFleet(c);
    const FleetCounts expected = expectedFleet(machines);
    if (!sameFleet(made, expected))
        fail(QStringLiteral("the generated fleet is %1, not %2").arg(describeFleet(made), describeFleet(expected)));
    return made;
}

// Works for any fleet already in the database, since it needs no machine count, only the id bases.
FleetCounts countFleet(TJClient& c)
{
    TJTable t;
    t.JClient = &c;
    // The left join keeps machines without a terminal; their null terminal columns fail both tests
    // and add 0. A sum over no rows is null, so coalesce turns it into 0 for an empty fleet.
    // power_switched_off is summed directly because the generator stores only 0 or 1.
    t.setSqlText(QStringLiteral(
                     "select count(*) as machines, (select count(*) from tbPoint where id > %1) as points, "
                     "coalesce(sum(iif(V.firm_id = 2, 1, 0)), 0) as second_firm, "
                     "coalesce(sum(iif(V.warehouse_id is not null, 1, 0)), 0) as in_warehouse, "
                     "coalesce(sum(iif(V.terminal_id is not null, 1, 0)), 0) as with_terminal, "
                     "coalesce(sum(iif(T.isConnected = 1, 1, 0)), 0) as connected, "
                     "coalesce(sum(iif(T.simCard_id is not null, 1, 0)), 0) as with_sim, "
                     "coalesce(sum(iif(coalesce(V.err_descr, '') <> '' and V.has_vm_error = 1, 1, 0)), 0) "
                     "as machine_error, "
                     "coalesce(sum(iif(coalesce(V.err_descr, '') <> '' and V.has_vm_error = 0, 1, 0)), 0) "
                     "as other_error, "
                     "coalesce(sum(V.power_switched_off), 0) as powered_off "
                     "from tbVM V left join tbTerminal T on T.id = V.terminal_id where V.id > %2")
                     .arg(kFleetPointBase)
                     .arg(kFleetVmBase));
    t.selectFromDB(kTimeoutSec);
    FleetCounts f;
    // Fields are read by position, so this order must match the select list exactly; a swapped
    // pair would put one count under another's name.
    int* const into[] = {&f.machines,     &f.points,    &f.secondFirm,   &f.inWarehouse, &f.withTerminal,
                         &f.connected,    &f.withSimCard, &f.machineError, &f.otherError, &f.poweredOff};
    for (int i = 0; i < int(std::size(into)); ++i)
        *into[i] = int(t.field(i)->asInteger());
    return f;
}

// arg fills places by number and reads two digits, so %10 is the tenth value and not %1 followed
// by a zero.
QString describeFleet(const FleetCounts& f)
{
    return QStringLiteral("%1 machines at %2 points (%3 of the second firm, %4 in a warehouse), %5 with a terminal "
                          "(%6 connected, %7 with a SIM card), %8 with their own error, %9 with another fault, "
                          "%10 powered off")
        .arg(f.machines)
        .arg(f.points)
        .arg(f.secondFirm)
        .arg(f.inWarehouse)
        .arg(f.withTerminal)
        .arg(f.connected)
        .arg(f.withSimCard)
        .arg(f.machineError)
        .arg(f.otherError)
        .arg(f.poweredOff);
}


// Needs the machines of createFleet in place with the same count: the documents' block updates
// their rows, and machines without cash are counted among all of them.
FleetSalesCounts createFleetSales(TJClient& c, int machines)
{
    // The blocks set each machine's loading and last document themselves.
    withoutVisitBookkeeping(c, [&] {
        fillInBlocks(c, machines, kFleetSalesPerBlock,
                     [](int first, int last) { return documentsBlock(first, last); });
    });
    // The movements go into another table than the one whose triggers were switched off, so they
    // are filled after those are back on.
    fillInBlocks(c, machines, kFleetSalesPerBlock, [](int first, int last) { return cashBlock(first, last); });
    const FleetSalesCounts made = countFleetSales(c);
    const FleetSalesCounts expected = expectedFleetSales(machines);
    if (!sameFleetSales(made, expected))
        fail(QStringLiteral("the generated visits are %1, not %2")
                 .arg(describeFleetSales(made), describeFleetSales(expected)));
    return made;
}

// Yesterday and today are judged by the server's date at the time of the count, so they agree with
// expectedFleetSales only on the day the documents were made.
FleetSalesCounts countFleetSales(TJClient& c)
{
    TJTable t;
    t.JClient = &c;
    // The places are filled by number, not by where they stand: the document base is %1 although
    // it comes last. A machine counts as without cash only if no movement at all names it,
    // whatever that movement's id.
    t.setSqlText(QStringLiteral(
                     "select count(*) as documents, coalesce(sum(iif(isActual = 0, 1, 0)), 0) as not_actual, "
                     "coalesce(sum(iif(vmServiceKind_id = 2, 1, 0)), 0) as loadings, "
                     "(select count(*) from tbVM where id > %2 and loading_docVmService_id is not null) as loaded, "
                     "coalesce(sum(iif(isActual = 1 and docDate = current_date - 1, 1, 0)), 0) as yesterday, "
                     "coalesce(sum(iif(isActual = 1 and docDate = current_date, 1, 0)), 0) as today, "
                     "(select count(*) from tbRegVMCash where id > %3) as movements, "
                     "(select count(*) from tbVM v where v.id > %2 and not exists (select 1 from tbRegVMCash r "
                     "where r.vm_id = v.id)) as without_cash "
                     "from tbDocVmService where id > %1")
                     .arg(kFleetDocBase)
                     .arg(kFleetVmBase)
                     .arg(kFleetCashBase));
    t.selectFromDB(kTimeoutSec);
    FleetSalesCounts f;
    // Same order as the select list above, loaded and the cash counts included, although those
    // come from subqueries over other tables.
    int* const into[] = {&f.documents, &f.notActual, &f.loadings, &f.loaded,
                         &f.yesterday, &f.today,     &f.movements, &f.withoutCash};
    for (int i = 0; i < int(std::size(into)); ++i)
        *into[i] = int(t.field(i)->asInteger());
    return f;
}

QString describeFleetSales(const FleetSalesCounts& f)
{
    return QStringLiteral("%1 service documents (%2 not posted, %3 loadings; %4 machines loaded; %5 posted "
                          "yesterday, %6 today), %7 cash movements (%8 machines without any)")
        .arg(f.documents)
        .arg(f.notActual)
        .arg(f.loadings)
        .arg(f.loaded)
        .arg(f.yesterday)
        .arg(f.today)
        .arg(f.movements)
        .arg(f.withoutCash);
}

// The visits are numbered from a base of their own, apart from those of createFleetSales. Weeks
// enters every document and line id, so any later step that works out ids needs the same value.
FleetYearCounts createFleetServiceYear(TJClient& c, int machines, int weeks)
{
    // With the triggers off the machines' rows stay untouched during the fill; the pass below then
    // does that work once for each machine instead of once for each visit.
    withoutVisitBookkeeping(c, [&] {
        fillInBlocks(c, machines, kFleetYearPerBlock,
                     [weeks](int first, int last) { return serviceYearBlock(first, last, weeks); });
    });
    // Each machine's last visit and loading, as the server keeps them.
    fillInBlocks(c, machines, kFleetSalesPerBlock, [](int first, int last) {
        // Takes the machines by id range, both ends included, and runs the procedure for each one
        // found. It has to follow the whole fill, as a machine's last visit is known only when all
        // its weeks are in.
        return QStringLiteral("execute block as declare v integer; begin for select id from tbVM where id between "
                              "%1 and %2 into :v do execute procedure ZX_VMSRV_MACHINE(:v, 0); end")
            .arg(kFleetVmBase + first)
            .arg(kFleetVmBase + last);
    });
    const FleetYearCounts made = countFleetServiceYear(c);
    const FleetYearCounts expected = expectedFleetServiceYear(machines, weeks);
    if (!sameFleetServiceYear(made, expected))
        fail(QStringLiteral("the generated year of visits is %1, not %2")
                 .arg(describeFleetServiceYear(made), describeFleetServiceYear(expected)));
    return made;
}

// Sale and filler lines share one id base but sit in two tables, so each is counted in its own.
FleetYearCounts countFleetServiceYear(TJClient& c)
{
    TJTable t;
    t.JClient = &c;
    t.setSqlText(QStringLiteral("select count(*) as documents, coalesce(sum(iif(isActual = 0, 1, 0)), 0) as not_actual, "
                                "coalesce(sum(iif(vmServiceKind_id = 4, 1, 0)), 0) as collections, "
                                "(select count(*) from tbDocVMServiceSale where id > %2) as sale_lines, "
                                "(select count(*) from tbDocVMServiceFiller where id > %2) as filler_lines "
                                "from tbDocVmService where id > %1")
                     .arg(kFleetYearDocBase)
                     .arg(kFleetYearLineBase));
    t.selectFromDB(kTimeoutSec);
    FleetYearCounts f;
    int* const into[] = {&f.documents, &f.notActual, &f.collections, &f.saleLines, &f.fillerLines};
    for (int i = 0; i < int(std::size(into)); ++i)
        *into[i] = int(t.field(i)->asInteger());
    return f;
}

// Gives every snack line of the year's visits a product before and after the visit and a price,
// then returns how many lines got them. In cell 2 the new product differs from the old in the
// weeks where k mod 13 is 11, that is 11, 24, 37 and 50 of a 52-week year; elsewhere both are the
// same.
int giveFleetSnackGoods(TJClient& c, int machines, int weeks)
{
    // Filler lines are included although they are not updated, because serviceYearBlock numbers
    // them in the same run of ids; without them the ranges below would drift from machine to
    // machine.
    const int linesPerDoc = kFleetYearSnackLines + kFleetYearDrinkLines + kFleetYearFillerLines;
    // The id bounds are worked out in int, so the line base plus machines times this must fit in
    // 32 bits.
    const int linesPerMachine = weeks * linesPerDoc;
    // The range runs from the first line of machine first to the last line of machine last, so
    // blocks neither overlap nor leave gaps. The week comes back from the document id: with 52
    // weeks, machine 2 in week 11 has document base + 64, and (64 - 1) mod 52 is 11.
    fillInBlocks(c, machines, kFleetSalesPerBlock, [&](int first, int last) {
        // k is the document's week: its number past the base, less one, modulo the weeks.
        return QStringLiteral("update tbDocVMServiceSale set nomenclature_id = iif(cell = 1, %1, %2), "
                              "new_nomenclature_id = iif(cell = 2 and mod(mod(docVMService_id - %3 - 1, %4), 13) = 11, %1, "
                              "iif(cell = 1, %1, %2)), normal_price = iif(cell = 1, 55, 60) "
                              "where id between %5 and %6 and isSnack = 1")
            .arg(kFleetSnackChips)
            .arg(kFleetSnackWafers)
            .arg(kFleetYearDocBase)
            .arg(weeks)
            .arg(kFleetYearLineBase + (first - 1) * linesPerMachine + 1)
            .arg(kFleetYearLineBase + last * linesPerMachine);
    });
    TJTable t;
    t.JClient = &c;
    // A line counts as given only if both the old and the new product are set, while the subquery
    // counts all snack lines.
    t.setSqlText(QStringLiteral("select count(*) as lines_with_goods, "
                                "(select count(*) from tbDocVMServiceSale where id > %1 and isSnack = 1) as snack_lines "
                                "from tbDocVMServiceSale where id > %1 and isSnack = 1 and nomenclature_id is not null "
                                "and new_nomenclature_id is not null")
                     .arg(kFleetYearLineBase));
    t.selectFromDB(kTimeoutSec);
    const int given = int(t.field(0)->asInteger());
    const int snack = int(t.field(1)->asInteger());
    // The first test finds lines the update missed; the second finds a year made with other
    // machines or weeks than those passed here, where the two counts could still agree.
    if (given != snack || snack != machines * weeks * kFleetYearSnackLines)
        fail(QStringLiteral("goods given to %1 of %2 snack lines, %3 expected")
                 .arg(given)
                 .arg(snack)
                 .arg(machines * weeks * kFleetYearSnackLines));
    return given;
}

// Used on both the counted and the expected totals, so the two halves of the failure message line
// up word for word.
QString describeFleetServiceYear(const FleetYearCounts& f)
{
    return QStringLiteral("%1 weekly service documents (%2 not posted, %3 collections), %4 cell lines, "
                          "%5 container lines")
        .arg(f.documents)
        .arg(f.notActual)
        .arg(f.collections)
        .arg(f.saleLines)
        .arg(f.fillerLines);
}

} // namespace zx::bench
