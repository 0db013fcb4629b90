/*
 * Turns a caught exception into a warning prompt by rethrowing it and sorting it by type.
 */
#include "core/gui/ErrorHandler.h"

#include "core/text/Error.h"
#include "core/text/Prompt.h"
#include "core/text/Translate.h"

namespace zx {

void ShowException(std::exception_ptr error)
{
    QString text;
    try {
        // The pointer must hold an exception; std::rethrow_exception doesn't accept a null one.
        std::rethrow_exception(error);
    } catch (const Abort&) {
        // Returning here skips the prompt below.
        return;
    } catch (const Error& e) {
        text = e.message();
    } catch (const std::exception& e) {
        text = QString::fromLocal8Bit(e.what());
    } catch (...) {
        text = QStringLiteral("Unknown error.");
    }
    promptService()->ask(TPromptKind::Warning, ApplicationTitle(), text);
}

} // namespace zx
