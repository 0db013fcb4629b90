#pragma once

namespace zx {

// Registers the form classes of the card services (the picture card, the
// document subordination) and makes the envelopes' "ID=" show the record
// ids; called once at program start.
void RegisterCardServiceForms();

} // namespace zx
