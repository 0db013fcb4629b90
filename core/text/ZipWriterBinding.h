#pragma once

namespace zx {

// The .xlsx writer library calls the zip writer by the names of the system's
// zip library (zipOpen, zipClose...). QuaZip, linked into the client for the
// help archives, exports the same names with another meaning of their
// arguments, so whichever library comes first would break the other. This
// unit defines those names in the program itself with a small zip writer of
// its own: a zip opened by name is ours, and calls on QuaZip's own zips go
// back to QuaZip. A save through the .xlsx writer calls this first so that the
// definitions are linked in.
void BindSystemZipWriter();

} // namespace zx
