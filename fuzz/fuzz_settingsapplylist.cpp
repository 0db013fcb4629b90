// The list of documents a settings run is given, as zx-server reads it: one
// id a line, optionally after 's', 'p' or 'r'. Whatever the text, the reader
// ends with ids it can look up or a refusal, and never more than its cap.
#include "appserver/VmSettingsApplyRequests.h"

#include "core/text/CodePage.h"
#include "core/text/Error.h"

#include <cstdint>
#include <cstdlib>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const QString text =
        zx::fromCp1251(QByteArray(reinterpret_cast<const char*>(data), qsizetype(size)));
    try {
        const auto docs = zx::TVmSettingsApplyRequests::parseDocumentList(text);
        if (docs.size() > size_t(zx::TVmSettingsApplyRequests::kMaxDocuments))
            std::abort();
        for (const auto& doc : docs)
            if (doc.docId <= 0 || (doc.kind != 's' && doc.kind != 'p' && doc.kind != 'r'))
                std::abort();
    } catch (const zx::Error&) {
    }
    return 0;
}
