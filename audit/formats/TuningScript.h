#pragma once

#include <QByteArray>
#include <QString>

#include <optional>
#include <vector>

namespace zx {

// One parameter as a parameter exchange script names it.
struct TTuningScriptRow {
    QString name;
    int par = 0;
    int read = 0;
    std::optional<int> write; // empty: read-only
    int bytes = 0;
    int vmType_id = 0;
    // With the write script: the value as hexadecimal text.
    QString byteValue;
    // 2: changed and waiting to be written.
    int action_id = 1;
};

// "R" CR LF and a line per row: "0", par, read and write (two upper-case hex
// digits each, "00" for no write), "1", bytes (two digits), the machine type
// (one digit). Raises zx::Error naming the parameter whose numbers do not fit
// their fixed width: the machine would read the rest of the line misaligned.
QString BuildTuningReadScript(const std::vector<TTuningScriptRow>& rows);
// "W" CR LF and a line per row waiting to be written (action 2): as the read
// line with the action digit "2" and the value's hex text at the end. Empty
// when no row waits.
QString BuildTuningWriteScript(const std::vector<TTuningScriptRow>& rows);

// One value a machine reported: the parameter is (par, code).
struct TTuningRecord {
    int par = 0;
    int code = 0;
    QByteArray value;
};

struct TTuningReply {
    std::vector<TTuningRecord> records;
    // Set when a record ran past the end of the reply; the records before it
    // are sound and kept.
    QString error;
};

// The machine's reply: a header ended by the first byte 0 at or after position
// 6 (from the start when there is none), then records of block, code, length
// and value. A code of 100 or more is the parameter's code plus 100 when a
// value follows, else the machine could not answer and the record names no
// parameter (code 0).
TTuningReply ParseTuningReply(const QByteArray& reply);

} // namespace zx
