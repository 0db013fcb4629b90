/*
 * Carries out the server's commands on a simulated vending machine: state, restarts, motors,
 * tuning parameters, credit, cash and the merging of two machines. A command typically loads the
 * machine, checks its arguments, records the call with touchVm together with any change to the
 * simulator's row, and uses setVmState where the system's own row in tbVM must change. The
 * simulator's row holds the credit, the block and the counters, while the error and the time of
 * the last known state lie in tbVM. Everything runs in the caller's transaction, and refusals come
 * before the changes they guard.
 */
#include "appserver/simulator/vending/VmCommands.h"

#include "appserver/simulator/SimulatorRows.h"
#include "core/services/KernelKinds.h"
#include "core/text/CodePage.h"

#include <QStringList>
#include <QStringView>

#include <algorithm>
#include <cmath>
#include <utility>

namespace zx {

using namespace kernel;
using namespace sim;

namespace {

// The machine's state as the system keeps it; state_tm is when it was last
// learnt, which every change of it is.
void setVmState(TFbTransaction& tr, int id, const QByteArray& set = {}, std::vector<TJValue> values = {})
{
    // The id goes to the end because its placeholder is the last one; the values passed in must
    // follow the order of the placeholders in set.
    values.push_back(I(id));
    QByteArray sql = "update tbVM set state_tm = current_timestamp";
    if (!set.isEmpty())
        sql += ", " + set;
    tr.database().execute(tr, sql + " where id = ?", values);
}

// The text and the flag are cleared together, since refreshVmState reads them separately and would
// still show a text left behind.
const char* const kClearVmError = "err_descr = null, has_vm_error = 0";

// The machine gives change from the coin changer and the bill recycler,
// notes first.
constexpr int kChangeStorages[] = {4, 2};

QStringList scriptLines(const QString& text)
{
    QString t = text;
    // CRLF has to be replaced first: done after the single CR, each line end would turn into two
    // and add an empty line.
    t.replace(QLatin1String("\r\n"), QLatin1String("\n"));
    t.replace(QLatin1Char('\r'), QLatin1Char('\n'));
    QStringList lines = t.split(QLatin1Char('\n'));
    // Only blank lines at the end are dropped. Those in between stay, so that the line numbers in
    // error messages match the script.
    while (!lines.isEmpty() && lines.back().trimmed().isEmpty())
        lines.removeLast();
    return lines;
}

// One line of a parameter exchange script: "0", block, read code, write code
// (two hex digits each), the action ("1" read, "2" write), the value's length
// in bytes (two digits), the machine type (one digit), then with a write the
// value in hex.
struct TSimParameterLine {
    // The block the parameter belongs to; with the read code it identifies the parameter in
    // tbSimVmParameter.
    int par = 0;
    int read = 0;
    // Zero marks a parameter that can only be read.
    int write = 0;
    int action = 0;
    // The length in bytes, at most 255 as it comes from two hexadecimal digits, so it fits the
    // single length byte of a reply record.
    int bytes = 0;
    QByteArray value;
};

// Counts the lines after the mode line, blank ones between them included.
constexpr qsizetype kSimMaxScriptLines = 256;

bool simAllHex(QStringView text)
{
    for (QChar c : text)
        if (!c.isDigit() && !(c >= QLatin1Char('A') && c <= QLatin1Char('F')) &&
            !(c >= QLatin1Char('a') && c <= QLatin1Char('f')))
            return false;
    return true;
}

// Reads one line by fixed positions and refuses it with its number in the script. The steps rely
// on refuse not returning: the length is checked before characters are picked out, and the digits
// before they are converted.
TSimParameterLine parseSimParameterLine(const QString& line, int number)
{
    const auto bad = [number](const QString& why) {
        refuse(QStringLiteral("Строка %1 сценария неверна: %2.").arg(number).arg(why));
    };
    if (line.size() < 11 || line[0] != QLatin1Char('0'))
        bad(QStringLiteral("строка короче 11 знаков или не начинается с 0"));
    // The conversions below are not asked whether they succeeded, so the digits have to be checked
    // first.
    if (!simAllHex(QStringView(line)))
        bad(QStringLiteral("не шестнадцатеричная цифра"));
    TSimParameterLine p;
    // For example, "0010A0B202001F4" is block 1, read code 10, write code 11, action 2 and length
    // 2; the digit at position 10 is skipped, and the value 01F4 starts at position 11.
    p.par = line.mid(1, 2).toInt(nullptr, 16);
    p.read = line.mid(3, 2).toInt(nullptr, 16);
    p.write = line.mid(5, 2).toInt(nullptr, 16);
    p.action = line.mid(7, 1).toInt(nullptr, 16);
    p.bytes = line.mid(8, 2).toInt(nullptr, 16);
    if (p.action != 1 && p.action != 2)
        bad(QStringLiteral("действие %1 не 1 и не 2").arg(p.action));
    const QString value = line.mid(11);
    // Two digits a byte, so a write of length 2 needs exactly four. A read carries no value,
    // whatever length it names.
    const qsizetype expected = p.action == 2 ? qsizetype(p.bytes) * 2 : 0;
    if (value.size() != expected)
        bad(QStringLiteral("длина значения %1 знаков вместо %2").arg(value.size()).arg(expected));
    p.value = QByteArray::fromHex(value.toLatin1());
    return p;
}

// What a machine holds for a parameter nobody wrote: small numbers that differ
// by machine, block and code, the same on every read.
QByteArray simDerivedParameterValue(int vmId, int par, int read, int bytes)
{
    // All bytes but the last stay zero, so with the high byte first the value reads as a number
    // from 0 to 99.
    QByteArray value(bytes, '\0');
    // The arithmetic is unsigned and wraps around by design; it uses no clock or random source,
    // which is what makes repeated reads agree.
    quint32 x = quint32(vmId) * 2654435761u ^ quint32(par) * 40503u ^ quint32(read) * 977u;
    x ^= x >> 13;
    x *= 0x5bd1e995u;
    x ^= x >> 15;
    // With a length of zero there is no last byte to set, and the value stays empty.
    if (bytes > 0)
        value[bytes - 1] = char(x % 100);
    return value;
}

// A record is the block, the code, the length and then the value, so an empty value still takes
// three bytes.
void appendSimRecord(QByteArray& reply, int par, int code, const QByteArray& value)
{
    reply.append(char(par));
    reply.append(char(code));
    reply.append(char(value.size()));
    reply.append(value);
}

} // namespace

// Contact with the machine renews the time of its state first, then the row is read back and told
// as one line of text.
std::vector<TJValue> TVmCommands::refreshVmState(const TKernelCall& c)
{
    const TVmRow vm = reachableVm(c.tr, c.i(0));
    touchVm(c.tr, vm.id, c.kind);
    setVmState(c.tr, vm.id);
    // front() relies on the machine having a row in both tables.
    const TFbRow r = c.db().select(c.tr,
                                   "select s.isBlocked, v.has_vm_error, v.err_descr, s.credit from tbVM v "
                                   "join tbSimVm s on s.id = v.id where v.id = ?",
                                   {I(vm.id)})
                         .front();
    // A block outweighs a fault, and the error flag without a text does not count as one. With the
    // flag at 0 and a text present, the machine is reported as working, followed by that text.
    const QString error = r[2].toString();
    // A fault around the machine (no change, no sales) leaves it working.
    QString state = r[0].toInt() ? QStringLiteral("заблокирован")
                    : r[1].toInt() && !error.isEmpty() ? QStringLiteral("неисправен")
                                                        : QStringLiteral("работает");
    if (!error.isEmpty())
        state += QStringLiteral(", ") + error;
    // The three texts go into one arg call, so a "%2" inside a machine's name is not taken for a
    // placeholder.
    return {S(QStringLiteral("%1: %2, кредит %3").arg(vm.name, state, number2(r[3].toDouble())))};
}

// The error stays as it was; resetVmErrorAndRestart is the variant that clears it too.
std::vector<TJValue> TVmCommands::restartVm(const TKernelCall& c)
{
    reachableVm(c.tr, c.i(0));
    touchVm(c.tr, c.i(0), c.kind, "rebootCount = rebootCount + 1");
    setVmState(c.tr, c.i(0));
    return {};
}

// Does the same as restartVm and in the same update of the state removes the error.
std::vector<TJValue> TVmCommands::resetVmErrorAndRestart(const TKernelCall& c)
{
    reachableVm(c.tr, c.i(0));
    touchVm(c.tr, c.i(0), c.kind, "rebootCount = rebootCount + 1");
    setVmState(c.tr, c.i(0), kClearVmError);
    return {};
}

std::vector<TJValue> TVmCommands::runVmMotor(const TKernelCall& c)
{
    reachableVm(c.tr, c.i(0));
    // Numbers 0 to 999 are accepted, and nothing is looked up to see whether the machine has such
    // a motor.
    if (c.i(1) < 0 || c.i(1) > 999)
        refuse(QStringLiteral("Нет мотора с номером %1.").arg(c.i(1)));
    touchVm(c.tr, c.i(0), c.kind);
    // Motor 0 is the test run that clears the machine's error.
    if (c.i(1) == 0)
        setVmState(c.tr, c.i(0), kClearVmError);
    return {};
}

// The code only has to be non-blank. The run itself leaves no trace beyond the touch.
std::vector<TJValue> TVmCommands::runVmMotorByCode(const TKernelCall& c)
{
    reachableVm(c.tr, c.i(0));
    if (c.s(1).trimmed().isEmpty())
        refuse(QStringLiteral("Не указан код ячейки."));
    touchVm(c.tr, c.i(0), c.kind);
    return {};
}

std::vector<TJValue> TVmCommands::exchangeVmParameters(const TKernelCall& c)
{
    // The work is done on raw bytes, and the length checked below is that of the reply: 6 bytes of
    // header and at least 3 of a record. A reply without records is therefore not cut.
    QByteArray reply = exchangeParameters(c.i(0), c.s(1), c.tr);
    // A reply broken off on the line: its last record loses its last byte.
    if (c.truncated() && reply.size() >= 6 + 3)
        reply.chop(1);
    // The client reads the text back as the bytes: every byte is one character.
    return {S(fromCp1251(reply))};
}

// Runs a script in two passes, checking first and then answering line by line. In mode R each
// parameter is read, even if its line asks for a write. In mode W only lines with action 2 are
// stored and answered, and a supported parameter with action 1 gives no record.
QByteArray TVmCommands::exchangeParameters(int vmId, const QString& script, TFbTransaction& tr)
{
    reachableVm(tr, vmId);
    QStringList lines = scriptLines(script);
    // An empty script yields an empty mode and is refused below; takeFirst must not be called on
    // an empty list.
    const QString mode = lines.isEmpty() ? QString() : lines.takeFirst().trimmed();
    if (mode != QLatin1String("R") && mode != QLatin1String("W"))
        refuse(QStringLiteral("Первая строка сценария должна быть R или W."));
    if (lines.size() > kSimMaxScriptLines)
        refuse(QStringLiteral("Сценарий длиннее %1 строк.").arg(kSimMaxScriptLines));
    // Every line is checked before anything is stored: a refused script
    // leaves the machine as it was.
    std::vector<TSimParameterLine> parsed;
    for (qsizetype n = 0; n < lines.size(); ++n) {
        const QString line = lines[n].trimmed();
        if (line.isEmpty())
            continue;
        // The mode line is number 1 and has already been taken off, so the first of the remaining
        // lines is number 2.
        parsed.push_back(parseSimParameterLine(line, int(n + 2)));
        const TSimParameterLine& p = parsed.back();
        // The check applies to mode W alone: in mode R such a line is just read.
        if (mode == QLatin1String("W") && p.action == 2 && p.write == 0)
            refuse(QStringLiteral("Параметр %1 блока %2 только для чтения.").arg(p.read).arg(p.par));
    }
    TFbDatabase& db = tr.database();
    // The header the machine's board puts before the records.
    QByteArray reply("\x02VMP");
    // The fifth byte repeats the mode and the sixth is zero, which completes the six bytes
    // exchangeVmParameters counts on.
    reply.append(mode == QLatin1String("R") ? 'R' : 'W');
    reply.append('\0');
    for (const TSimParameterLine& p : parsed) {
        const std::vector<TFbRow> rows =
            db.select(tr,
                      "select value_hex, unsupported from tbSimVmParameter where vm_id = ? and par = ? and "
                      "read_code = ?",
                      {I(vmId), I(p.par), I(p.read)});
        // A parameter marked unsupported is answered with 100 added to its read code and an empty
        // value, so code 10 comes back as 110. In mode W its value is not stored.
        const bool unsupported = !rows.empty() && rows.front()[1].toInt() != 0;
        if (unsupported) {
            if (mode == QLatin1String("R") || p.action == 2)
                appendSimRecord(reply, p.par, p.read + 100, QByteArray());
            continue;
        }
        if (mode == QLatin1String("R")) {
            // A stored value is returned at its own length. The length asked for in the script
            // matters only for a value nobody wrote.
            const QByteArray value = rows.empty()
                                         ? simDerivedParameterValue(vmId, p.par, p.read, p.bytes)
                                         : QByteArray::fromHex(rows.front()[0].toString().toLatin1());
            appendSimRecord(reply, p.par, p.read, value);
        } else if (p.action == 2) {
            // The match leaves out the write code, so a parameter has one row, and a later write
            // of it in the same script replaces the earlier one.
            db.execute(tr,
                       "update or insert into tbSimVmParameter (vm_id, par, read_code, write_code, bytes, value_hex, "
                       "unsupported) values (?, ?, ?, ?, ?, ?, 0) matching (vm_id, par, read_code)",
                       {I(vmId), I(p.par), I(p.read), I(p.write), I(p.bytes),
                        S(QString::fromLatin1(p.value.toHex().toUpper()))});
            // The record carries the read code, not the write code, so replies to reads and writes
            // are told apart by the header alone.
            appendSimRecord(reply, p.par, p.read, p.value);
        }
    }
    // There is no call object here to take the kind from, so it is named outright.
    touchVm(tr, vmId, kExchangeVmParameters);
    return reply;
}

std::vector<TJValue> TVmCommands::markVmOperable(const TKernelCall& c)
{
    // Only kResetVmError asks for a reachable machine. The other kinds get by with loading it, and
    // then both paths clear the error.
    if (c.kind == kResetVmError)
        reachableVm(c.tr, c.i(0));
    else
        loadVm(c.tr, c.i(0));
    touchVm(c.tr, c.i(0), c.kind);
    setVmState(c.tr, c.i(0), kClearVmError);
    return {};
}

// Turns two records of one machine into one. The checks come first, then everything that points to
// the record that goes is moved, its own fields are copied, and only then is it deleted. The
// values chosen for the merged machine are written last.
std::vector<TJValue> TVmCommands::mergeVms(const TKernelCall& c)
{
    const int first = c.i(0);
    const int second = c.i(1);
    // With equal ids the record to keep would also be the one deleted at the end.
    if (first == second)
        refuse(QStringLiteral("Автомат нельзя объединить с самим собой."));
    const TVmRow a = loadVm(c.tr, first);
    const TVmRow b = loadVm(c.tr, second);
    // The older record stays whichever card asked: its id is the one printed
    // on receipts and known to the operators' reports.
    const int kept = std::min(first, second);
    const int gone = std::max(first, second);
    // Its terminal and point are needed after the record has been deleted, so they are taken from
    // the row loaded above.
    const TVmRow& goneRow = gone == first ? a : b;
    TFbDatabase& db = c.db();
    // Refused here with a text the operator can act on rather than by the
    // engine's constraint messages.
    if (c.s(3).size() > 50)
        refuse(QStringLiteral("Серийный номер длиннее 50 символов."));
    if (c.s(4).size() > 50)
        refuse(QStringLiteral("Внутренний серийный номер длиннее 50 символов."));
    // A model id of zero or less means no model and is later stored as null. The protocol has no
    // such way out and must exist.
    if (c.i(2) > 0 && db.select(c.tr, "select 1 from tbVMModel where id = ?", {I(c.i(2))}).empty())
        refuse(QStringLiteral("Модель ТА %1 не найдена.").arg(c.i(2)));
    if (db.select(c.tr, "select 1 from tbVMProtocol where id = ?", {I(c.i(5))}).empty())
        refuse(QStringLiteral("Протокол обмена %1 не найден.").arg(c.i(5)));
    // Both need a simulator row, because the credit of one is added to that of the other.
    ensureSimRow(c.tr, "tbSimVm", kept);
    ensureSimRow(c.tr, "tbSimVm", gone);
    // Everything of the machine that goes passes to the one that stays.
    for (const char* moved : {"tbSimVmGoods", "tbSimCashRegister", "tbSimCheck", "tbDocVmService", "tbDocPmTuning",
                              "tbRegVMCash", "tbVmBankAcquiring", "tbRegVMGoods", "tbDocVMPlacing", "tbDocVMRemoval",
                              "tbDocServiceRequest", "tbVMAudit", "tbDocOperatorForm", "tbDocVmInventoryDetail",
                              "tbDocVmCostDetail", "tbDocCounterActVM", "tbDocCounterActCnt", "tbDocEmplDistrVM", "tbVmSale",
                              "tbDocRentDetail", "tbCardVerificationLog", "tbSbpPayments", "tbVmError"})
        db.execute(c.tr, QByteArray("update ") + moved + " set vm_id = ? where vm_id = ?", {I(kept), I(gone)});
    // The terminals' events stay the machine's history; the machine's
    // deletion would only cut them loose.
    db.execute(c.tr, "update tbTerminalLog set vm_id = ? where vm_id = ?", {I(kept), I(gone)});
    // The payments buyers made to it stay refundable.
    db.execute(c.tr, "update tbWebMoneyPayments set vm_id = ? where vm_id = ?", {I(kept), I(gone)});
    db.execute(c.tr, "update tbTerminal set pm_vm_id = ? where pm_vm_id = ?", {I(kept), I(gone)});
    // A tuning parameter and a recipe cell both machines have keep the
    // remaining machine's value; the others come over.
    db.execute(c.tr, "delete from tbSimVmParameter x where x.vm_id = ? and exists (select 1 from tbSimVmParameter y "
                     "where y.vm_id = ? and y.par = x.par and y.read_code = x.read_code)",
               {I(gone), I(kept)});
    // No clash is left by now. If both machines have block 1 code 10 and the one that goes also
    // has code 11, its code 10 was deleted above and just code 11 moves.
    db.execute(c.tr, "update tbSimVmParameter set vm_id = ? where vm_id = ?", {I(kept), I(gone)});
    db.execute(c.tr, "delete from tbCarimaliRecipe x where x.vm_id = ? and exists (select 1 from tbCarimaliRecipe y "
                     "where y.vm_id = ? and y.cell = x.cell)",
               {I(gone), I(kept)});
    // The same two steps as for the parameters, with the cell as the key.
    db.execute(c.tr, "update tbCarimaliRecipe set vm_id = ? where vm_id = ?", {I(kept), I(gone)});
    // A user tied to both machines would otherwise end up with the same link twice.
    db.execute(c.tr, "delete from tbUserVm x where x.vm_id = ? and exists (select 1 from tbUserVm y "
                     "where y.user_id = x.user_id and y.vm_id = ?)",
               {I(gone), I(kept)});
    db.execute(c.tr, "update tbUserVm set vm_id = ? where vm_id = ?", {I(kept), I(gone)});
    // Must run before the next update, which would otherwise make the remaining machine its own
    // slave.
    db.execute(c.tr, "update tbVM set slave_vm_id = null where slave_vm_id = ? and id = ?", {I(gone), I(kept)});
    // The record that goes is left out, as it is deleted below.
    db.execute(c.tr, "update tbVM set slave_vm_id = ? where slave_vm_id = ? and id <> ?", {I(kept), I(gone), I(gone)});
    // Credits are summed: 30 and 20 leave 50. The other row has to be read before the deletion.
    touchVm(c.tr, kept, c.kind, "credit = credit + (select credit from tbSimVm where id = ?)", {I(gone)});
    // Fills only what the remaining machine lacks, again while the other record can still be read.
    db.execute(c.tr,
               "update tbVM k set docPmTuning_id = coalesce(k.docPmTuning_id, (select g.docPmTuning_id from tbVM g "
               "where g.id = ?)), loading_docVmService_id = coalesce(k.loading_docVmService_id, "
               "(select g.loading_docVmService_id from tbVM g where g.id = ?)) where k.id = ?",
               {I(gone), I(gone), I(kept)});
    // Comes after the moves, so the rows handed over no longer depend on this record.
    db.execute(c.tr, "delete from tbVM where id = ?", {I(gone)});
    // The documents that went along may be newer than the remaining
    // machine's own last ones.
    db.execute(c.tr,
               "update tbVM v set last_docVMService_id = coalesce((select first 1 s.id from tbDocVmService s "
               "where s.vm_id = v.id and s.isActual = 1 and s.isDeleted = 0 order by s.docDt desc), "
               "v.last_docVMService_id) where v.id = ?",
               {I(kept)});
    // The call gives numbers and texts where the table wants null for "none": an id of 0 or an
    // empty serial number becomes null.
    const auto idOrNull = [](int id) { return id > 0 ? I(id) : TJValue(); };
    const auto textOrNull = [](const QString& text) { return text.isEmpty() ? TJValue() : S(text); };
    // The model, serial numbers, protocol, maintenance time and recycler are overwritten even with
    // null, while the terminal and the point are filled in only if missing. As the other record is
    // already gone, its terminal is not held by two machines.
    db.execute(c.tr,
               "update tbVM set vmModel_id = ?, serialNumber = ?, protocolSerialNumber = ?, vmProtocol_id = ?, "
               "maintenance_time = ?, hasRecycler = ?, terminal_id = coalesce(terminal_id, ?), "
               "point_id = coalesce(point_id, ?) where id = ?",
               {idOrNull(c.i(2)), textOrNull(c.s(3)), textOrNull(c.s(4)), I(c.i(5)),
                c.i(6) > 0 ? I(c.i(6)) : TJValue(), I(c.i(7) ? 1 : 0), idOrNull(goneRow.terminalId),
                idOrNull(goneRow.pointId), I(kept)});
    // The id tells the caller which record remained. The names appear in the order they were asked
    // for, which need not be the order of kept and gone.
    return {I(kept), S(QStringLiteral("Автомат «%1» объединён с «%2».").arg(a.name, b.name))};
}

std::vector<TJValue> TVmCommands::addVmCredit(const TKernelCall& c)
{
    const TVmRow vm = reachableVm(c.tr, c.i(0));
    requirePositive(c.d(1));
    // A repeated transaction is the same payment sent twice.
    if (!c.s(3).isEmpty() && vm.lastTransaction == c.s(3))
        refuse(QStringLiteral("Транзакция %1 уже проведена.").arg(c.s(3)));
    // The credit and the transaction id change in one update, so the check above compares with the
    // payment last added.
    touchVm(c.tr, vm.id, c.kind, "credit = credit + ?, lastTransaction = ?", {D(c.d(1)), S(c.s(3))});
    return {};
}

std::vector<TJValue> TVmCommands::resetVmCredit(const TKernelCall& c)
{
    reachableVm(c.tr, c.i(0));
    // The last transaction is not cleared here, so the payment behind it is still refused if it is
    // sent again.
    touchVm(c.tr, c.i(0), c.kind, "credit = 0");
    return {};
}

// Pays out from the change storages in their fixed order. The total is checked first, then an
// outgoing row is written for each storage used.
std::vector<TJValue> TVmCommands::dispenseVmCash(const TKernelCall& c)
{
    const TVmRow vm = reachableVm(c.tr, c.i(0));
    requirePositive(c.d(1));
    // In kopecks, so that what is there and what is asked compare exactly.
    const qint64 asked = std::llround(c.d(1) * 100);
    std::vector<std::pair<int, qint64>> storages;
    qint64 available = 0;
    for (const int storage : kChangeStorages) {
        // A storage holds what its register rows brought in less what they took out; with no rows
        // at all this is 0.
        const qint64 rest = std::llround(
            c.db()
                .selectValue(c.tr,
                             "select coalesce(sum(coalesce(amount_in, 0) - coalesce(amount_out, 0)), 0) "
                             "from tbRegVMCash where vm_id = ? and vmCashStorage_id = ?",
                             {I(vm.id), I(storage)})
                .toDouble() *
            100);
        // A storage at or below zero is left out, so a shortage in one does not reduce what the
        // other can give.
        if (rest > 0) {
            storages.emplace_back(storage, rest);
            available += rest;
        }
    }
    if (asked > available)
        refuse(QStringLiteral("В автомате %1 недостаточно наличных для выдачи: в наличии %2, запрошено %3.")
                   .arg(vm.id)
                   .arg(number2(double(available) / 100), number2(double(asked) / 100)));
    qint64 left = asked;
    for (const auto& [storage, rest] : storages) {
        // Asked for 70.00 with 50.00 in the first storage and 30.00 in the second, the loop takes
        // 5000 and then 2000 kopecks.
        const qint64 out = std::min(left, rest);
        if (out <= 0)
            break;
        left -= out;
        // The subdivision and the currency are copied from the storage's latest row, which exists
        // because its balance was above zero. The casts give Firebird a type for placeholders that
        // stand in a select list.
        c.db().execute(
            c.tr,
            "insert into tbRegVMCash (docDt, firm_id, vm_id, point_id, subdivision_id, vmCashStorage_id, "
            "currency_id, amount_out) select current_timestamp, v.firm_id, v.id, v.point_id, "
            "(select first 1 r.subdivision_id from tbRegVMCash r where r.vm_id = v.id and r.vmCashStorage_id = ? "
            "order by r.docDt desc), cast(? as integer), "
            "(select first 1 r.currency_id from tbRegVMCash r where r.vm_id = v.id and r.vmCashStorage_id = ? "
            "order by r.docDt desc), cast(? as numeric(15, 2)) from tbVM v where v.id = ?",
            {I(storage), I(storage), I(storage), D(double(out) / 100), I(vm.id)});
    }
    // The counter grows once by the whole sum, however many storages it came from.
    touchVm(c.tr, vm.id, c.kind, "cashOut = cashOut + ?", {D(double(asked) / 100)});
    return {};
}

std::vector<TJValue> TVmCommands::blockVm(const TKernelCall& c)
{
    reachableVm(c.tr, c.i(0));
    // Serves both directions: kBlockVm sets the flag and any other kind clears it. refreshVmState
    // reports it ahead of a fault.
    touchVm(c.tr, c.i(0), c.kind, "isBlocked = ?", {I(c.kind == kBlockVm ? 1 : 0)});
    return {};
}

} // namespace zx
