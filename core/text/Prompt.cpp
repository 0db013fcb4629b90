#include "core/text/Prompt.h"

#include <QtGlobal>

#include <atomic>

namespace zx {

int dismissedAnswer(TPromptKind kind)
{
    switch (kind) {
    case TPromptKind::YesNoCancel:
    case TPromptKind::OkCancel: return idCancel;
    case TPromptKind::YesNo: return idNo;
    case TPromptKind::Warning:
    case TPromptKind::Info: break;
    }
    return idOk;
}

namespace {

const char* kindName(TPromptKind kind)
{
    switch (kind) {
    case TPromptKind::YesNoCancel: return "YesNoCancel";
    case TPromptKind::YesNo: return "YesNo";
    case TPromptKind::OkCancel: return "OkCancel";
    case TPromptKind::Warning: return "Warning";
    case TPromptKind::Info: break;
    }
    return "Info";
}

// Without a user interface a question must not wait for anyone: it is logged
// and taken as dismissed.
class THeadlessPrompt : public TPromptService {
public:
    int ask(TPromptKind kind, const QString& caption, const QString& text) override
    {
        const int answer = dismissedAnswer(kind);
        qWarning("[%s] %s: %s -> %d", kindName(kind), qUtf8Printable(caption), qUtf8Printable(text), answer);
        return answer;
    }
};

THeadlessPrompt headlessPrompt;
std::atomic<TPromptService*> installedPrompt{nullptr};

int ask(TPromptKind kind, const QString& translatedText)
{
    return promptService()->ask(kind, ApplicationTitle(), translatedText);
}

} // namespace

TPromptService* setPromptService(TPromptService* service)
{
    return installedPrompt.exchange(service);
}

TPromptService* promptService()
{
    TPromptService* service = installedPrompt.load();
    return service ? service : &headlessPrompt;
}

const TScriptedPrompt::Question& TScriptedPrompt::lastQuestion() const
{
    static const Question none{static_cast<TPromptKind>(-1), QString(), QString(), 0};
    return m_questions.isEmpty() ? none : m_questions.back();
}

void TScriptedPrompt::clear()
{
    m_answers.clear();
    m_questions.clear();
}

int TScriptedPrompt::ask(TPromptKind kind, const QString& caption, const QString& text)
{
    if (whileShown)
        whileShown();
    int result = dismissedAnswer(kind);
    if (!m_answers.empty()) {
        result = m_answers.front();
        m_answers.pop_front();
    }
    m_questions.append({kind, caption, text, result});
    return result;
}

int AskYesNoCancel(const QString& text) { return ask(TPromptKind::YesNoCancel, Translate(text)); }

bool AskSaveChanges(const std::function<bool()>& save)
{
    switch (AskYesNoCancel(QStringLiteral("Сохранить изменения?"))) {
    case idYes:
        return save();
    case idNo:
        return true;
    default:
        return false;
    }
}
int AskYesNoCancelFmt(const QString& text, TFmtArgs args) { return ask(TPromptKind::YesNoCancel, TranslateFmt(text, args)); }
bool AskYesNo(const QString& text) { return ask(TPromptKind::YesNo, Translate(text)) == idYes; }
bool AskYesNoFmt(const QString& text, TFmtArgs args) { return ask(TPromptKind::YesNo, TranslateFmt(text, args)) == idYes; }
bool AskOkCancel(const QString& text) { return ask(TPromptKind::OkCancel, Translate(text)) == idOk; }
bool AskOkCancelFmt(const QString& text, TFmtArgs args) { return ask(TPromptKind::OkCancel, TranslateFmt(text, args)) == idOk; }
void ShowWarning(const QString& text) { ask(TPromptKind::Warning, Translate(text)); }
void ShowWarningFmt(const QString& text, TFmtArgs args) { ask(TPromptKind::Warning, TranslateFmt(text, args)); }
void ShowInfo(const QString& text) { ask(TPromptKind::Info, Translate(text)); }
void ShowInfoFmt(const QString& text, TFmtArgs args) { ask(TPromptKind::Info, TranslateFmt(text, args)); }

} // namespace zx
