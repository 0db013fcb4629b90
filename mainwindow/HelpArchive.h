#pragma once

#include <QString>

namespace zx {

// The help comes from the server as a zip of its page folder: outside input.
// Nothing of it may land outside the folder it is unpacked into.
struct THelpArchiveLimits {
    int maxEntries = 4000;
    // Bytes actually unpacked, whatever the entries claim.
    qint64 maxBytes = qint64(256) << 20;
};

// Unpacks zipPath into folder, which must not exist yet and is made here.
// Only plain relative names are taken (no "..", ".", absolute names,
// backslashes, drive letters, links or encrypted entries); the archive must
// hold "index.html" at its top. Any fault (a refused name, a cap passed, a CRC
// error, a truncated archive) raises zx::Error with the reason, and the folder
// is removed again.
void UnpackHelpArchive(const QString& zipPath, const QString& folder, const THelpArchiveLimits& limits = {});

// The folder the pages of a help archive live in: its path without ".zip".
QString HelpFolderOf(const QString& zipPath);

// Puts staged in target's place with one rename; what stood there before is
// moved aside first and removed after. On failure the old folder is put back
// and zx::Error raised.
void SwapInHelpFolder(const QString& staged, const QString& target);

// The help folder to show: the per-user one when it holds "index.html",
// else the folder shipped beside the program.
QString ChooseHelpFolder(const QString& userFolder, const QString& programFolder);

} // namespace zx
