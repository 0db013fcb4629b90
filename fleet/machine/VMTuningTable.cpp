#include "fleet/machine/VMTuningTable.h"

#include "audit/formats/AuditFormatsServices.h"
#include "core/text/Error.h"
#include "core/text/Translate.h"

#include <QStringList>

namespace zx {

void TVMTuningTable::load(const TVMProtocol& protocol, int vmKindId)
{
    m_tree.clear();
    QStringList groups;
    int running = 0;
    for (const TVMParameterGroup& g : protocol.groups) {
        qsizetype at = groups.indexOf(g.groupName);
        if (at < 0) {
            at = groups.size();
            groups << g.groupName;
            m_tree.push_back({QStringLiteral("g%1").arg(at), QString(), g.groupName, 0});
        }
        m_tree.push_back({QStringLiteral("p%1").arg(++running), QStringLiteral("g%1").arg(at), g.name, g.par});
    }

    m_rows.clear();
    const QString notRead = GetVMErrorText(1);
    for (const TVMParameter& p : protocol.parameters) {
        if ((vmKindId == 1 && p.vmType_id == 2) || (vmKindId == 2 && p.vmType_id == 1))
            continue;
        if (!p.read || *p.read <= 0)
            continue;
        TVMTuningRow row;
        row.id = int(m_rows.size()) + 1;
        row.name = p.name.trimmed();
        row.par = p.par;
        row.read = *p.read;
        row.write = p.write;
        row.bytes = p.bytes;
        row.editorType = protocol.editorType(p);
        row.vmType_id = p.vmType_id;
        row.note = p.note;
        row.error = notRead;
        m_rows.push_back(std::move(row));
    }
    modified = false;
    m_loaded = true;
}

std::vector<int> TVMTuningTable::rowsOfBlock(int par) const
{
    std::vector<int> out;
    for (size_t n = 0; n < m_rows.size(); ++n)
        if (m_rows[n].par == par)
            out.push_back(int(n));
    return out;
}

namespace {

std::vector<TTuningScriptRow> vmTuningScriptRows(const TVMTuningTable& table, int par)
{
    std::vector<TTuningScriptRow> out;
    for (int n : table.rowsOfBlock(par)) {
        const TVMTuningRow& r = table.rows()[size_t(n)];
        TTuningScriptRow s;
        s.name = r.name;
        s.par = r.par;
        s.read = r.read;
        s.write = r.write;
        s.bytes = r.bytes;
        s.vmType_id = r.vmType_id;
        s.byteValue = r.byteValue;
        s.action_id = r.action_id;
        out.push_back(std::move(s));
    }
    return out;
}

} // namespace

QString TVMTuningTable::readScript(int par) const
{
    return BuildTuningReadScript(vmTuningScriptRows(*this, par));
}

QString TVMTuningTable::writeScript(int par) const
{
    return BuildTuningWriteScript(vmTuningScriptRows(*this, par));
}

void TVMTuningTable::applyReply(const QByteArray& reply)
{
    const TTuningReply parsed = ParseTuningReply(reply);
    for (const TTuningRecord& record : parsed.records) {
        for (TVMTuningRow& row : m_rows) {
            if (row.par != record.par || row.read != record.code)
                continue;
            const QString hex = QString::fromLatin1(record.value.toHex().toUpper());
            row.value = FormatTuningValue(hex, row.editorType);
            row.byteValue = hex;
            row.action_id = 1;
            row.error.clear();
            row.errorCode = 0;
            break;
        }
    }
    if (!parsed.error.isEmpty())
        throw Error(parsed.error);
}

void TVMTuningTable::postValue(int row, const QString& text)
{
    TVMTuningRow& r = m_rows.at(size_t(row));
    if (!r.write)
        throw Error(QStringLiteral("Param \"%1\" can not be changed.").arg(r.name.trimmed()));
    const QString bytes = ParseTuningValue(text, r.editorType, r.bytes);
    r.value = text;
    r.byteValue = bytes;
    r.action_id = 2;
    modified = true;
}

} // namespace zx
