#pragma once

#include "appserver/simulator/KernelCall.h"

#include <QByteArray>
#include <QString>

#include <vector>

namespace zx {

// The commands a machine carries out through its terminal: its state read,
// restarts, motor runs, the parameter exchange of protocol-1 boards, credit
// added and reset, change dispensed, blocking, its error cleared; and the
// merging of two records of one machine, which moves everything of the one
// that goes to the one that stays.
class TVmCommands {
public:
    std::vector<TJValue> refreshVmState(const TKernelCall& c);
    std::vector<TJValue> restartVm(const TKernelCall& c);
    std::vector<TJValue> resetVmErrorAndRestart(const TKernelCall& c);
    std::vector<TJValue> runVmMotor(const TKernelCall& c);
    std::vector<TJValue> runVmMotorByCode(const TKernelCall& c);
    std::vector<TJValue> exchangeVmParameters(const TKernelCall& c);
    std::vector<TJValue> markVmOperable(const TKernelCall& c);
    std::vector<TJValue> mergeVms(const TKernelCall& c);
    std::vector<TJValue> addVmCredit(const TKernelCall& c);
    std::vector<TJValue> resetVmCredit(const TKernelCall& c);
    std::vector<TJValue> dispenseVmCash(const TKernelCall& c);
    std::vector<TJValue> blockVm(const TKernelCall& c);

private:
    // The parameter exchange with a machine of protocol 1: a script of fixed
    // width lines in, the machine's reply bytes out (as Windows-1251 text).
    static QByteArray exchangeParameters(int vmId, const QString& script, TFbTransaction& tr);
};

} // namespace zx
