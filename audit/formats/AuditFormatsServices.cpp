#include "audit/formats/AuditFormatsServices.h"

#include "core/text/Error.h"
#include "core/text/Files.h"

namespace zx {

const TVMProtocol& TVMProtocolLoader::get()
{
    std::lock_guard lock(m_mutex);
    if (!m_tried) {
        m_tried = true;
        auto protocol = std::make_unique<TVMProtocol>();
        try {
            protocol->loadFromFile(m_fileName);
            m_protocol = std::move(protocol);
        } catch (const std::exception&) {
            m_error = ExceptionMessage(std::current_exception());
        }
    }
    if (!m_protocol)
        throw Error(m_error);
    return *m_protocol;
}

const TVMProtocol& getVMProtocol()
{
    static TVMProtocolLoader loader(ProgramFilePath(QStringLiteral("vmprotocol")));
    return loader.get();
}

} // namespace zx
