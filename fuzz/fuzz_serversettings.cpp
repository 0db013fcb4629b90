// What the server's settings dialogs read of the server: the settings
// documents with their timetables, passwords and dates, and the file list of
// a backup folder. Any text gives values or an error, never a crash.
#include "core/text/Error.h"
#include "tasks/admin/SettingsCodec.h"
#include "tasks/admin/fmRestoreDialog.h"

#include <QString>

#include <cstddef>
#include <cstdint>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const QString text = QString::fromUtf8(reinterpret_cast<const char*>(data), qsizetype(size));
    using C = zx::TSettingsCodec;
    try {
        zx::TXmlElement doc = C::document(text);
        for (const zx::TXmlElement& group : doc.children) {
            (void)C::integer(group, QStringLiteral("limit"));
            (void)C::boolean(group.text);
            for (const zx::TXmlElement& e : group.children) {
                (void)C::timetableTimes(e.text);
                (void)C::boolean(e.text);
            }
        }
        (void)C::passwordShown(doc.childText(QStringLiteral("password")));
        (void)C::dateRead(doc.childText(QStringLiteral("last_request")));
        (void)C::text(doc);
    } catch (const zx::Error&) {
    }
    bool ok = false;
    (void)C::timeStored(text.left(8), &ok);
    (void)C::dateRead(text.left(40));
    try {
        (void)zx::TfmRestoreDialog::parseFileList(text);
    } catch (const zx::Error&) {
    }
    return 0;
}
