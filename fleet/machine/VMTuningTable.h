#pragma once

#include <QByteArray>
#include <QString>

#include <optional>
#include <vector>

namespace zx {

class TVMProtocol;

// One parameter of the machine on the tuning page.
struct TVMTuningRow {
    int id = 0;
    QString name;
    int par = 0;
    int read = 0;
    std::optional<int> write; // empty: read-only
    int bytes = 0;
    QString editorType;
    int vmType_id = 0;
    QString note;
    QString value;     // display form
    QString byteValue; // hex, two upper-case digits a byte
    int action_id = 1; // 2: changed, waiting to be written
    int errorCode = 1;
    QString error;
};

// A node of the block tree: a group (level 0) or a block under it (level 1).
struct TVMTuningNode {
    QString id;
    QString parent_id;
    QString name;
    int par = 0;
};

// What the tuning page of a machine of protocol 1 holds, without a widget: the
// blocks of the protocol description, the machine's parameters with their
// values, the scripts of a block and the replies applied to the rows.
class TVMTuningTable {
public:
    // The tree and the rows of the machine kind (1 coffee, 2 snack: the other
    // kind's parameters are left out) that can be read at all.
    void load(const TVMProtocol& protocol, int vmKindId);

    const std::vector<TVMTuningNode>& tree() const { return m_tree; }
    const std::vector<TVMTuningRow>& rows() const { return m_rows; }
    // Indexes of the block's rows in load order.
    std::vector<int> rowsOfBlock(int par) const;
    bool loaded() const { return m_loaded; }

    QString readScript(int par) const;
    // Empty when none of the block's rows waits to be written.
    QString writeScript(int par) const;

    // The rows the reply names get their value and are as read. Raises
    // zx::Error after applying what came before a record past the end of the
    // reply or a value of a representation outside the list.
    void applyReply(const QByteArray& reply);

    // The user's text for a row's value. Raises zx::Error (the row is left as
    // it was) for a read-only row or a text the representation refuses.
    void postValue(int row, const QString& text);

    // Set by a user's change, cleared by a successful write.
    bool modified = false;

private:
    std::vector<TVMTuningNode> m_tree;
    std::vector<TVMTuningRow> m_rows;
    bool m_loaded = false;
};

} // namespace zx
