// The commands a machine card offers after a refresh, worked out from the
// machine's protocol, terminal and board alone.

#include "fleet/machine/VMCardActions.h"

#include "testsupport/SuiteLabels.h"

#include <gtest/gtest.h>

ZX_SUITE_LABELS(VMCardActions, "unit");

using namespace zx;

namespace {

// The set as one line: captions by "; ", a group start marked "|".
QString setText(const TVMActionProfile& p)
{
    QStringList parts;
    // Joining captions and group marks into one string lets a single comparison check the wording,
    // the order and the grouping together.
    for (const TVMActionItem& item : vmCardActionSet(p))
        parts << (item.beginGroup ? QStringLiteral("|") : QString()) + item.caption;
    return parts.join(QStringLiteral("; "));
}

// Compares the complete caption, so the dots of "Запустить мотор..." belong to the name. It tells
// nothing about the position or the group.
bool offers(const TVMActionProfile& p, const char* caption)
{
    for (const TVMActionItem& item : vmCardActionSet(p))
        if (item.caption == QString::fromUtf8(caption))
            return true;
    return false;
}

} // namespace

// An untouched profile offers nothing at all. Coordinates and a phone bring one command each
// without any protocol, and neither starts a group.
TEST(VMCardActions, WithoutProtocolOnlyMapAndCsdRemain)
{
    TVMActionProfile p;
    EXPECT_EQ(setText(p), QString());
    p.hasCoordinates = true;
    p.hasPhone = true;
    EXPECT_EQ(setText(p), QStringLiteral("Отобразить на карте; Установить CSD-соединение"));
}

TEST(VMCardActions, AnEvaDtsMachineWithoutBoardGetsTheCommonGroupsInOrder)
{
    TVMActionProfile p;
    // Protocol 3 alone, with all else at its default, gives three groups: state and audit, the
    // restarts and payment power, and the SIM balance. A change in the order or in a group start
    // breaks this string.
    p.protocolId = 3;
    EXPECT_EQ(setText(p),
              QStringLiteral("|Обновить состояние ТА; Выполнить программу аудита...; |Перезагрузить ТА; Отключить питание "
                             "платёжных систем; Включить питание платёжных систем; Включить питание платёжных систем на "
                             "всех ТА; Перезагрузить платёжные системы; Перезагрузить терминал; |Запрос баланса "
                             "SIM-карты"));
}

TEST(VMCardActions, TheBoardDecidesTheBoardsCommands)
{
    struct Case {
        const char* hardware;
        int kind;
        bool resetError, motor, bianchiReboot, moduleReboot, posPower;
    };
    // Version 3.0 brings the error reset and the Bianchi reboot for both kinds, but the motor just
    // for kind 2. With 3.5 and 3.6 the payment module reboot and the POS power take their place,
    // and 4.0 keeps the module reboot without the POS power.
    const Case cases[] = {
        {"3.0", 2, true, true, true, false, false},
        {"3.0", 1, true, false, true, false, false},
        {"3.5", 2, false, false, false, true, true},
        {"3.6", 3, false, false, false, true, true},
        {"4.0", 2, false, false, false, true, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.hardware);
        TVMActionProfile p;
        p.protocolId = 3;
        p.board = true;
        p.bcHardwareVersion = QLatin1String(c.hardware);
        p.vmKindId = c.kind;
        EXPECT_EQ(offers(p, "Сбросить ошибку автомата"), c.resetError);
        EXPECT_EQ(offers(p, "Запустить мотор..."), c.motor);
        EXPECT_EQ(offers(p, "Перезагрузить Bianchi Control"), c.bianchiReboot);
        EXPECT_EQ(offers(p, "Перезагрузить платёжный модуль"), c.moduleReboot);
        EXPECT_EQ(offers(p, "Выключить питание POS-терминала"), c.posPower);
        // These two do not depend on the version or the kind: they are expected for each of the
        // boards in the table.
        EXPECT_TRUE(offers(p, "Внести кредит"));
        EXPECT_TRUE(offers(p, "Выдать сумму наличными"));
    }
    // Without the wiring nothing of the board is offered, whatever it is.
    TVMActionProfile p;
    // Version, kind and chls1Type are all filled in as for a machine with a board, and only the
    // board flag is left false. The flag has to outweigh the leftover details.
    p.protocolId = 3;
    p.bcHardwareVersion = QStringLiteral("3.0");
    p.vmKindId = 2;
    p.chls1Type = 1;
    EXPECT_FALSE(offers(p, "Внести кредит"));
    EXPECT_FALSE(offers(p, "Сверка итогов для банковского терминала"));
}

TEST(VMCardActions, TheExtensionBoardOfProtocolOne)
{
    struct Case {
        int saeco, kind;
        bool resetAndRestart, motor, resetMotors;
    };
    // Code 64 loses the reset with restart and the motor error reset but keeps the motor; 67 and
    // 69 have all three; code 10 with kind 1 has just the reset with restart. The plain program
    // restart is there in all four cases.
    for (const Case& c : {Case{64, 2, false, true, false}, Case{67, 3, true, true, true}, Case{69, 2, true, true, true},
                          Case{10, 1, true, false, false}}) {
        SCOPED_TRACE(c.saeco);
        TVMActionProfile p;
        p.protocolId = 1;
        p.extensionBoard = true;
        p.saecoCode = c.saeco;
        p.vmKindId = c.kind;
        EXPECT_TRUE(offers(p, "Программный перезапуск ТА"));
        EXPECT_EQ(offers(p, "Сбросить ошибку и перезагрузить ТА"), c.resetAndRestart);
        EXPECT_EQ(offers(p, "Запустить мотор..."), c.motor);
        EXPECT_EQ(offers(p, "Сбросить ошибки всех моторов"), c.resetMotors);
    }
}

// Two rules meet here. The extension board of protocol 1 offers the motor to kind 2, and so does
// board 3.0. The set has to merge them, or the card would show the same command twice.
TEST(VMCardActions, AMotorOfferedTwiceIsOfferedOnce)
{
    TVMActionProfile p;
    p.protocolId = 1;
    p.extensionBoard = true;
    p.board = true;
    p.bcHardwareVersion = QStringLiteral("3.0");
    p.vmKindId = 2;
    int motors = 0;
    // The comparison adds 1 for each match, so a missing command, 0, fails as well as a doubled
    // one, 2.
    for (const TVMActionItem& item : vmCardActionSet(p))
        motors += item.caption == QStringLiteral("Запустить мотор...");
    EXPECT_EQ(motors, 1);
}

TEST(VMCardActions, SmallRulesOfTheSet)
{
    TVMActionProfile p;
    p.terminalHardwareVersion = QStringLiteral("8.1");
    EXPECT_EQ(setText(p), QStringLiteral("Заблокировать кофемашину; Разблокировать кофемашину")) << "whatever the protocol";
    // Assigning an empty profile clears what the previous step set, so that each rule is seen on
    // its own.
    p = {};
    p.protocolId = 4;
    p.snackCellsBlocked = true;
    p.useEA101 = true;
    EXPECT_TRUE(offers(p, "Разблокировать снековые ячейки"));
    EXPECT_TRUE(offers(p, "Считать автомат исправным"));
    p = {};
    p.isCarimali = true;
    EXPECT_TRUE(offers(p, "Рецептура напитков Carimali"));
    // Every caption of the set is one the card removes before a rebuild.
    TVMActionProfile all;
    // Switches on as many sources of commands as one profile can hold, to bring as many captions
    // as possible into the check. A caption missing from the removal list would stay on the card
    // at a refresh and be added once more.
    all.hasCoordinates = all.isCarimali = all.board = all.snackCellsBlocked = all.useEA101 = all.hasPhone = true;
    all.extensionBoard = true;
    all.protocolId = 1;
    all.vmKindId = 2;
    all.saecoCode = 67;
    all.chls1Type = 1;
    all.bcHardwareVersion = QStringLiteral("3.0");
    all.terminalHardwareVersion = QStringLiteral("8.0");
    // The check goes one way: each offered caption must be in the list, while the list may hold
    // captions this profile does not produce.
    for (const TVMActionItem& item : vmCardActionSet(all))
        EXPECT_TRUE(vmRefreshActionCaptions().contains(item.caption)) << item.caption.toStdString();
}

TEST(VMCardActions, TheReconciliationGoesToTheBankSystem)
{
    struct Case {
        int first, second, system;
    };
    // The result tells which of the two positions holds a type of 1 or 2, with the first
    // preferred; it is not the type itself. So {2, 1} gives 1, while {3, 2} and {0, 1} give 2
    // because their first value does not count. {3, 4} has no usable type and gives 0.
    for (const Case& c : {Case{1, 0, 1}, Case{2, 1, 1}, Case{3, 2, 2}, Case{0, 1, 2}, Case{3, 4, 0}, Case{0, 0, 0}})
        EXPECT_EQ(reconciliationSystemNo(c.first, c.second), c.system) << c.first << " " << c.second;
}
