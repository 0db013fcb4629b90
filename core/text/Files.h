#pragma once

#include <QByteArray>
#include <QByteArrayView>
#include <QDateTime>
#include <QString>
#include <QStringList>

namespace zx {

// ---- Folders and files -------------------------------------------------------
// None of these keeps state; all may be called from any thread.

// The per-user data folder ($XDG_DATA_HOME/zx, else ~/.local/share/zx), without a
// trailing slash; not created here. Raises zx::Error when neither variable gives
// an absolute folder: everything per user lives below this folder, and a path
// anchored at the file-system root would scatter it there.
QString GetUserDataDir();

// A file the program keeps beside itself (LNG/, extmode, help, protocol
// descriptions): beside the executable in a build tree, else under the install
// prefix's share/zx.
QString ProgramFilePath(const QString& name);

// The user's documents folder.
QString GetPersonalDir();

// <user folder>/Temp/tmp_N<ext> with the smallest N from 0 that is free; the
// extension gets a leading "." when it lacks one, an empty one gives no extension.
// The file is created here, empty and exclusively (another thread or process
// asking at the same moment gets a different name), so it exists on return and
// belongs to the caller; the Temp folder is made when missing. Raises zx::Error
// when the folder or the file cannot be created.
QString MakeTempFileName(const QString& ext);

// Deletes a file (isFolder false) or a folder tree (isFolder true). Read-only
// entries are deleted too; a failure inside the tree does not stop the walk.
// A symbolic link, at the top or inside the tree, is removed as a link and its
// target left untouched. The result is the success of deleting the file, or of
// removing the folder itself at the end.
bool DeleteFileOrDir(const QString& path, bool isFolder);

// The size in bytes; 0 when the file cannot be opened for reading.
qint64 GetFileSize64(const QString& fileName);

// Creation, last access and last write in local time. The outputs are left as
// they are when the file cannot be opened for reading. Where the file system
// keeps no creation time, the last write stands in for it.
void GetFileTimes(const QString& fileName, QDateTime& creationTime,
                  QDateTime& lastAccessTime, QDateTime& lastWriteTime);

// The whole file. Raises zx::Error when it is missing or cannot be read: an
// empty result would be indistinguishable from an empty file.
QByteArray LoadStringFromFile(const QString& fileName);

// Creates or truncates the file and writes the bytes; raises zx::Error when the
// file cannot be created or written in full.
void SaveStringToFile(const QString& fileName, QByteArrayView bytes);

// Every / \ : * ? " < > | replaced by the replacement text.
QString ReplaceInvalidFileNameChars(const QString& text, const QString& replacement);

// ---- System -------------------------------------------------------------------

// Appends one description and one hardware address ("00-1A-2B-3C-4D-5E") per
// network adapter; loopback adapters and adapters without a hardware address
// are left out.
void GetNetworkAdapters(QStringList& descriptions, QStringList& addresses);

// The first non-blank address of GetNetworkAdapters, "00-00-00-00-00-00" when
// there is none.
QString GetMacAddress();
// The same choice over a given list of addresses.
QString PickMacAddress(const QStringList& addresses);

// A 32-bit process under a 64-bit Windows; never the case here.
bool IsWow64();

// The embedded browser needs no registry settings here: kept so that callers
// stay as they are.
void SetupBrowserFeatures();

} // namespace zx
