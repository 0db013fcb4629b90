// A bank statement comes from a file or the clipboard, written by whatever
// bank program the user has: the reader, the check and the name
// normalisation take any bytes, and a text cut short is refused. Each
// section's fragment is a slice of the text, the sections follow one another
// without overlapping, and every section opens where the format says and
// closes on its end line.
#include "core/text/Error.h"
#include "trade/money/BankStatement.h"

#include <QByteArrayView>
#include <QString>

#include <cstddef>
#include <cstdint>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    QString text;
    try {
        text = zx::DecodeBankStatement(QByteArrayView(reinterpret_cast<const char*>(data), qsizetype(size)));
    } catch (const zx::Error&) {
        return 0;
    }
    const zx::TBankStatement statement(text);
    qsizetype previousEnd = -1;
    for (const zx::TStatementSection& s : statement.sections()) {
        if (s.lines.size() < 2 || s.begin() <= previousEnd || s.end() > text.size() || s.begin() > s.end())
            __builtin_trap();
        const QStringView fragment = statement.fragment(s);
        if (fragment != QStringView(text).mid(s.begin(), s.end() - s.begin()))
            __builtin_trap();
        if (!fragment.startsWith(QStringLiteral("СекцияДокумент="), Qt::CaseInsensitive)
            || !fragment.endsWith(QStringLiteral("КонецДокумента")))
            __builtin_trap();
        previousEnd = s.end();
        for (const char16_t* key : {u"Плательщик", u"Получатель", u"НазначениеПлатежа"}) {
            const QString value = statement.value(s, key);
            const QString name = zx::normalizeName(value);
            // Normalising only shortens and drops, never adds.
            if (name.size() > value.size() || name != name.trimmed())
                __builtin_trap();
            zx::IsSalaryPayment(value);
        }
    }
    for (const zx::TStatementAccount& a : statement.accounts())
        if (a.firstLine <= 0 || a.number.size() > text.size())
            __builtin_trap();
    const QString fault = statement.check();
    // One message, never the hostile text itself.
    if (fault.size() > 1000)
        __builtin_trap();
    // A text cut short is never sound, whatever else it holds.
    if (fault.isEmpty() && (!statement.endsWithEndOfFile() || statement.unclosedSectionLine() != 0))
        __builtin_trap();
    return 0;
}
