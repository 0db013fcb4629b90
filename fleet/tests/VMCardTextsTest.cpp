// The texts the machine card and list work out from a machine's fields: the
// update modes, the state and terminal lines, the state pictures' values,
// the EVA-DTS warning when a model changes, and the list's SQL literals.

#include "fleet/FleetServices.h"
#include "fleet/kit/VMCardTexts.h"

#include "testsupport/SuiteLabels.h"

#include <gtest/gtest.h>

// Passes literal arguments to the text functions and compares what comes back, so no test here
// opens a card or depends on another. Where a rule branches, a local table holds the inputs beside
// the expected result. Apart from the board's SQL expression, strings are compared whole, so
// spaces, brackets and line breaks count.
ZX_SUITE_LABELS(VMCardTexts, "unit");

using namespace zx;

TEST(VMCardTexts, TheUpdateModeFollowsThePreferredVersion)
{
    struct Case {
        const char* preferred;
        const char* text;
    };
    // The preference is compared as text: "00" is zero as a number, yet it is not "0" and so reads
    // as a forced version 00.
    for (const Case& c : {Case{"", "обновление отключено"}, Case{"0", "автоматическая установка последней версии"},
                          Case{"1.2.3", "принудительная установка версии 1.2.3"},
                          Case{"00", "принудительная установка версии 00"}})
        EXPECT_EQ(softwareUpdateModeText(QString::fromUtf8(c.preferred)), QString::fromUtf8(c.text)) << c.preferred;
}

TEST(VMCardTexts, TheSoftwareLinesNameTheBoardsOwnPreference)
{
    EXPECT_EQ(terminalSoftwareVersionText(QStringLiteral("8.1.4"), QStringLiteral("0")),
              QStringLiteral("8.1.4 (автоматическая установка последней версии)"));
    // Without a terminal the line still says what an empty preference means.
    EXPECT_EQ(terminalSoftwareVersionText(QString(), QString()), QStringLiteral(" (обновление отключено)"));

    // Hardware 3.0 follows the board's preference, 3.5 and 4.0 the module's. Without a hardware
    // version the line is empty, even though a firmware version is passed.
    struct Case {
        const char* hardware;
        const char* text;
    };
    // The board's firmware 5.0; the board's preference 0, the module's 2.4.1.
    for (const Case& c : {Case{"3.0", "5.0 (автоматическая установка последней версии)"},
                          Case{"3.5", "5.0 (принудительная установка версии 2.4.1)"},
                          Case{"4.0", "5.0 (принудительная установка версии 2.4.1)"}, Case{"", ""}})
        EXPECT_EQ(bcPmSoftwareVersionText(QLatin1String(c.hardware), QStringLiteral("5.0"), QStringLiteral("0"),
                                          QStringLiteral("2.4.1")),
                  QString::fromUtf8(c.text))
            << c.hardware;
}

TEST(VMCardTexts, TheStateAndTerminalLines)
{
    EXPECT_EQ(vmStatusText(QString(), QStringLiteral("12.12.2026 10:00:00")),
              QStringLiteral("Рабочее состояние (12.12.2026 10:00:00)"));
    EXPECT_EQ(vmStatusText(QStringLiteral("Нет воды"), QStringLiteral("12.12.2026 10:00:00")),
              QStringLiteral("Нет воды (12.12.2026 10:00:00)"));
    // The flag picks the server: the first when connected, the second when not. With no second
    // name the line is empty rather than cut short.
    EXPECT_EQ(terminalStatusText(true, QStringLiteral("1"), QStringLiteral("2")), QStringLiteral("Подключен к серверу 1"));
    EXPECT_EQ(terminalStatusText(false, QStringLiteral("1"), QStringLiteral("2")), QStringLiteral("Отключен от сервера 2"));
    EXPECT_EQ(terminalStatusText(false, QStringLiteral("1"), QString()), QString());
}

TEST(VMCardTexts, TheStatePictureOfEachCombination)
{
    struct Case {
        bool terminal, connected;
        const char* error;
        bool machineError;
        int state;
    };
    // Without a terminal the error text alone decides between 6 and 7. With one, no text gives 0,
    // a text gives 4, or 2 if the machine error flag is set too, and a lost connection adds 1:
    // {true, false, "Ошибка", true} is 2 + 1 = 3. The flag without a text changes nothing.
    const Case cases[] = {
        {false, false, "", false, 6}, {false, true, "", true, 6},     {false, false, "Ошибка", false, 7},
        {true, true, "", false, 0},   {true, true, "", true, 0},      {true, true, "Ошибка", true, 2},
        {true, true, "Ошибка", false, 4}, {true, false, "", true, 1}, {true, false, "Ошибка", true, 3},
        {true, false, "Ошибка", false, 5},
    };
    for (const Case& c : cases)
        EXPECT_EQ(vmStateImageIndex(c.terminal, c.connected, QString::fromUtf8(c.error), c.machineError), c.state)
            << c.terminal << c.connected << c.error << c.machineError;
    EXPECT_EQ(imVMState().size(), 8);
    for (const QIcon& icon : imVMState())
        EXPECT_FALSE(icon.isNull());
}

TEST(VMCardTexts, TheEvaDtsWarningOnlyBetweenTwoModelsOfAnEvaDtsMachine)
{
    struct Case {
        int protocol;
        bool oldSet, newSet;
        bool applies;
    };
    // Protocols 3 and 4 pass, 1 and 5 do not, and a missing old or new model turns the check off
    // even for protocol 3.
    for (const Case& c : {Case{3, true, true, true}, Case{4, true, true, true}, Case{1, true, true, false},
                          Case{5, true, true, false}, Case{3, false, true, false}, Case{3, true, false, false}})
        EXPECT_EQ(evaDtsCodeCheckApplies(c.protocol, c.oldSet, c.newSet), c.applies) << c.protocol;
    EXPECT_EQ(evaDtsCodeWarning(QStringLiteral("NEC"), QStringLiteral("NEC")), QString());
    // The chosen model's code goes first, the earlier one second; swapped arguments would name the
    // wrong model as chosen.
    EXPECT_EQ(evaDtsCodeWarning(QStringLiteral("SAE"), QStringLiteral("NEC")),
              QStringLiteral("Предупреждение: код EVA-DTS выбранной модели ТА \r\n   'SAE'\r\n отличается от кода "
                             "установленной ранее модели \r\n   'NEC'."));
}

TEST(VMCardTexts, TheListsUpdateWordsGoAsQuotedLiterals)
{
    // The inner quote is doubled, which keeps the literal from ending after the first letter.
    EXPECT_EQ(sqlTextLiteral(QStringLiteral("д'Артаньян")), QStringLiteral("'д''Артаньян'"));
    EXPECT_EQ(terminalUpdateExpression(),
              QStringLiteral("case when T.preffered_sw_version = '0' then 'Автоматически' else "
                             "coalesce(T.preffered_sw_version, 'Отключено') end"));
    // Only the start is compared, up to the branch for other non-empty hardware versions.
    EXPECT_TRUE(boardUpdateExpression().startsWith(
        QStringLiteral("case when T.bc_hardware_version = '3.0' then case when T.preffered_bc_sw_version = '0' then "
                       "'Автоматически' else coalesce(T.preffered_bc_sw_version, 'Отключено') end  when "
                       "T.bc_hardware_version > ''    then case")));
}
