#include "audit/formats/AuditRendererKind.h"

#include <gtest/gtest.h>

using namespace zx;

TEST(AuditRendererChoice, ProgramNamesOverrideTheProtocol)
{
    using K = TAuditRendererKind;
    const struct {
        int protocol;
        const char* program;
        K kind;
    } cases[] = {
        {1, "", K::VmProtocol},
        {2, "", K::Binary},
        {3, "", K::EvaDts},
        {4, "Anything", K::EvaDts},
        {2, "list 2", K::EvaDts},               // any case, whatever the protocol
        {5, "LIST 1", K::EvaDts},
        {1, "List", K::VmProtocol},             // the blank belongs to the prefix
        {3, "Payment Module", K::PaymentModule}, // exact name, whatever the protocol
        {3, "payment module", K::EvaDts},       // not in another case
        {1, "Payment Module ", K::VmProtocol},  // nor with more after it
        {5, "Payment Module + text", K::PaymentModuleText},
        {5, "payment module +", K::PaymentModuleText},
        {1, "Payment Module + text", K::VmProtocol},
        {5, "Talento", K::CoffeeMachine},
        {5, "", K::CoffeeMachine},
        {0, "", K::None},
        {6, "Payment", K::None},
        {-1, "", K::None},
    };
    for (const auto& c : cases)
        EXPECT_EQ(int(ChooseAuditRenderer(c.protocol, QString::fromUtf8(c.program))), int(c.kind))
            << c.protocol << " " << c.program;
}
