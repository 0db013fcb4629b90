#pragma once

#include <QStringList>

namespace zx {

class TDataSet;

// The fields whose values a collection row sums over the machine's service
// documents since its previous collection.
const QStringList& CollectionAccumulatedFields();

// Service kinds that collect the machine's cash.
bool IsCollectionKind(int serviceKind);

// Walks the service documents (ordered by machine, then time) into one row
// per collection: its accumulated fields are its own values plus those of
// the machine's documents since the previous collection; the other fields
// are copied. Then the differences between collected, handed-in and sold
// cash. result must have the source's fields (by name) and is emptied
// first; it is left on its first row.
void WalkCollections(TDataSet& source, TDataSet& result);

} // namespace zx
