#pragma once

#include "appserver/base/FbDatabase.h"

namespace zx {

// The marks exchange plans unload by. Every table registered as synchronised
// (tbTable.isSynchronized) gets a column sync_unload: a record saved takes
// the bits of every plan, an unloading clears its own plan's bit (a save that
// sets sync_unload itself keeps what it set), and a deleted record leaves a
// row in tbSyncDeletion with the bits of the plans that still have to hear of
// it. Done for the tables that lack it; what exists is left alone.
void InstallSyncMachinery(TFbDatabase& db);

} // namespace zx
