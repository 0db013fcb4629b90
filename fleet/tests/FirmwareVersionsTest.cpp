// Firmware file names, the upload's proposal, the version lists and the
// statements of the batch dialog, without a server.

#include "core/data/DataSet.h"
#include "core/data/Field.h"
#include "core/text/Error.h"
#include "fleet/terminal/FirmwareUpload.h"
#include "fleet/terminal/fmFirmwareVersionBatchDialog.h"
#include "fleet/terminal/fmFirmwareVersionDialog.h"


#include <gtest/gtest.h>

using namespace zx;

namespace {

QStringList fwList(std::initializer_list<const char*> names)
{
    QStringList list;
    for (const char* n : names)
        list << QString::fromUtf8(n);
    return list;
}

// A terminal list as loaded: id, the three hardware versions (nullptr: null).
struct FwRow {
    const char* id;
    const char* hardware;
    const char* board;
    const char* qr;
};

// The fields are added in the order of the values array below, which is written by position, so
// the two must stay in step. A nullptr leaves the field null, while "" stores an empty text.
void fwFill(TDataSet& t, std::initializer_list<FwRow> rows)
{
    t.addField(QStringLiteral("id"), TFieldType::Integer);
    t.addField(QStringLiteral("hardware_version"), TFieldType::String, 10);
    t.addField(QStringLiteral("bc_hardware_version"), TFieldType::String, 10);
    t.addField(QStringLiteral("qr_hardware_version"), TFieldType::String, 10);
    t.open();
    for (const FwRow& r : rows) {
        t.append();
        const char* values[] = {r.id, r.hardware, r.board, r.qr};
        for (int i = 0; i < 4; ++i)
            if (values[i])
                t.field(i)->setAsString(QString::fromUtf8(values[i]));
        t.post();
    }
}

// Gives the id, name, type and hardware version of each row as one text; the chosen version is
// left out.
QStringList fwDeviceTexts(const QList<TFirmwareDevice>& devices)
{
    QStringList texts;
    for (const TFirmwareDevice& d : devices)
        texts << QStringLiteral("%1 %2 %3 %4").arg(d.id).arg(d.name).arg(d.deviceType).arg(d.hardwareVersion);
    return texts;
}

} // namespace

// ---- File names

TEST(FirmwareNames, TheUploadProposesTheGreatestVersionAndSkipsNamesWithoutOne)
{
    // By text 2_0.3_9 would come last; by number 100 beats 15 and 9. The name ending in .bin is
    // skipped, and so are names with a missing, signed or non-numeric part or with a number too
    // long for an integer. If no name is left, the proposal is empty.
    const struct {
        QStringList names;
        const char* proposed;
    } cases[] = {
        {fwList({"2_0.3_9", "2_0.3_15", "2_0.3_100", "2_0.3_15.bin"}), "2_0.3_100"},
        {fwList({"2_0.3_15.bin"}), ""},
        {fwList({"3_0.1_4", "3_0.1_12"}), "3_0.1_12"},
        // Equal versions: the first found stays.
        {fwList({"2_0.3_9", "2_0.03_9"}), "2_0.3_9"},
        {fwList({"2_0.x_1", "2_0.3_", "2_0.3_-1", "2_0.", "2_0", "2_0.99999999999999999999_1"}), ""},
        {QStringList(), ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.names.join(QLatin1Char(' ')).toStdString());
        EXPECT_EQ(proposedFirmwareFile(c.names), QString::fromUtf8(c.proposed));
    }
}

TEST(FirmwareNames, VersionListsAreOrderedByNumberNotByText)
{
    const QStringList server = fwList({"2_0.3_100", "2_0.3_15", "2_0.3_9", "2_0.3_15.bin", "2_1.3_15", "12_0.9_9",
                                       "2_0.bad", "2_0.3_15"});
    // Hardware 2.0 takes the names that begin with 2_0. and gives each version once, although
    // 2_0.3_15 is listed twice.
    EXPECT_EQ(firmwareVersionsFor(server, QStringLiteral("2.0")), fwList({"3.9", "3.15", "3.100"}));
    EXPECT_EQ(firmwareVersionsFor(server, QStringLiteral("2.1")), fwList({"3.15"}));
    EXPECT_EQ(firmwareVersionsFor(server, QStringLiteral("9.9")), QStringList());
    // Here whole file names come back and the repeated one stays. The version decides before the
    // hardware: 2_1.3_15 stands ahead of 2_0.3_100, and 12_0.9_9 is last because its version is
    // 9.9.
    EXPECT_EQ(firmwareFilesByVersion(server),
              fwList({"2_0.3_9", "2_0.3_15", "2_0.3_15", "2_1.3_15", "2_0.3_100", "12_0.9_9"}));
    // 3 * 10000 + 100 gives 30100, so the key orders 3.100 after 3.15. A text that is not two
    // plain numbers has no key, not even with a plus sign, which Qt's own number parsing would
    // accept.
    EXPECT_EQ(firmwareVersionKey(QStringLiteral("3.100")), 30100);
    EXPECT_FALSE(firmwareVersionKey(QStringLiteral("3.15.bin")));
    EXPECT_FALSE(firmwareVersionKey(QStringLiteral("3.+1")));
}

TEST(FirmwareNames, AListingAnswerGivesItsNamesAndAMalformedOneRaises)
{
    // The entity in the second name is decoded, and the file element without a name adds nothing.
    EXPECT_EQ(firmwareListingNames(QStringLiteral("<files><file name=\"2_0.3_9\" size=\"3\"/>"
                                                  "<file name=\"a &amp; b\"/><file/></files>")),
              fwList({"2_0.3_9", "a & b"}));
    EXPECT_THROW(firmwareListingNames(QStringLiteral("<files><file name=\"x\">")), Error);
}

// ---- The single terminal's choices

TEST(FirmwareChoices, FieldValuesAndItemsMapBothWays)
{
    EXPECT_EQ(TfmFirmwareVersionDialog::choiceOf(QVariant()), QStringLiteral("Обновление отключено"));
    EXPECT_EQ(TfmFirmwareVersionDialog::choiceOf(QString()), QStringLiteral("Обновление отключено"));
    EXPECT_EQ(TfmFirmwareVersionDialog::choiceOf(QStringLiteral("0")), QStringLiteral("Последняя версия"));
    EXPECT_EQ(TfmFirmwareVersionDialog::choiceOf(QStringLiteral("3.15")), QStringLiteral("3.15"));
    // Turning updates off is stored as null, so an empty text read from the field comes back as
    // null.
    EXPECT_TRUE(TfmFirmwareVersionDialog::valueOf(QStringLiteral("Обновление отключено")).isNull());
    EXPECT_EQ(TfmFirmwareVersionDialog::valueOf(QStringLiteral("Последняя версия")).toString(), QStringLiteral("0"));
    EXPECT_EQ(TfmFirmwareVersionDialog::valueOf(QStringLiteral("3.15")).toString(), QStringLiteral("3.15"));
}

// ---- The batch dialog

TEST(FirmwareBatch, DeviceRowsComeOncePerNameInTypeAndHardwareOrder)
{
    // The number of a device row is the order in which it is first met. Row 301 gives 1 for
    // hardware 2.1 and 2 for board 3.0, row 302 gives 3 and 4, row 303 adds 5 for its display, and
    // later repeats add nothing. The result is then sorted by type and hardware, hence 3, 1, 4, 2,
    // 5. The board column feeds two types: 1.2 is type 2 and 3.0 is type 3.
    TDataSet source;
    fwFill(source, {
                       {"301", "2.1", "3.0", nullptr},
                       {"302", "2.0", "1.2", nullptr},
                       {"303", "2.0", nullptr, "6.0"},
                       {nullptr, "9.9", "9.9", "9.9"}, // no key: not a terminal of the list
                       {"304", "2.0", "3.0", "6.0"},
                       {"305", "", "1.2", nullptr},
                   });
    // Leaves the list on its second row, so the check at the end can tell whether reading the
    // devices moved it.
    source.first();
    source.next();
    QStringList ids;
    const QList<TFirmwareDevice> devices = firmwareDevicesOf(source, QStringLiteral("id"), ids);
    EXPECT_EQ(ids, fwList({"301", "302", "303", "304", "305"}));
    EXPECT_EQ(fwDeviceTexts(devices), fwList({"3 Терминал (v. 2.0) 1 2.0", "1 Терминал (v. 2.1) 1 2.1",
                                              "4 Платёжный модуль (v. 1.2) 2 1.2",
                                              "2 Bianchi Control (v. 3.0) 3 3.0", "5 QR-дисплей (v. 6.0) 4 6.0"}));
    // The list's current row is where it was.
    EXPECT_EQ(source.recNo(), 2);
}

TEST(FirmwareBatch, DeviceRowsFollowTheListsFilter)
{
    TDataSet source;
    fwFill(source, {{"301", "2.1", nullptr, nullptr}, {"302", "2.0", nullptr, nullptr}, {"303", "2.0", "1.2", nullptr}});
    // Rejects 302 only. Hardware 2.0 still gets its row through 303, so the filter shows in the
    // ids.
    source.OnFilterRecord = [](TDataSet& t, TDataSet::TFilterArgs& a) {
        a.accept = t.fieldByName(QStringLiteral("id"))->asInteger() != 302;
    };
    source.setFiltered(true);
    QStringList ids;
    EXPECT_EQ(fwDeviceTexts(firmwareDevicesOf(source, QStringLiteral("id"), ids)),
              fwList({"2 Терминал (v. 2.0) 1 2.0", "1 Терминал (v. 2.1) 1 2.1", "3 Платёжный модуль (v. 1.2) 2 1.2"}));
    EXPECT_EQ(ids, fwList({"301", "303"}));
}

TEST(FirmwareBatch, EachChosenRowIsOneUpdateOverTheListedIds)
{
    const QStringList ids = fwList({"301", "309"});
    const struct {
        int type;
        const char* hardware;
        const char* version;
        const char* sql; // nullptr: no statement
    } cases[] = {
        {1, "2.0", "Последняя версия",
         "update tbTerminal set  preffered_sw_version = '0' where hardware_version = '2.0' and id in (301,309)"},
        {1, "2.0", "Обновление отключено",
         "update tbTerminal set  preffered_sw_version = null where hardware_version = '2.0' and id in (301,309)"},
        {2, "1.2", "2.0",
         "update tbTerminal set  preffered_pm_sw_version = '2.0' where bc_hardware_version = '1.2' and id in "
         "(301,309)"},
        {3, "3.0", "1.12",
         "update tbTerminal set  preffered_bc_sw_version = '1.12' where bc_hardware_version = '3.0' and id in "
         "(301,309)"},
        {4, "6.0", "1.3",
         "update tbTerminal set  preffered_qr_sw_version = '1.3' where qr_hardware_version = '6.0' and id in "
         "(301,309)"},
        // Texts are literals, whatever they hold.
        {1, "2'0", "3'1",
         "update tbTerminal set  preffered_sw_version = '3''1' where hardware_version = '2''0' and id in (301,309)"},
        {1, "2.0", "", nullptr},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.version);
        // The id and the name do not reach the SQL; type, hardware and version do. Types 2 and 3
        // search the same board column but set different ones, and an empty version means the row
        // was left alone and gives no statement.
        const QList<TFirmwareDevice> one{
            {1, QStringLiteral("x"), QString::fromUtf8(c.version), c.type, QString::fromUtf8(c.hardware)}};
        const QStringList sql = firmwareBatchStatements(one, ids);
        if (c.sql)
            EXPECT_EQ(sql, QStringList{QString::fromUtf8(c.sql)});
        else
            EXPECT_TRUE(sql.isEmpty());
    }
}

TEST(FirmwareBatch, ALongListIsSentInThousands)
{
    QStringList ids;
    for (int i = 1; i <= 2001; ++i)
        ids << QString::number(i);
    // The second device has no version and adds no statement, so 2001 ids give three in all: two
    // of 1000 ids and one with the last id alone.
    const QList<TFirmwareDevice> devices{{1, QStringLiteral("a"), QStringLiteral("3.9"), 1, QStringLiteral("2.0")},
                                         {2, QStringLiteral("b"), QString(), 4, QStringLiteral("6.0")}};
    const QStringList sql = firmwareBatchStatements(devices, ids);
    ASSERT_EQ(sql.size(), 3);
    const QString head =
        QStringLiteral("update tbTerminal set  preffered_sw_version = '3.9' where hardware_version = '2.0' and id in (");
    EXPECT_EQ(sql[0], head + ids.mid(0, 1000).join(QLatin1Char(',')) + QLatin1Char(')'));
    EXPECT_EQ(sql[1], head + ids.mid(1000, 1000).join(QLatin1Char(',')) + QLatin1Char(')'));
    EXPECT_EQ(sql[2], head + QStringLiteral("2001)"));
}
