// The monitor's rules that need no window: its SQL, the state buttons, the
// shapes of the tree, the bottom panel and the context menu.

#include "core/data/DataSet.h"
#include "core/data/Field.h"
#include "fleet/kit/MonitorModel.h"

#include <gtest/gtest.h>

#include <optional>

using namespace zx;

namespace {

TMonitorFilter monitorStates(bool ok, bool error, bool disconnected, bool lowProduct)
{
    TMonitorFilter f;
    f.ok = ok;
    f.error = error;
    f.disconnected = disconnected;
    f.lowProduct = lowProduct;
    return f;
}

const char* const kMonitorAdminTree =
    "select  'v' {MO +}{F ||} cast(Main.id as VarChar(10)) as id,  cast(null as varChar(11)) as parent_id,  "
    "Main.id as vm_id,  P.id as point_id,  P.name as point,  P.operator1_employee_id,  S.id as subdivision_id,  "
    "S.name as subdivision,  S.coordinator1_employee_id,  Main.location,  Main.err_descr,  case when "
    "T.isConnected = 0 then T.disconnection_tm end as disconnection_tm,  case when Main.terminal_id is null and "
    "COALESCE(Main.err_descr, '') = '' then 10 when Main.terminal_id is null then 11 when "
    "COALESCE(T.isConnected,0) = 1 then  case when COALESCE(Main.err_descr, '') = '' then 0       when "
    "has_vm_error=1 then 2       else 8  end else  case when COALESCE(Main.err_descr, '') = '' then 1       "
    "when has_vm_error=1 then 3       else 9  end  end as image_index,  Main.name as name,  "
    "Main.power_switched_off from tbVM Main inner join tbUser FirmFilterUser on FirmFilterUser.id = 1 "
    "left join tbVMModel Model on Main.vmModel_id = Model.id left join tbTerminal T on Main.terminal_id = T.id "
    "left join tbPoint P on Main.point_id = P.id left join tbSubdivision S on P.subdivision_id = S.id "
    "where Main.isDeleted = 0 and coalesce(P.isDeleted, 0) = 0 ";

const char* const kMonitorCountHead =
    "select count(*) as cnt,        sum(case when (Main.terminal_id is null or T.isConnected = 1) and "
    "coalesce(Main.err_descr,'')='' then 1 end) as is_ok,        sum(case when Main.terminal_id is not null and "
    "coalesce(T.isConnected, 0) = 0 then 1 end) as is_disconnected,        "
    "sum(case when has_vm_error=1 then 1 end) as is_error,        sum(case when COALESCE(Main.err_descr, '') > '' "
    "and COALESCE(Main.has_vm_error, 0) = 0 then 1 end) as is_low_product from tbVM Main left join tbTerminal T "
    "on Main.terminal_id = T.id left join tbPoint P on Main.point_id = P.id ";

} // namespace

// ---- SQL

TEST(MonitorSql, TheIconListFollowsTheFlagOrderAndIsLeftOutForAllStates)
{
    struct Case {
        TMonitorFilter filter;
        const char* list;
    };
    const Case cases[] = {
        {monitorStates(true, true, true, true), ""},
        {monitorStates(true, false, false, false), "(0,10)"},
        {monitorStates(false, true, false, false), "(2,3)"},
        {monitorStates(false, false, true, false), "(1,3,9)"},
        {monitorStates(false, false, false, true), "(8,9,11)"},
        {monitorStates(true, false, false, true), "(0,10,8,9,11)"},
        {monitorStates(true, true, true, false), "(0,10,1,3,9,2,3)"},
        {monitorStates(false, true, true, true), "(1,3,9,2,3,8,9,11)"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.list);
        EXPECT_EQ(MonitorIconList(c.filter), QLatin1String(c.list));
        const QString sql = MonitorTreeSql(QStringLiteral("admin"), 1, c.filter);
        EXPECT_EQ(sql.contains(QLatin1String("where image_index in")), *c.list != 0);
    }
}

TEST(MonitorSql, TheAdministratorInAnyCaseSeesEveryMachine)
{
    for (const char* login : {"admin", "Admin", "ADMIN"}) {
        SCOPED_TRACE(login);
        EXPECT_EQ(MonitorTreeSql(QLatin1String(login), 1, TMonitorFilter{}), QLatin1String(kMonitorAdminTree));
        EXPECT_EQ(MonitorCountSql(QLatin1String(login), 1),
                  QLatin1String(kMonitorCountHead) + QLatin1String("where Main.isDeleted = 0 and coalesce(P.isDeleted, 0) = 0"));
    }
    // The filter wraps the whole select; the counters ignore it.
    EXPECT_EQ(MonitorTreeSql(QStringLiteral("admin"), 1, monitorStates(false, true, false, false)),
              QLatin1String("select * from (") + QLatin1String(kMonitorAdminTree)
                  + QLatin1String(") Main where image_index in (2,3)"));
}

TEST(MonitorSql, OtherUsersSeeTheirGrantedFirmsAndMachinesInTreeAndCounters)
{
    QString tree = QLatin1String(kMonitorAdminTree);
    tree.replace(QLatin1String("FirmFilterUser.id = 1 "), QLatin1String("FirmFilterUser.id = 7 "));
    tree += QLatin1String(" And (FirmFilterUser.allFirms = 1 or  exists(select id from tbUserFirm where user_id = 7 "
                          "and firm_id = S.firm_id and hasAccess = 1)) And (FirmFilterUser.allVms = 1 or  "
                          "exists(select id from tbUserVm where user_id = 7 and vm_id = Main.id))");
    EXPECT_EQ(MonitorTreeSql(QStringLiteral("smirnov"), 7, TMonitorFilter{}), tree);
    EXPECT_EQ(MonitorTreeSql(QStringLiteral("smirnov"), 7, monitorStates(true, false, false, false)),
              QLatin1String("select * from (") + tree + QLatin1String(") Main where image_index in (0,10)"));
    EXPECT_EQ(MonitorCountSql(QStringLiteral("smirnov"), 7),
              QLatin1String(kMonitorCountHead)
                  + QLatin1String("inner join tbUser FirmFilterUser on FirmFilterUser.id = 7 left join tbSubdivision S "
                                  "on P.subdivision_id = S.id where Main.isDeleted = 0 and coalesce(P.isDeleted, 0) = 0 "
                                  " And (FirmFilterUser.allFirms = 1 or  exists(select id from tbUserFirm where "
                                  "user_id = 7 and firm_id = S.firm_id and hasAccess = 1))  And "
                                  "(FirmFilterUser.allVms = 1 or  exists(select id from tbUserVm where user_id = 7 "
                                  "and vm_id = Main.id)) "));
}

// ---- State buttons

TEST(MonitorStates, ReleasingTheOnlyPressedStatePressesTheNextInTheCycle)
{
    using S = TMonitorState;
    struct Case {
        TMonitorStates down; // after the click
        S clicked;
        TMonitorStates expected;
    };
    const Case cases[] = {
        {{false, false, false, false}, S::Ok, {false, true, false, false}},
        {{false, false, false, false}, S::Error, {false, false, true, false}},
        {{false, false, false, false}, S::Disconnected, {false, false, false, true}},
        {{false, false, false, false}, S::LowProduct, {true, false, false, false}},
        // Another state still pressed: the click stands as it is.
        {{false, false, true, false}, S::Ok, {false, false, true, false}},
        {{true, true, false, true}, S::Disconnected, {true, true, false, true}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(int(c.clicked));
        EXPECT_EQ(MonitorKeepOneState(c.down, c.clicked), c.expected);
    }
}

// ---- Shapes of the tree

namespace {

struct MonitorFixtureRow {
    int vm;
    std::optional<int> point;
    const char* pointName;
    std::optional<int> op;
    std::optional<int> subdivision;
    const char* subdivisionName;
    std::optional<int> coordinator;
    const char* name;
    int image;
};

// Two machines at a point of the north, one at a point without a
// subdivision, one without a point, one at a point of the south.
void fillMonitorFixture(TDataSet& t)
{
    t.addField("id", TFieldType::String, 11);
    t.addField("parent_id", TFieldType::String, 11);
    t.addField("vm_id", TFieldType::Integer);
    t.addField("point_id", TFieldType::Integer);
    t.addField("point", TFieldType::String, 100);
    t.addField("operator1_employee_id", TFieldType::Integer);
    t.addField("subdivision_id", TFieldType::Integer);
    t.addField("subdivision", TFieldType::String, 100);
    t.addField("coordinator1_employee_id", TFieldType::Integer);
    t.addField("image_index", TFieldType::Integer);
    t.addField("name", TFieldType::String, 200);
    t.open();
    const MonitorFixtureRow rows[] = {
        {1, 10, "Вокзал", 7, 100, "Север", 8, "A", 0},
        {2, 10, "Вокзал", 7, 100, "Север", 8, "B", 2},
        {3, 20, "Рынок", {}, {}, nullptr, {}, "C", 1},
        {4, {}, nullptr, {}, {}, nullptr, {}, "D", 10},
        {5, 30, "Парк", {}, 200, "Юг", 9, "E", 8},
    };
    const auto set = [&](const char* field, const std::optional<int>& v) {
        if (v)
            t.fieldByName(QLatin1String(field))->setAsInteger(*v);
    };
    const auto setText = [&](const char* field, const char* v) {
        if (v)
            t.fieldByName(QLatin1String(field))->setAsString(QString::fromUtf8(v));
    };
    for (const MonitorFixtureRow& r : rows) {
        t.append();
        t.fieldByName("id")->setAsString(QStringLiteral("v%1").arg(r.vm));
        t.fieldByName("vm_id")->setAsInteger(r.vm);
        set("point_id", r.point);
        setText("point", r.pointName);
        set("operator1_employee_id", r.op);
        set("subdivision_id", r.subdivision);
        setText("subdivision", r.subdivisionName);
        set("coordinator1_employee_id", r.coordinator);
        setText("name", r.name);
        t.fieldByName("image_index")->setAsInteger(r.image);
        t.post();
    }
}

// "id parent name image" per row, in table order.
QStringList monitorRows(TDataSet& t)
{
    QStringList out;
    for (t.first(); !t.eof(); t.next())
        out << QStringLiteral("%1 %2 %3 %4")
                   .arg(t.fieldByName("id")->asString(), t.fieldByName("parent_id")->asString(),
                        t.fieldByName("name")->asString(), t.fieldByName("image_index")->asString());
    return out;
}

} // namespace

TEST(MonitorShape, TheFourShapesOfTheTree)
{
    struct Case {
        const char* name;
        bool points, subdivisions;
        QStringList rows;
    };
    const Case cases[] = {
        {"flat",
         false,
         false,
         {"v1  Вокзал, A 0", "v2  Вокзал, B 2", "v3  Рынок, C 1", "v4  D 10", "v5  Парк, E 8"}},
        {"points",
         true,
         false,
         {"v1 p10 A 0", "v2 p10 B 2", "v3 p20 C 1", "v4  D 10", "v5 p30 E 8", "p10  Вокзал 4", "p20  Рынок 4",
          "p30  Парк 4"}},
        {"subdivisions",
         false,
         true,
         {"v1 s100 Вокзал, A 0", "v2 s100 Вокзал, B 2", "v3 s Рынок, C 1", "v4  D 10", "v5 s200 Парк, E 8",
          "s100  Север 5", "s   5", "s200  Юг 5"}},
        {"both",
         true,
         true,
         {"v1 p10 A 0", "v2 p10 B 2", "v3 p20 C 1", "v4  D 10", "v5 p30 E 8", "p10 s100 Вокзал 4", "p20 s Рынок 4",
          "p30 s200 Парк 4", "s100  Север 5", "s   5", "s200  Юг 5"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        TDataSet t;
        fillMonitorFixture(t);
        ShapeMonitorTree(t, c.points, c.subdivisions);
        EXPECT_EQ(monitorRows(t), c.rows);
    }
}

TEST(MonitorShape, PointAndSubdivisionRowsCarryTheIdsTheirMenuItemsOpen)
{
    TDataSet t;
    fillMonitorFixture(t);
    ShapeMonitorTree(t, true, true);
    ASSERT_TRUE(t.locate("id", TJValue(QStringLiteral("p10"))));
    EXPECT_EQ(t.fieldByName("point_id")->asInteger(), 10);
    EXPECT_EQ(t.fieldByName("subdivision_id")->asInteger(), 100);
    EXPECT_EQ(t.fieldByName("operator1_employee_id")->asInteger(), 7);
    EXPECT_EQ(t.fieldByName("coordinator1_employee_id")->asInteger(), 8);
    EXPECT_TRUE(t.fieldByName("vm_id")->isNull());
    ASSERT_TRUE(t.locate("id", TJValue(QStringLiteral("s200"))));
    EXPECT_EQ(t.fieldByName("subdivision_id")->asInteger(), 200);
    EXPECT_EQ(t.fieldByName("coordinator1_employee_id")->asInteger(), 9);
    EXPECT_TRUE(t.fieldByName("point_id")->isNull());
    ASSERT_TRUE(t.locate("id", TJValue(QStringLiteral("s"))));
    EXPECT_TRUE(t.fieldByName("subdivision_id")->isNull());
}

// ---- The bottom panel

TEST(MonitorPanel, CountersTakeOneTwoOrThreeRowsByWidth)
{
    // ok, error, low product, disconnected, total
    const std::array<int, 5> widths{60, 50, 70, 40, 100};
    struct Case {
        int W;
        int rows, height;
        std::array<int, 5> left, top;
    };
    const Case cases[] = {
        {400, 1, 28, {21, 94, 157, 240, 293}, {4, 4, 4, 4, 4}},
        {328, 1, 28, {9, 70, 121, 192, 233}, {4, 4, 4, 4, 4}}, // just wide enough
        {300, 2, 52, {24, 100, 166, 252, 104}, {4, 4, 4, 4, 28}},
        {228, 2, 52, {9, 70, 121, 192, 68}, {4, 4, 4, 4, 28}},
        {200, 3, 80, {35, 122, 35, 132, 54}, {4, 4, 24, 24, 48}},
        {50, 3, 80, {8, 68, 8, 78, 0}, {4, 4, 24, 24, 48}}, // no gaps, the total kept on the panel
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.W);
        const TMonitorPanelLayout l = MonitorPanelLayout(c.W, 8, 20, 4, widths);
        EXPECT_EQ(l.rows, c.rows);
        EXPECT_EQ(l.height, c.height);
        EXPECT_EQ(l.left, c.left);
        EXPECT_EQ(l.top, c.top);
    }
}

// ---- The context menu

TEST(MonitorMenu, ItemsFollowTheRowKindAndItsIds)
{
    struct Case {
        const char* name;
        TMonitorMenuRow row;
        QStringList items;
    };
    const Case cases[] = {
        {"machine at a point",
         {"v31", true, true, true, true},
         {"mnVMCard", "mnVmAnalysis", "mnPoint", "mnOperator", "mnPointAnalysis", "mnSubdivision", "mnCoordinator",
          "mnPutToPoint", "mnRemoveFromPoint", "mnNewDocVmService", "mnPointAudit", "mnTotalAudit", "mnDeleteVM",
          "mnMarkVMasDeleted"}},
        {"machine without a point",
         {"v37", false, false, false, false},
         {"mnVMCard", "mnVmAnalysis", "mnPutToPoint", "mnNewDocVmService", "mnTotalAudit", "mnDeleteVM",
          "mnMarkVMasDeleted"}},
        {"point",
         {"p72", true, false, true, false},
         {"mnPoint", "mnPointAnalysis", "mnSubdivision", "mnPointAudit", "mnTotalAudit"}},
        {"subdivision", {"s5", true, true, true, true}, {"mnSubdivision", "mnCoordinator", "mnTotalAudit"}},
        {"subdivision without one", {"s", false, false, false, false}, {"mnTotalAudit"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(MonitorMenuItems(c.row), c.items);
    }
    EXPECT_EQ(MonitorKeyId(QStringLiteral("v31")), 31);
    EXPECT_EQ(MonitorKeyId(QStringLiteral("s")), 0);
}

TEST(MonitorHint, EmptyLinesAreLeftOut)
{
    EXPECT_EQ(MonitorHint("A", "", "", ""), "A");
    EXPECT_EQ(MonitorHint("A", "Холл", "", "01.02.2024 10:00"), "A\nХолл\nТерминал отсоединён 01.02.2024 10:00");
    EXPECT_EQ(MonitorHint("A", "", "Нет воды", ""), "A\nНет воды");
}
