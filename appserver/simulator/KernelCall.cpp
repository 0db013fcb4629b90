#include "appserver/simulator/KernelCall.h"

namespace zx {

TFbDatabase& TKernelCall::db() const
{
    return tr.database();
}

bool TKernelCall::truncated() const
{
    return truncations && truncations(kind);
}

} // namespace zx
