#include "service/ServiceCardState.h"

namespace zx {

namespace {

// The cards live in the interface thread only.
bool serviceCardStateCarryOver = false;
bool serviceCardStateCellLoading = false;

} // namespace

bool TServiceCardState::carryOverInProgress()
{
    return serviceCardStateCarryOver;
}

bool TServiceCardState::cellLoadingInProgress()
{
    return serviceCardStateCellLoading;
}

TServiceCarryOverGuard::TServiceCarryOverGuard() : m_before(serviceCardStateCarryOver)
{
    serviceCardStateCarryOver = true;
}

TServiceCarryOverGuard::~TServiceCarryOverGuard()
{
    serviceCardStateCarryOver = m_before;
}

TServiceCellLoadingGuard::TServiceCellLoadingGuard() : m_before(serviceCardStateCellLoading)
{
    serviceCardStateCellLoading = true;
}

TServiceCellLoadingGuard::~TServiceCellLoadingGuard()
{
    serviceCardStateCellLoading = m_before;
}

} // namespace zx
