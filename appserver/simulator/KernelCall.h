#pragma once

#include "appserver/base/FbDatabase.h"
#include "core/wire/JValue.h"

#include <QString>

#include <cstddef>
#include <cstdint>
#include <functional>
#include <vector>

namespace zx {

class TKernelSimulator;

// One kernel request as the device family that answers it sees it. The
// simulator has checked the parameters against the kind's layout before it
// hands them on, so a handler reads them by position; its rows change in the
// request's transaction, and what the devices do later goes into the
// simulator's device queue.
struct TKernelCall {
    uint16_t kind;
    const std::vector<TJValue>& p;
    TFbTransaction& tr;
    TKernelSimulator& kernel;
    // The fault switch "truncate" (TKernelSimulator::TTruncations).
    const std::function<bool(uint16_t kind)>& truncations;

    int i(size_t n) const { return p[n].toInt(); }
    double d(size_t n) const { return p[n].toDouble(); }
    QString s(size_t n) const { return p[n].toString(); }
    TFbDatabase& db() const;
    // Whether the answer is to be cut short. The switch counts its hits, so
    // a handler asks once, when it has its answer, never on a refusal.
    bool truncated() const;
};

} // namespace zx
