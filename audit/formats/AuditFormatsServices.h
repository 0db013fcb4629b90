#pragma once

// What other subsystems use of the audit decoders and protocol descriptions.
// They include this header and nothing else of audit/formats/. Everything
// here is headless: no widget, no main window.

namespace zx {

} // namespace zx
