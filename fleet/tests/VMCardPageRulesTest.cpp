// The rules behind the machine card's pages and the audit windows: how the
// rows of products and consumables are coloured, the refund price, how an
// audit is read and what document it makes, and which card a history row
// opens.

#include "fleet/machine/VMCardPageRules.h"

#include "testsupport/SuiteLabels.h"

#include <gtest/gtest.h>

ZX_SUITE_LABELS(VMCardPageRules, "unit");

using namespace zx;

namespace {

// The literals hold Cyrillic text and are read as UTF-8 whatever the platform's own encoding is.
QString vmRulesQ(const char* s)
{
    return QString::fromUtf8(s);
}

} // namespace

// The lists are comma-separated text, so a plain substring search would find cell 1 in "11, 21" or
// cell 2 in "1, 12". Entries are compared whole and without the blanks around them. The empty
// entry in "1, , 2" must not match a row that has no cell number.
TEST(VMCardPageRules, SnackCellsAreMatchedAsWholeNumbersOfTheLists)
{
    // An invalid colour stands for a background the rule leaves alone, so the table needs no
    // separate flag.
    const QColor none;
    const QColor red = vmCardAlarmColor();
    const QColor yellow = vmCardStaleColor();
    struct Case {
        const char* cell;
        const char* expired;
        const char* stale;
        const char* blocked;
        QColor background; // invalid: untouched
        bool redFont;
    } cases[] = {
        {"1", "1, 12", "", "", red, false},
        {"12", "1, 12", "", "", red, false},
        {"2", "1, 12", "", "", none, false},
        {"21", "1, 12", "", "", none, false},
        {"1", "11, 21", "", "", none, false},
        // stale wins over expired
        {"12", "1, 12", "12", "", yellow, false},
        {"5", "", "5", "5", yellow, true},
        {"14", "", "", "14", none, true},
        {"", "1, , 2", "", "", none, false},
        {"7", "", "", "", none, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.cell) + " in " + c.expired + " / " + c.stale + " / " + c.blocked);
        const TVmSnackCellLook look = vmSnackCellLook(vmRulesQ(c.cell), vmRulesQ(c.expired), vmRulesQ(c.stale),
                                                      vmRulesQ(c.blocked));
        // A missing background is turned into the same invalid colour the table uses. The font is
        // checked apart from it, since a blocked cell turns its text red with or without a
        // background: cell 5 has both, cell 14 just the font.
        EXPECT_EQ(look.background.value_or(QColor()), c.background);
        EXPECT_EQ(look.redFont, c.redFont);
    }
    // Windows' $BBGGRR values: $CCCCFF and $CCFFFF.
    EXPECT_EQ(red, QColor(255, 204, 204));
    // The lowest byte is red: $CCFFFF reads blue 204, green 255, red 255, which is this yellow.
    EXPECT_EQ(yellow, QColor(255, 255, 204));
}

// The comparison is numeric and strict: 99.5 is below 100 though it sorts after it as text, and a
// rest equal to the minimum is not marked. A comma works as the decimal sign, so 0,25 is below
// 0,5. An empty rest counts as 0, but an unreadable one such as "n/a" leaves the row uncoloured.
TEST(VMCardPageRules, AContainerBelowItsMinimumIsRedAndNonNumbersAreLeftAlone)
{
    struct Case {
        const char* minVolume;
        const char* rest;
        bool red;
    } cases[] = {
        {"100", "", true},  // no rest counts as 0
        {"100", "99.5", true},
        {"100", "100", false},
        {"100", "250", false},
        {"", "0", false},   // no minimum, never
        {"  ", "", false},
        {"abc", "0", false},
        {"100", "n/a", false},
        {"0,5", "0,25", true},
        {"500", "400", true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.minVolume) + " / " + c.rest);
        const auto colour = vmConsumableBackground(vmRulesQ(c.minVolume), vmRulesQ(c.rest));
        EXPECT_EQ(colour.has_value(), c.red);
        // A missing colour has been checked above; the guard keeps the test from reading an empty
        // optional.
        if (colour) {
            EXPECT_EQ(*colour, vmCardAlarmColor());
        }
    }
}

// A cash sale gives back the normal price even when card prices are set. An electronic one tries
// the first card price, then the second, and falls back to the normal price. Zero and negative
// values count as not set, so -1 and 0 lead back to 45.
TEST(VMCardPageRules, TheRefundPriceTakesTheFirstCardPriceAboveZero)
{
    struct Case {
        bool electronic;
        double normal, card, card2, price;
    } cases[] = {
        {false, 45, 40, 35, 45}, {true, 45, 0, 35, 35}, {true, 45, 0, 0, 45},
        {true, 45, 40, 35, 40},  {true, 45, -1, 0, 45},
    };
    for (const Case& c : cases)
        EXPECT_DOUBLE_EQ(vmRefundPrice(c.electronic, c.normal, c.card, c.card2), c.price)
            << c.electronic << " " << c.card << " " << c.card2;
}

// The bare name "Payment Module" gives 5 and is matched with its capitals: in lower case it leaves
// protocol 3 as it is. With a plus after it, or with "List" and a number, the result is 4 in any
// case of letters. "List" without a number, "Lister" and an empty name change nothing.
TEST(VMCardPageRules, TheProgramNameOverridesTheMachinesProtocol)
{
    struct Case {
        int vmProtocol;
        const char* prgName;
        int effective;
    } cases[] = {
        {3, "Payment Module", 5},
        {1, "Payment Module + List 1", 4},
        {1, "payment module +x", 4},
        {0, "LIST 2", 4},
        {2, "List", 2},
        {2, "Lister", 2},
        {2, "GPE", 2},
        {3, "payment module", 3},
        {3, "Payment Module 2", 3},
        {1, "", 1},
    };
    for (const Case& c : cases)
        EXPECT_EQ(effectiveAuditProtocol(c.vmProtocol, vmRulesQ(c.prgName)), c.effective) << c.prgName;
    // Protocols 3 and 4 form the EVA DTS group. The override above can therefore move an audit out
    // of it, from 3 to 5, or into it, from 1 to 4.
    EXPECT_TRUE(isEvaDtsProtocol(3));
    EXPECT_TRUE(isEvaDtsProtocol(4));
    EXPECT_FALSE(isEvaDtsProtocol(5));
    EXPECT_FALSE(isEvaDtsProtocol(kGpeAuditProtocol));
}

// Four reasons have a kind of their own, and not in ascending order: 4 gives 3 while 5 gives 2.
// Whatever else comes in, zero and negative numbers included, falls back to kind 1.
TEST(VMCardPageRules, TheReasonGivesTheServiceKind)
{
    const std::pair<int, int> cases[] = {{4, 3}, {5, 2}, {6, 4}, {7, 5}, {1, 1}, {2, 1}, {3, 1}, {0, 1}, {8, 1}, {-4, 1}};
    for (const auto& [reason, kind] : cases)
        EXPECT_EQ(serviceKindOfAuditReason(reason), kind) << reason;
}

TEST(VMCardPageRules, NulBytesBecomeBlanksOnlyForEvaDtsMachines)
{
    // One NUL stands in the middle and one at the end. Both become a single blank, so the length
    // stays the same and the trailing one is not trimmed. For protocols 2 and 5 the text comes
    // back with its NULs.
    const QString text = QStringLiteral("CA2*1") + QChar(0) + QStringLiteral("*2") + QChar(0);
    EXPECT_EQ(auditTextForServiceDocument(text, 3), QStringLiteral("CA2*1 *2 "));
    EXPECT_EQ(auditTextForServiceDocument(text, 4), QStringLiteral("CA2*1 *2 "));
    EXPECT_EQ(auditTextForServiceDocument(text, 2), text);
    EXPECT_EQ(auditTextForServiceDocument(text, 5), text);
}

// The first letter picks the card, r for a removal and p for a placing, and the rest is the
// document's key. The rest must be a number above zero, so "p", "r0" and "rabc" open nothing, nor
// does a number behind an unknown letter.
TEST(VMCardPageRules, AHistoryRowOpensItsDocumentByTheRestOfItsId)
{
    struct Case {
        const char* id;
        const char* card; // null: nothing opens
        const char* key;
    } cases[] = {
        {"r15", "fiDocVMRemovalCard", "15"}, {"p7", "fiDocVMPlacingCard", "7"}, {"p", nullptr, ""},
        {"x15", nullptr, ""},                {"", nullptr, ""},                  {"r0", nullptr, ""},
        {"rabc", nullptr, ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.id);
        const auto target = vmHistoryTarget(vmRulesQ(c.id));
        ASSERT_EQ(target.has_value(), c.card != nullptr);
        if (target) {
            EXPECT_EQ(target->cardInterface, vmRulesQ(c.card));
            EXPECT_EQ(target->key, vmRulesQ(c.key));
        }
    }
}

TEST(VMCardPageRules, TheEventsStatementNamesTheTerminalTheMachineAndTheIndex)
{
    // The whole text is compared, blanks included. The machine's own events are taken, plus those
    // of its terminal that name no machine. Adding 0 to vm_id keeps Firebird from using an index
    // on that column, and the PLAN names the index to use instead. The period's bounds stay
    // parameters, to be filled in later.
    EXPECT_EQ(vmEventsFrom(302, 32, QStringLiteral("UNTBTERMINALLOG__3_7_1_2")),
              QStringLiteral("(select * from tbTerminalLog M where M.event_dt between ?dt0_1 and ?dt0_2   and "
                             "((terminal_id = 302 and vm_id+0 is null)       Or vm_id+0 = 32) "
                             "PLAN JOIN (M INDEX (UNTBTERMINALLOG__3_7_1_2)) ) Main"));
    // The coalesce keeps cells whose disconnected mark is null; a plain comparison with 0 would
    // drop them.
    EXPECT_EQ(vmProductsWhere(0), QStringLiteral("Main.docVMService_id = 0 and coalesce(Main.disconnected, 0) = 0"));
    EXPECT_EQ(vmConsumablesWhere(31), QStringLiteral("Main.docVMService_id = 31"));
}

TEST(VMCardPageRules, TheGoodsRegisterIsHeldToTheNumberItWasOpenedFor)
{
    // The key has to be a number as a whole, apart from blanks around it: "0 or 1 = 1" begins with
    // a digit and is still refused. A refused key gives -1 and not an empty condition, because
    // without a condition the register would show the goods of all machines.
    const struct {
        const char* key;
        const char* condition;
    } cases[] = {
        {"32", "Main.vm_id = 32"},
        {" 7 ", "Main.vm_id = 7"},
        // Nothing but a number reaches the statement.
        {"", "Main.vm_id = -1"},
        {"0 or 1 = 1", "Main.vm_id = -1"},
        {"32)) or ((1 = 1", "Main.vm_id = -1"},
        {"abc", "Main.vm_id = -1"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(vmGoodsRegisterCondition(QString::fromUtf8(c.key)), QString::fromUtf8(c.condition)) << c.key;
}
