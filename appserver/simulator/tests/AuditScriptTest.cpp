// The audit-script language the server runs for machine models, and the
// names it gives unloaded audit files.

#include "appserver/simulator/audits/AuditFiles.h"
#include "appserver/simulator/audits/AuditScript.h"
#include "core/text/Error.h"

#include <gtest/gtest.h>

using namespace zx;

namespace {

QString auditScriptRun(const QString& audit, const QString& script, qsizetype max = 1000)
{
    TAuditScriptMacros m;
    m.vmId = 33;
    m.vmName = QStringLiteral("ТА-33");
    m.auditDt = QDateTime(QDate(2024, 3, 15), QTime(9, 30));
    return RunAuditScriptText(audit, script, m, max);
}

QString auditScriptError(const QString& audit, const QString& script, qsizetype max = 1000)
{
    try {
        auditScriptRun(audit, script, max);
    } catch (const Error& e) {
        return e.message();
    }
    return QStringLiteral("<no error>");
}

} // namespace

TEST(AuditScript, CommandsChangeTheAuditInOrder)
{
    const QString audit = QStringLiteral("ID1*SN*KIK\r\nPA1*1*0\r\nMA5*a\r\nPA1*2*0\r\nma5*b\r\nEA3*1\r\n");
    const struct {
        const char* script;
        const char* result;
    } cases[] = {
        {"", "ID1*SN*KIK\r\nPA1*1*0\r\nMA5*a\r\nPA1*2*0\r\nma5*b\r\nEA3*1\r\n"},
        {"// nothing but a comment\n\n   \n", "ID1*SN*KIK\r\nPA1*1*0\r\nMA5*a\r\nPA1*2*0\r\nma5*b\r\nEA3*1\r\n"},
        {"replace *0 *45", "ID1*SN*KIK\r\nPA1*1*45\r\nMA5*a\r\nPA1*2*45\r\nma5*b\r\nEA3*1\r\n"},
        // Every line of the segment, any case; a segment name is matched whole.
        {"drop MA5\r\ndrop EA", "ID1*SN*KIK\r\nPA1*1*0\r\nPA1*2*0\r\nEA3*1\r\n"},
        // The first line of the segment; fields are added as needed.
        {"set PA102 15", "ID1*SN*KIK\r\nPA1*1*15\r\nMA5*a\r\nPA1*2*0\r\nma5*b\r\nEA3*1\r\n"},
        {"set ID104 %VM%", "ID1*SN*KIK**ТА-33\r\nPA1*1*0\r\nMA5*a\r\nPA1*2*0\r\nma5*b\r\nEA3*1\r\n"},
        // A missing segment gets its line before the closing line break.
        {"set EA302 %DATE%\nset EA303 %TIME%\nset ID501 %VM_ID%\ndrop MA5\ndrop PA1",
         "ID1*SN*KIK\r\nEA3*1*240315*0930\r\nID5*33\r\n"},
        // Later commands see what earlier ones made.
        {"replace SN NS\nset ID101 X%VM_ID%", "ID1*X33*KIK\r\nPA1*1*0\r\nMA5*a\r\nPA1*2*0\r\nma5*b\r\nEA3*1\r\n"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(auditScriptRun(audit, QString::fromUtf8(c.script)), QString::fromUtf8(c.result)) << c.script;
}

TEST(AuditScript, LinesItCannotRunAreRefusedWithTheirNumber)
{
    const struct {
        const char* script;
        const char* message;
    } cases[] = {
        {"replace A B\nexplode EA3", "Строка 2 скрипта обработки аудита: неизвестная команда \"explode\"."},
        {"// c\nREPLACE A B", "Строка 2 скрипта обработки аудита: неизвестная команда \"REPLACE\"."},
        {"replace A", "Строка 1 скрипта обработки аудита: команда replace ждёт два слова."},
        {"drop", "Строка 1 скрипта обработки аудита: команда drop ждёт имя сегмента."},
        {"set CA201", "Строка 1 скрипта обработки аудита: команда set ждёт элемент и значение."},
        {"set CA2xx 1", "Строка 1 скрипта обработки аудита: неверный элемент \"CA2xx\"."},
        {"set CA200 1", "Строка 1 скрипта обработки аудита: неверный элемент \"CA200\"."},
        {"set 01 1", "Строка 1 скрипта обработки аудита: неверный элемент \"01\"."},
    };
    for (const auto& c : cases)
        EXPECT_EQ(auditScriptError(QStringLiteral("CA2*1\r\n"), QString::fromUtf8(c.script)), QString::fromUtf8(c.message))
            << c.script;
}

TEST(AuditScript, TheTextMayNotGrowPastTheLimit)
{
    const QString tooLong = QStringLiteral("Скрипт обработки аудита даёт текст длиннее 100 символов.");
    EXPECT_EQ(auditScriptError(QString(50, QLatin1Char('a')), QStringLiteral("replace a aaa"), 100), tooLong);
    EXPECT_EQ(auditScriptError(QString(90, QLatin1Char('a')), QStringLiteral("set CA299 x"), 100), tooLong);
    EXPECT_EQ(auditScriptRun(QString(50, QLatin1Char('a')), QStringLiteral("replace a aa"), 100).size(), 100);
}

TEST(AuditFiles, UnsafeCharactersOfANameBecomeUnderscores)
{
    const struct {
        const char* in;
        const char* out;
    } cases[] = {
        {"ООО \"Вендинг\"", "ООО _Вендинг_"}, {"a/b\\c:d*e?f<g>h|i", "a_b_c_d_e_f_g_h_i"}, {"..", "__"}, {".", "_"},
        {"x\ty", "x_y"},                        {"a..b", "a..b"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(AuditFileSafeName(QString::fromUtf8(c.in)), QString::fromUtf8(c.out)) << c.in;
}
