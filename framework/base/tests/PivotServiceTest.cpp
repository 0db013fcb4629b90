#include "framework/base/PivotService.h"

#include "core/query/Selection.h"
#include "core/text/Error.h"

#include <gtest/gtest.h>

using namespace zx;

namespace {

TPivotSource bankSource(TSelection& sel)
{
    sel.from = "tbBank Main";
    sel.addCol("Main.id");
    sel.addCol("Main.isDeleted");
    sel.addCol("Main.isFolder");
    sel.addCol("Main.name");

    TPivotSource source;
    source.sourceInterface = "fiBank";
    source.selection = &sel;
    source.userFields = TXmlElement("root");
    source.userFields.addChild("fld", "Город банка");
    source.filter = TXmlElement("root");
    source.filter.addChild("additional", "Main.town = 'Москва'");
    source.treeMode = true;
    source.firstFilterField = "docDt";
    source.focusedField = "name";
    return source;
}

} // namespace

TEST(PivotDefinition, TheListsStateIsWrittenAsTheDialogExpectsIt)
{
    TSelection sel;
    const TPivotSource source = bankSource(sel);
    EXPECT_EQ(MakePivotDefinition(source).toXml(),
              "<root><sourceInterface>fiBank</sourceInterface>"
              "<userFields><fld>Город банка</fld></userFields>"
              "<filter><additional>((Main.town = 'Москва') AND (Main.isDeleted = 0)) AND (Main.isFolder = 0)"
              "</additional></filter>"
              "<filterEditors><fld>docDt</fld></filterEditors>"
              "<yGrouping><fld>name</fld></yGrouping></root>");
}

TEST(PivotDefinition, TheConditionFollowsWhatTheListShows)
{
    struct Case {
        const char* what;
        bool showDeleted;
        bool treeMode;
        bool showFolders;
        QString existing;
        QString additional;  // "-" when the element is left out
    };
    const Case cases[] = {
        {"deleted hidden, flat list", false, false, false, "", "Main.isDeleted = 0"},
        {"deleted shown, flat list", true, false, false, "", "-"},
        {"deleted shown, folders hidden", true, true, false, "", "Main.isFolder = 0"},
        {"everything shown keeps the user's condition", true, true, true, "Main.x = 1", "Main.x = 1"},
        {"folders shown outside tree mode are no matter", false, false, true, "", "Main.isDeleted = 0"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        TSelection sel;
        TPivotSource source = bankSource(sel);
        source.filter = TXmlElement("root");
        if (!c.existing.isEmpty())
            source.filter.addChild("additional", c.existing);
        source.showDeleted = c.showDeleted;
        source.treeMode = c.treeMode;
        source.showFolders = c.showFolders;
        const TXmlElement definition = MakePivotDefinition(source);
        const TXmlElement* filter = definition.child("filter");
        ASSERT_NE(filter, nullptr);
        const TXmlElement* additional = filter->child("additional");
        if (c.additional == "-") {
            EXPECT_EQ(additional, nullptr);
        } else {
            ASSERT_NE(additional, nullptr);
            EXPECT_EQ(additional->text, c.additional);
        }
    }
}

TEST(PivotDefinition, ListsWithoutMarksFiltersOrFocusLeaveThoseOut)
{
    TSelection sel;
    sel.from = "vwReport Main";
    sel.addCol("Main.amount");
    TPivotSource source;
    source.sourceInterface = "fiReport";
    source.selection = &sel;
    source.userFields = TXmlElement("root");
    source.filter = TXmlElement("root");
    source.treeMode = true;
    EXPECT_EQ(MakePivotDefinition(source).toXml(),
              "<root><sourceInterface>fiReport</sourceInterface><userFields/><filter/></root>");
}

namespace {

struct FakePivot : TPivotService {
    bool accept = true;
    QString seenXml;
    bool seenModal = false;
    TPivotPeriod seenPeriod;
    int opened = 0;
    bool editDefinition(TXmlElement& definition) override
    {
        definition.addChild("xGrouping").addChild("fld", "town");
        return accept;
    }
    void openTemporary(const QString& xml, bool modal, const TPivotPeriod& period) override
    {
        ++opened;
        seenXml = xml;
        seenModal = modal;
        seenPeriod = period;
    }
};

} // namespace

TEST(PivotSummary, TheDialogsDefinitionOpensATemporaryPivotOnlyOnOK)
{
    FakePivot pivot;
    SetPivotService(&pivot);
    const TPivotPeriod period{QDateTime(QDate(2026, 1, 1), QTime(0, 0)), QDateTime(QDate(2026, 1, 31), QTime(0, 0))};
    RunSummary(TXmlElement("root"), true, period);
    EXPECT_EQ(pivot.opened, 1);
    EXPECT_EQ(pivot.seenXml, "<root><xGrouping><fld>town</fld></xGrouping></root>");
    EXPECT_TRUE(pivot.seenModal);
    EXPECT_EQ(pivot.seenPeriod.to, period.to);

    pivot.accept = false;
    RunSummary(TXmlElement("root"), false, period);
    EXPECT_EQ(pivot.opened, 1);
    SetPivotService(nullptr);
}

TEST(PivotSummary, WithoutAnInstalledPivotTheCommandSaysSo)
{
    ASSERT_EQ(GetPivotService(), nullptr);
    try {
        RunSummary(TXmlElement("root"), false, {});
        FAIL() << "no error";
    } catch (const Error& e) {
        EXPECT_EQ(e.message(), "Сводная таблица недоступна.");
    }
}
