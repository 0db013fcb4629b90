// What the cash register and fiscal server windows work out without a
// window: the MAC address from the factory number, the firmware that may not
// close its archive, the search answer's lines, the made-up registration
// number, the order the registration dialog checks its rows in, and the
// texts the server computes from the register's bit sets.

#include "core/text/Error.h"
#include "core/text/Hashes.h"
#include "trade/fiscal/CashRegisterInterfaces.h"
#include "trade/fiscal/CashRegisterRules.h"

#include <QHash>

#include <gtest/gtest.h>

using namespace zx;

namespace {

// Reads the literal as UTF-8, which the Cyrillic expectations need; fromLatin1 would turn each
// byte of a letter into a character of its own. The plain ASCII tables below can go through
// fromLatin1.
QString rulesQ(const char* utf8)
{
    return QString::fromUtf8(utf8);
}

// Turns the outcome of a parse into text, so one comparison covers both ways it can end. An
// accepted answer gives "<parsed>", which can't match an expected message, so a line wrongly let
// through fails the test. An exception other than Error isn't caught here and fails the test by
// itself.
QString parseError(const QString& answer)
{
    try {
        ParseFoundCashRegisters(answer);
    } catch (const Error& e) {
        return e.message();
    }
    return QStringLiteral("<parsed>");
}

} // namespace

TEST(CashRegisterRules, TheMacAddressComesFromTheLastSixDigitsOfTheFactoryNumber)
{
    // Outer blanks are dropped first, then the last six characters are read as a decimal number
    // and written as three hex bytes after the fixed C2:A9:EA. From 0001234567 that is 234567, or
    // 0x039447, hence 03:94:47. The blank inside "0001 23456" falls within the last six, so that
    // number gives an empty string.
    const std::pair<const char*, const char*> cases[] = {
        {"0001234567", "C2:A9:EA:03:94:47"},
        {" 0001234567 ", "C2:A9:EA:03:94:47"},
        {"1999999", "C2:A9:EA:0F:42:3F"},
        {"0000000", "C2:A9:EA:00:00:00"},
        // Six characters or fewer: no MAC of its own.
        {"123456", ""},
        {"42", ""},
        {"", ""},
        // A number ending in letters gives none either.
        {"00012345AB", ""},
        {"AB123456", "C2:A9:EA:01:E2:40"},
        {"0001 23456", ""},
    };
    for (const auto& [works, mac] : cases)
        EXPECT_EQ(CashRegisterMacAddress(QString::fromLatin1(works)), QString::fromLatin1(mac)) << works;
}

TEST(CashRegisterRules, FirmwareOfTheFlawedFormatVersionsMayNotCloseItsArchive)
{
    const std::pair<const char*, bool> cases[] = {
        {"1.0.24.1", true}, {"1.0.24", true}, {"1.0.23.7", true}, {"1.0.25", false}, {"1.0.2", false},
        {"1.0.22.9", false}, {" 1.0.24.1", false}, {"", false}, {"2.1.0.24", false},
    };
    for (const auto& [version, refused] : cases)
        EXPECT_EQ(IsFnClosingRefusedFirmware(QString::fromLatin1(version)), refused) << version;
}

TEST(CashRegisterRules, TheSearchAnswerGivesATickedRowALine)
{
    // Each line ends in a carriage return and holds code, "com", port and factory number, split by
    // colons. The return after the last line adds no third row.
    const std::vector<TFoundCashRegister> found =
        ParseFoundCashRegisters(QStringLiteral("terminal-fa:com:3:A112\rkkt1:com:5:0001\r"));
    // Has to be an ASSERT: the checks below index both rows, and with fewer rows they would read
    // past the end of the vector.
    ASSERT_EQ(found.size(), 2u);
    // Ids count from 1 in the order of the lines, not from 0 like the vector's index.
    EXPECT_EQ(found[0].id, 1);
    EXPECT_EQ(found[0].model, rulesQ("Терминал-ФА"));
    EXPECT_EQ(found[0].code, QStringLiteral("terminal-fa"));
    EXPECT_EQ(found[0].comPort, 3);
    EXPECT_EQ(found[0].worksNumber, QStringLiteral("A112"));
    EXPECT_TRUE(found[0].checked);
    EXPECT_EQ(found[1].id, 2);
    // A code without a known model name serves as the model itself. The known one is found
    // whatever its case, as the upper-case line at the end of this test shows.
    EXPECT_EQ(found[1].model, QStringLiteral("kkt1"));
    // A connection is rebuilt from code, "com" and port; the factory number is left out of it.
    EXPECT_EQ(CheckedCashRegisterConnections(found), QStringList({"terminal-fa:com:3", "kkt1:com:5"}));

    std::vector<TFoundCashRegister> one = found;
    one[0].checked = false;
    EXPECT_EQ(CheckedCashRegisterConnections(one), QStringList({"kkt1:com:5"}));
    one[1].checked = false;
    EXPECT_TRUE(CheckedCashRegisterConnections(one).isEmpty());

    // An empty answer, or one of bare separators, means nothing was found and gives no rows
    // instead of an error.
    EXPECT_TRUE(ParseFoundCashRegisters(QString()).empty());
    EXPECT_TRUE(ParseFoundCashRegisters(QStringLiteral("\r\r")).empty());
    EXPECT_EQ(ParseFoundCashRegisters(QStringLiteral("TERMINAL-FA:com:9:1:extra\r")).front().model, rulesQ("Терминал-ФА"));
}

// The parser throws on a bad line and returns no partial list, so good rows before it are lost
// too. The message quotes the offending line, but with limits: its fixed text takes 42 characters,
// so the bound of 130 leaves at most 88 for the quoted part of a 5000-character line.
TEST(CashRegisterRules, ALineTheDialogCannotTakeStopsTheFilling)
{
    // Covers too few fields, a connection other than com, and ports that are not a number, empty,
    // or out of range at 0, 65536 and -3. A blank before the port digit is refused as well, as are
    // a factory number of 30 characters and a code of 36.
    const char* const bad[] = {
        "a:b:c",
        "terminal-fa:tcp:10.0.0.5:7778",
        "x:com:z:1",
        "x:com::1",
        "x:com:0:1",
        "x:com:65536:1",
        "x:com:-3:1",
        "x:com: 3:1",
        "kkt1:com:5:0001\ra:b:c",
        "x:com:1:123456789012345678901234567890",
        "a-code-longer-than-thirty-characters:com:1:1",
    };
    for (const char* answer : bad) {
        SCOPED_TRACE(answer);
        const QString error = parseError(QString::fromLatin1(answer));
        EXPECT_TRUE(error.startsWith(rulesQ("Неверная строка результата поиска ККТ: «"))) << error.toStdString();
    }
    // Only the second line is named, without its carriage return, although the first one was fine.
    EXPECT_EQ(parseError(QStringLiteral("kkt1:com:5:0001\ra:b:c\r")), rulesQ("Неверная строка результата поиска ККТ: «a:b:c»."));
    // A long line is named, not copied whole.
    EXPECT_LE(parseError(QString(5000, u'x')).size(), 130);
}

TEST(CashRegisterRules, AMadeUpRegistrationNumberEndsInTheCheckOfIdInnAndFactoryNumber)
{
    // The well-known check value of this CRC when it starts from 0xFFFF; starting from 0 would
    // give 0x31C3 and change every number made below.
    EXPECT_EQ(CalcCRC16CCITT("123456789"), 0x29B1);
    // The id is padded to ten digits and the check to six: 0000000123, then 007140. A 16-bit check
    // is 65535 at most, five digits, so the first of the six is always 0.
    EXPECT_EQ(MakeCashRegistrationNumber(123, QStringLiteral("1234567890"), QStringLiteral("9876543210")),
              QStringLiteral("0000000123007140"));
    // The same register, INN and number give the same number every time; blanks round them change nothing.
    EXPECT_EQ(MakeCashRegistrationNumber(123, QStringLiteral(" 1234567890 "), QStringLiteral("9876543210 ")),
              QStringLiteral("0000000123007140"));
    EXPECT_EQ(MakeCashRegistrationNumber(42, QStringLiteral("770100112233"), QStringLiteral("0000004711")),
              QStringLiteral("0000000042015385"));
    // Longer values stay whole.
    EXPECT_EQ(MakeCashRegistrationNumber(12345678901LL, QStringLiteral("1"), QStringLiteral("2")).left(11),
              QStringLiteral("12345678901"));
    // Ten digits is a minimum width for the id, not a cut: eleven digits of id and six of check
    // make 17.
    EXPECT_EQ(MakeCashRegistrationNumber(12345678901LL, QStringLiteral("1"), QStringLiteral("2")).size(), 17);
}

TEST(CashRegisterRules, OkChecksTheRequiredRowsInItsOrderAndNamesThemByCategory)
{
    struct TCase {
        const char* name;
        QHash<QString, QString> rows;
        const char* missing;
    };
    // A complete first registration: type 0, so the reason row can stay out. Each case below
    // changes a copy of it, which leaves the named row as the only cause of the result.
    const QHash<QString, QString> full = {
        {"c_reg_type", "0"},        {"c_regNumber", "0000000042015385"}, {"c_reg_firm", "ИП"},
        {"c_inn", "770100112233"},  {"c_reg_fio", "Петров"},             {"c_reg_ofd", "ОФД"},
        {"c_reg_ofd_inn", "7709364346"}, {"c_reg_sender_mail", "a@b.ru"},
    };
    const auto without = [&](std::initializer_list<const char*> names) {
        QHash<QString, QString> rows = full;
        for (const char* n : names)
            rows.remove(QLatin1String(n));
        return rows;
    };
    // Inserting under an existing key replaces its text, so this can blank a row or change the
    // type without touching the others.
    const auto with = [&](const char* name, const char* text) {
        QHash<QString, QString> rows = full;
        rows.insert(QLatin1String(name), QString::fromUtf8(text));
        return rows;
    };
    // When several rows are missing, the expected name is the one checked first, which is what
    // fixes the order. An empty expectation means that nothing is missing.
    const TCase cases[] = {
        {"all given", full, ""},
        {"everything missing", {}, "c_reg_type"},
        {"a blank is nothing", with("c_reg_type", "  "), "c_reg_type"},
        // The reason only for a re-registration, and before the number.
        {"first registration needs no reason", without({"c_regNumber"}), "c_regNumber"},
        {"re-registration needs its reason", with("c_reg_type", "2"), "c_reg_rewrite_reason"},
        {"type 1 too", with("c_reg_type", "1"), "c_reg_rewrite_reason"},
        {"firm before INN", without({"c_reg_firm", "c_inn"}), "c_reg_firm"},
        {"INN before the person", without({"c_inn", "c_reg_fio"}), "c_inn"},
        {"the operator's INN", without({"c_reg_ofd_inn", "c_reg_sender_mail"}), "c_reg_ofd_inn"},
        {"the sender's mail last", without({"c_reg_sender_mail"}), "c_reg_sender_mail"},
    };
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.name);
        // The rule asks for each row's text through the callback and needs no window. A key absent
        // from the hash yields an empty string, so a removed row looks just like one left blank.
        EXPECT_EQ(FirstMissingCashRegistrationRow([&](const QString& row) { return c.rows.value(row); }),
                  QString::fromLatin1(c.missing));
    }
    const std::pair<const char*, const char*> captions[] = {
        {"c_reg_type", "Тип регистрации"},          {"c_regNumber", "Регистрационный номер ККТ"},
        {"c_reg_firm", "Организация.Наименование"}, {"c_inn", "Организация.ИНН"},
        {"c_reg_ofd_inn", "ОФД.ИНН"},               {"c_reg_sender_mail", "ОФД.E-mail отправителя чеков"},
        {"c_mode_1", "Режим работы ККТ.Автономный режим"},
    };
    for (const auto& [row, caption] : captions) {
        // The full caption is the category, a dot and the row's own caption, as in "ОФД.ИНН"; the
        // category is what tells the two INN rows apart. The type and number rows have no category
        // and stand bare.
        const TCashRegistrationRow* spec = FindCashRegistrationRow(QString::fromLatin1(row));
        ASSERT_TRUE(spec) << row;
        EXPECT_EQ(CashRegistrationRowFullCaption(*spec), rulesQ(caption));
    }
    EXPECT_EQ(FindCashRegistrationRow(rulesQ("ОФД")), nullptr) << "a category is no row";
}

TEST(CashRegisterRules, AMaskAddsTheBitsOfItsTickedRows)
{
    // The number after the prefix is the bit's position, so row n adds 1 shifted left by n: rows
    // 0, 2 and 5 give 1 + 4 + 32 = 37. "True" counts in any case, while "false", "yes" and absent
    // rows add nothing.
    const QHash<QString, QString> rows = {{"c_mode_0", "True"},         {"c_mode_1", "false"},
                                          {"c_mode_2", "TRUE"},         {"c_mode_5", "True"},
                                          {"c_taxationMode_1", "True"}, {"c_paymentAgent_6", "True"},
                                          {"c_paymentAgent_3", "yes"}};
    const auto textOf = [&](const QString& row) { return rows.value(row); };
    EXPECT_EQ(CashRegistrationMask(QStringLiteral("c_mode_"), textOf), 1 + 4 + 32);
    EXPECT_EQ(CashRegistrationMask(QStringLiteral("c_taxationMode_"), textOf), 2);
    EXPECT_EQ(CashRegistrationMask(QStringLiteral("c_paymentAgent_"), textOf), 64);
}

TEST(CashRegisterRules, TheServerTurnsTheBitSetsAndThePhaseIntoTextsAsQuoted)
{
    // Compared character by character, so even the uneven blanks after the commas matter. Bit 16
    // is the only one here with a text for both states: a mode of 37 lacks it and therefore still
    // gets "Режим чеков. " among its texts.
    EXPECT_EQ(TCashRegisterInterfaces::modeExpression(),
              rulesQ("trim(leading from case when bin_and(Main.mode, 1)>0 then 'Шифрование. ' else '' end) || "
                     "trim(leading from case when bin_and(Main.mode, 2)>0 then 'Автономный режим. ' else '' end) || "
                     "trim(leading from case when bin_and(Main.mode, 4)>0 then 'Автоматический режим. ' else '' end) "
                     "|| trim(leading from case when bin_and(Main.mode, 8)>0 then 'Применение в сфере услуг. ' else '' "
                     "end) || trim(leading from case when bin_and(Main.mode,16)>0 then 'БСО. ' else 'Режим чеков. ' "
                     "end) || trim(leading from case when bin_and(Main.mode,32)>0 then 'ККТ для Интернет. ' else '' "
                     "end)"));
    EXPECT_TRUE(TCashRegisterInterfaces::paymentAgentExpression().endsWith(
        rulesQ("trim(leading from case when bin_and(Main.paymentAgent,64)>0 then 'Агент. ' else '' end)")));
    EXPECT_FALSE(TCashRegisterInterfaces::taxationModeExpression().contains(rulesQ("Режим чеков")));
    // The phase is compared as a whole value, not bit by bit: 3 is a phase of its own, not 1 and 2
    // together. With no else branch, a phase outside 1, 3, 7 and 15 gives null.
    EXPECT_EQ(TCashRegisterInterfaces::lifeStageExpression(),
              rulesQ("trim(case Main.fnLifeStage  when  1 then 'Готовность к фискализации'  when  3 then 'Фискальный "
                     "режим'  when  7 then 'Постфискальный режим'  when 15 then 'Чтение данных из архива ФН' end)"));
    // The size and both ends are pinned, so a model added, dropped or moved at either end shows up
    // here; a swap in the middle would not.
    EXPECT_EQ(TCashRegisterInterfaces::fnModels().size(), 17);
    EXPECT_EQ(TCashRegisterInterfaces::fnModels().first(), rulesQ("«ФН-1»"));
    EXPECT_EQ(TCashRegisterInterfaces::fnModels().last(), rulesQ("«ФН-1.1» исполнение Ав36-2"));
}
