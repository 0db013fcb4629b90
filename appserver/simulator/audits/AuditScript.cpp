#include "appserver/simulator/audits/AuditScript.h"

#include "core/text/Error.h"

#include <QStringList>

namespace zx {

namespace {

[[noreturn]] void auditScriptRefuse(int line, const QString& text)
{
    throw Error(QStringLiteral("Строка %1 скрипта обработки аудита: %2").arg(line).arg(text));
}

QString auditScriptMacros(QString text, const TAuditScriptMacros& m)
{
    text.replace(QLatin1String("%VM_ID%"), QString::number(m.vmId));
    text.replace(QLatin1String("%VM%"), m.vmName);
    text.replace(QLatin1String("%DATE%"), m.auditDt.isValid() ? m.auditDt.toString(QStringLiteral("yyMMdd")) : QString());
    text.replace(QLatin1String("%TIME%"), m.auditDt.isValid() ? m.auditDt.toString(QStringLiteral("HHmm")) : QString());
    return text;
}

// The segment of an audit line: the text before its first "*".
QString auditScriptSegment(const QString& line)
{
    const qsizetype star = line.indexOf(QLatin1Char('*'));
    return star < 0 ? line : line.left(star);
}

} // namespace

QString RunAuditScriptText(const QString& audit, const QString& script, const TAuditScriptMacros& macros,
                           qsizetype maxResult)
{
    QString text = audit;
    QString s = script;
    s.replace(QLatin1String("\r\n"), QLatin1String("\n"));
    s.replace(QLatin1Char('\r'), QLatin1Char('\n'));
    const QStringList lines = s.split(QLatin1Char('\n'));
    const auto tooLong = [maxResult] {
        throw Error(QStringLiteral("Скрипт обработки аудита даёт текст длиннее %1 символов.").arg(maxResult));
    };
    for (qsizetype n = 0; n < lines.size(); ++n) {
        const int lineNo = int(n + 1);
        const QString line = lines[n].trimmed();
        if (line.isEmpty() || line.startsWith(QLatin1String("//")))
            continue;
        const QStringList words = line.split(QLatin1Char(' '), Qt::SkipEmptyParts);
        const QString& command = words[0];
        if (command == QLatin1String("replace")) {
            if (words.size() != 3)
                auditScriptRefuse(lineNo, QStringLiteral("команда replace ждёт два слова."));
            const QString now = auditScriptMacros(words[2], macros);
            // Each line may multiply the text: a script of a few lines must
            // not take the server's memory. The size is known before replacing.
            const qsizetype grown = text.size() + text.count(words[1]) * (now.size() - words[1].size());
            if (grown > maxResult)
                tooLong();
            text.replace(words[1], now);
            continue;
        }
        if (command != QLatin1String("drop") && command != QLatin1String("set"))
            auditScriptRefuse(lineNo, QStringLiteral("неизвестная команда \"%1\".").arg(command.left(40)));
        const QString eol = text.contains(QLatin1String("\r\n")) ? QStringLiteral("\r\n") : QStringLiteral("\n");
        QStringList auditLines = text.split(eol);
        if (command == QLatin1String("drop")) {
            if (words.size() != 2)
                auditScriptRefuse(lineNo, QStringLiteral("команда drop ждёт имя сегмента."));
            auditLines.removeIf([&](const QString& l) {
                return !l.isEmpty() && auditScriptSegment(l).compare(words[1], Qt::CaseInsensitive) == 0;
            });
        } else {
            if (words.size() != 3)
                auditScriptRefuse(lineNo, QStringLiteral("команда set ждёт элемент и значение."));
            const QString& element = words[1];
            bool ok = false;
            const int field = element.right(2).toInt(&ok);
            if (element.size() < 3 || !ok || field < 1 || element.right(2).contains(QLatin1Char('-')))
                auditScriptRefuse(lineNo, QStringLiteral("неверный элемент \"%1\".").arg(element.left(40)));
            const QString segment = element.left(element.size() - 2);
            const QString value = auditScriptMacros(words[2], macros);
            if (text.size() + value.size() + segment.size() + field + 2 > maxResult)
                tooLong();
            qsizetype at = -1;
            for (qsizetype i = 0; i < auditLines.size() && at < 0; ++i)
                if (auditScriptSegment(auditLines[i]).compare(segment, Qt::CaseInsensitive) == 0)
                    at = i;
            if (at < 0) {
                // Before a closing empty line, so that the text still ends with its line break.
                at = !auditLines.isEmpty() && auditLines.last().isEmpty() ? auditLines.size() - 1 : auditLines.size();
                auditLines.insert(at, segment);
            }
            QStringList fields = auditLines[at].split(QLatin1Char('*'));
            while (fields.size() <= field)
                fields << QString();
            fields[field] = value;
            auditLines[at] = fields.join(QLatin1Char('*'));
        }
        text = auditLines.join(eol);
    }
    return text;
}

} // namespace zx
