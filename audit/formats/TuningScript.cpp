/*
 * Builds the text scripts that ask a machine to report or change parameters, and splits its binary
 * reply into records. Both builders pass their rows through one line formatter, which checks the
 * ranges and raises an error before a misaligned line can be returned. The parser raises nothing
 * itself: a record cut short ends the walk and is reported in the result, next to the records
 * already split off.
 */
#include "audit/formats/TuningScript.h"

#include "core/text/Error.h"

namespace zx {

namespace {

// The width of 2 is a minimum, not a limit: 10 gives "0A", but 256 would give "100", so the caller
// checks the range first.
QString TuningHex2(int v)
{
    return QStringLiteral("%1").arg(v, 2, 16, QLatin1Char('0')).toUpper();
}

QString TuningScriptLine(const TTuningScriptRow& row, int action)
{
    const int write = row.write.value_or(0);
    const bool fits = row.par >= 0 && row.par <= 255 && row.read >= 0 && row.read <= 255 && write >= 0 &&
                      write <= 255 && row.bytes >= 0 && row.bytes <= 255 && row.vmType_id >= 0 &&
                      row.vmType_id <= 9;
    if (!fits)
        throw Error(QStringLiteral("Параметр \"%1\" нельзя передать автомату: его номер, код или длина не "
                                   "помещаются в строку сценария.")
                        .arg(row.name.trimmed()));
    // Par 5, read 16, no write, action 1, 2 bytes and type 3 give "00510001023" before the line
    // break.
    QString line = QLatin1Char('0') + TuningHex2(row.par) + TuningHex2(row.read) + TuningHex2(write) +
                   QString::number(action) + TuningHex2(row.bytes) + QString::number(row.vmType_id);
    if (action == 2)
        line += row.byteValue;
    return line + QStringLiteral("\r\n");
}

} // namespace

QString BuildTuningReadScript(const std::vector<TTuningScriptRow>& rows)
{
    QString script = QStringLiteral("R\r\n");
    for (const TTuningScriptRow& row : rows)
        script += TuningScriptLine(row, 1);
    return script;
}

QString BuildTuningWriteScript(const std::vector<TTuningScriptRow>& rows)
{
    // The header is put on last, so that no waiting row means no script at all rather than a bare
    // "W".
    QString lines;
    for (const TTuningScriptRow& row : rows)
        if (row.action_id == 2)
            lines += TuningScriptLine(row, 2);
    return lines.isEmpty() ? QString() : QStringLiteral("W\r\n") + lines;
}

TTuningReply ParseTuningReply(const QByteArray& reply)
{
    TTuningReply result;
    const qsizetype zero = reply.indexOf('\0', 5);
    qsizetype pos = zero >= 0 ? zero + 1 : 0;
    // A record starts before the reply's last byte: a lone trailing byte is no record.
    while (pos < reply.size() - 1) {
        // The loop condition leaves at least two bytes here, so this catches a record whose length
        // byte is missing.
        if (pos + 3 > reply.size()) {
            result.error = QStringLiteral("Reply record at position %1 runs past the end of the reply "
                                          "(TfrVMTuning.applyReply).")
                               .arg(pos + 1);
            break;
        }
        // Bytes are read as unsigned, or a length of 200 could come out negative.
        const auto* b = reinterpret_cast<const unsigned char*>(reply.constData());
        const int length = b[pos + 2];
        if (pos + 3 + length > reply.size()) {
            result.error = QStringLiteral("Reply record at position %1 runs past the end of the reply "
                                          "(TfrVMTuning.applyReply).")
                               .arg(pos + 1);
            break;
        }
        TTuningRecord record;
        record.par = b[pos];
        record.code = b[pos + 1];
        record.value = reply.mid(pos + 3, length);
        if (record.code >= 100)
            record.code = record.value.isEmpty() ? 0 : record.code - 100;
        result.records.push_back(std::move(record));
        // Even an empty value moves three bytes on, so the loop must end.
        pos += 3 + length;
    }
    return result;
}

} // namespace zx
