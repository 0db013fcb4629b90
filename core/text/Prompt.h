#pragma once

#include "core/text/Format.h"
#include "core/text/Translate.h"

#include <QList>
#include <QString>

#include <deque>
#include <functional>
#include <initializer_list>

namespace zx {

// Results of a question, the numbers the rest of the system compares with.
constexpr int idOk = 1;
constexpr int idCancel = 2;
constexpr int idYes = 6;
constexpr int idNo = 7;

enum class TPromptKind { YesNoCancel, YesNo, OkCancel, Warning, Info };

// What a question box answers when it is dismissed without a choice (Escape,
// the title-bar button, nobody there to ask): Cancel, or No where there is no
// Cancel, and OK for a box that has nothing else.
int dismissedAnswer(TPromptKind kind);

// Whoever answers the questions of the core: message boxes in the program,
// a script in tests.
class TPromptService {
public:
    virtual ~TPromptService() = default;
    virtual int ask(TPromptKind kind, const QString& caption, const QString& text) = 0;
};

// Not owned. nullptr puts back the headless default, which writes the question
// to the log and answers as if it were dismissed. Returns the previous service.
TPromptService* setPromptService(TPromptService* service);
TPromptService* promptService();

// Installs a service for a scope and puts the previous one back.
class TPromptServiceScope {
public:
    explicit TPromptServiceScope(TPromptService* service) : m_previous(setPromptService(service)) {}
    ~TPromptServiceScope() { setPromptService(m_previous); }
    TPromptServiceScope(const TPromptServiceScope&) = delete;
    TPromptServiceScope& operator=(const TPromptServiceScope&) = delete;

private:
    TPromptService* m_previous;
};

// Answers from a queue and records every question. With the queue empty it
// answers as a dismissed box would, so nothing ever waits.
class TScriptedPrompt : public TPromptService {
public:
    struct Question {
        TPromptKind kind;
        QString caption;
        QString text;
        int answer;
    };

    TScriptedPrompt() = default;
    TScriptedPrompt(std::initializer_list<int> answers) : m_answers(answers) {}

    void answer(int result) { m_answers.push_back(result); }
    void answer(std::initializer_list<int> results) { m_answers.insert(m_answers.end(), results); }
    qsizetype pendingAnswers() const { return qsizetype(m_answers.size()); }

    const QList<Question>& questions() const { return m_questions; }
    // With nothing asked, an empty question of a kind no box has, answered 0:
    // a check of it fails on its own instead of ending the test program.
    const Question& lastQuestion() const;
    void clear();

    int ask(TPromptKind kind, const QString& caption, const QString& text) override;

    // A real box runs the event loop while it is up, and so whatever other
    // threads queue on the interface thread with it: a test runs here what
    // must happen while the box is shown, before its answer is given.
    std::function<void()> whileShown;

private:
    std::deque<int> m_answers;
    QList<Question> m_questions;
};

// Each box carries the application title and the translated text; the "Fmt"
// forms translate with TranslateFmt.
int AskYesNoCancel(const QString& text);
int AskYesNoCancelFmt(const QString& text, TFmtArgs args);
bool AskYesNo(const QString& text);
bool AskYesNoFmt(const QString& text, TFmtArgs args);
bool AskOkCancel(const QString& text);
bool AskOkCancelFmt(const QString& text, TFmtArgs args);
void ShowWarning(const QString& text);
void ShowWarningFmt(const QString& text, TFmtArgs args);
void ShowInfo(const QString& text);
void ShowInfoFmt(const QString& text, TFmtArgs args);

// The question of a window closed with unsaved changes, "Сохранить изменения?":
// Yes saves and lets the window close only when save says it succeeded; No
// lets it close unsaved; Cancel keeps it open.
bool AskSaveChanges(const std::function<bool()>& save);

} // namespace zx
