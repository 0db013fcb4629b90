#pragma once

#include <QByteArray>
#include <QHash>
#include <QString>

#include <vector>

namespace zx {

// One known command of a GPE snack machine: how many bytes the machine keeps
// for its value, its number and its English name.
struct TProtocolRec {
    int size = 0;
    int command = 0;
    QString name;
};

// The table of the commands GPE machines (VM protocol 2) report and the
// listing of a binary GPE audit, one fixed-column line a record.
class TGpeProtocol {
public:
    TGpeProtocol(); // the 902 known commands

    // The two texts are decimal; raises zx::Error when one is not.
    void addCommand(const QString& size, const QString& command, const QString& name);
    // Raises zx::Error "Command N not found." when the table has no such number.
    const TProtocolRec& findCommand(int command) const;
    const TProtocolRec* tryFindCommand(int command) const;

    // A line for every record, CR LF after each. Never fails: unknown commands
    // are listed with "?", and a record cut short by the end of the data ends
    // the listing with a line that says where it was cut.
    QString decodeAudit(const QByteArray& audit) const;

    static QString padRight(quint32 number, int width);

    const std::vector<TProtocolRec>& commands() const { return m_commands; }

private:
    std::vector<TProtocolRec> m_commands;
    // Command numbers are unique, so the first match is the only one.
    QHash<int, int> m_index;
};

} // namespace zx
