#pragma once

namespace zx {

// What every open service card shares: one card carrying a previous visit
// over, or the cell loading dialog being open, changes how the line rules of
// all of them behave. Only the guards below set the flags, so that an error
// thrown in the middle of either job never leaves a flag standing.
class TServiceCardState {
public:
    // The opening side of the lines is being rebuilt from the previous
    // visit: the unit rules of the consumables lines keep still.
    static bool carryOverInProgress();
    // The cell loading dialog writes the loaded quantities.
    static bool cellLoadingInProgress();
};

// Sets the carry-over flag for its lifetime and puts back what it found.
class TServiceCarryOverGuard {
public:
    TServiceCarryOverGuard();
    ~TServiceCarryOverGuard();
    TServiceCarryOverGuard(const TServiceCarryOverGuard&) = delete;
    TServiceCarryOverGuard& operator=(const TServiceCarryOverGuard&) = delete;

private:
    bool m_before;
};

// Sets the cell-loading flag for its lifetime and puts back what it found.
class TServiceCellLoadingGuard {
public:
    TServiceCellLoadingGuard();
    ~TServiceCellLoadingGuard();
    TServiceCellLoadingGuard(const TServiceCellLoadingGuard&) = delete;
    TServiceCellLoadingGuard& operator=(const TServiceCellLoadingGuard&) = delete;

private:
    bool m_before;
};

} // namespace zx
