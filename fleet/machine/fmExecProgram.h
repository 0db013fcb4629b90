#pragma once

#include "fleet/kit/fmCommandDialog.h"

class QCheckBox;
class QComboBox;

namespace zx {

class TJTransport;

// The audit program a machine is to run and whether its file may come
// later. Protocol 1 machines run the server's programs, the others the two
// EVA-DTS lists; the choice is remembered per kind for the next time.
class TfmExecProgram : public TfmCommandDialog {
    Q_OBJECT
public:
    TfmExecProgram(int vmProtocolId, TJTransport* connection, QWidget* parent = nullptr);

    int vmProtocolId = 0;
    QComboBox* edProgramName = nullptr;
    QCheckBox* edExecType = nullptr;

    // The setting the choice is kept under for the protocol.
    static QString settingName(int vmProtocolId);

public slots:
    void accept() override;
};

} // namespace zx
