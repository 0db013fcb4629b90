// The client search over loaded rows: phone digits, matching by names,
// e-mail and phones, the cap of ten clients, the tree rows it gives.

#include "logistics/crm/CrmClientSearchData.h"

#include <QRegularExpression>
#include <QStringList>

#include <gtest/gtest.h>

using namespace zx;

namespace {

QStringList ids(const std::vector<TCrmSearchRow>& rows)
{
    QStringList list;
    for (const TCrmSearchRow& row : rows)
        list << row.id;
    return list;
}

const TCrmSearchRow* row(const std::vector<TCrmSearchRow>& rows, const QString& id)
{
    for (const TCrmSearchRow& r : rows)
        if (r.id == id)
            return &r;
    return nullptr;
}

TCrmClientSearchData sample()
{
    TCrmClientSearchData data;
    data.load({{2, "Ромашка", "ООО \"Ромашка\"", "+7 495 200-10-10", "office@romashka.example"},
               {3, " Кафе O'Brien ", "кафе o'brien", "+7 499 266-00-02", ""},
               {8, "Перспектива", "", "8 (495) 300-00-08, доб. 12", ""}},
              {{1, 2, "Смирнова Ольга", "+7 495 200-10-11", "+7 916 100-00-01", "smirnova@romashka.example"},
               {2, 2, "Козлов Игорь", "", "8-916-100-00-02", ""},
               {3, 3, "Патрик О'Брайен", "", "+7 903 555-00-03", "patrick@mail.example"},
               // the client of this one is not loaded (a folder, or not the user's)
               {4, 99, "Сидоров Пётр", "+7 903 555-00-04", "", "sidorov@mail.example"}});
    return data;
}

} // namespace

struct DigitsCase {
    const char* text;
    const char* digits;
};

class PhoneDigits : public ::testing::TestWithParam<DigitsCase> {};

TEST_P(PhoneDigits, KeepDigitsOfANumberAndNothingOfOtherText)
{
    const DigitsCase c = GetParam();
    EXPECT_EQ(phoneDigits(QString::fromUtf8(c.text)), QString::fromUtf8(c.digits)) << c.text;
}

INSTANTIATE_TEST_SUITE_P(Cases, PhoneDigits,
                         ::testing::Values(DigitsCase{"+7 (916) 100-00-01", "79161000001"},
                                           DigitsCase{"8-916-100", "8916100"}, DigitsCase{"916", "916"},
                                           DigitsCase{"  ( ) ", ""}, DigitsCase{"916a", ""},
                                           DigitsCase{"916.100", ""}, DigitsCase{"доб. 12", ""},
                                           DigitsCase{"", ""}));

TEST(ClientSearch, FindsByPartOfAnEMailClientsAndContactPersons)
{
    const TCrmClientSearchData data = sample();
    EXPECT_EQ(ids(data.search("ROMASHKA.ex")), QStringList({"c2", "p1", "p2"}));
    // Through a contact person's address alone, with all the client's people.
    EXPECT_EQ(ids(data.search("patrick@")), QStringList({"c3", "p3"}));
}

TEST(ClientSearch, ComparesPhonesByTheirDigitsWhateverTheSeparators)
{
    const TCrmClientSearchData data = sample();
    // Козлов's mobile is written with hyphens; the text with brackets and
    // blanks finds it.
    EXPECT_EQ(ids(data.search("(916) 100-00 02")), QStringList({"c2", "p1", "p2"}));
    // A client's phones field holding a number and an extension.
    EXPECT_EQ(ids(data.search("(495) 300-00")), QStringList({"c8"}));
    // Digits are never matched across two numbers of one field.
    EXPECT_TRUE(data.search("0812").empty());
    // A letter makes the text no phone: "916" would match, "916a" does not.
    EXPECT_TRUE(data.search("916a").empty());
}

TEST(ClientSearch, ShowsTheFullNameOnlyWhenItDiffersIgnoringCase)
{
    const std::vector<TCrmSearchRow> rows = sample().search("а");
    ASSERT_NE(row(rows, "c2"), nullptr);
    EXPECT_EQ(row(rows, "c2")->name, "Ромашка [ООО \"Ромашка\"]");
    ASSERT_NE(row(rows, "c3"), nullptr);
    EXPECT_EQ(row(rows, "c3")->name, "Кафе O'Brien");
    EXPECT_EQ(row(rows, "c3")->imgInd, 0);
}

TEST(ClientSearch, ContactRowsJoinTheirPhonesAndSitUnderTheirClient)
{
    const std::vector<TCrmSearchRow> rows = sample().search("Ромашка");
    const TCrmSearchRow* smirnova = row(rows, "p1");
    ASSERT_NE(smirnova, nullptr);
    EXPECT_EQ(smirnova->parentId, "c2");
    EXPECT_EQ(smirnova->phones, "+7 495 200-10-11, +7 916 100-00-01");
    EXPECT_EQ(smirnova->imgInd, 1);
    EXPECT_EQ(row(rows, "p2")->phones, "8-916-100-00-02");
}

TEST(ClientSearch, AContactPersonOfAClientNotLoadedGivesNoRow)
{
    EXPECT_TRUE(sample().search("Сидоров").empty());
    EXPECT_TRUE(sample().search("").empty());
}

TEST(ClientSearch, StopsAtTenClientsTheEleventhIsNotShown)
{
    std::vector<TCrmSearchClient> clients;
    std::vector<TCrmSearchContact> contacts;
    for (int i = 1; i <= 11; ++i) {
        clients.push_back({i, QStringLiteral("Аптека %1").arg(i), "", "", ""});
        contacts.push_back({100 + i, i, QStringLiteral("Лицо %1").arg(i), "", "", ""});
    }
    // A twelfth client found only through its contact person comes after
    // the ten found by name and is left out too.
    clients.push_back({12, "Другой", "", "", ""});
    contacts.push_back({112, 12, "Аптекарь", "", "", ""});
    TCrmClientSearchData data;
    data.load(clients, contacts);
    const QStringList found = ids(data.search("аптек"));
    EXPECT_EQ(found.filter(QRegularExpression("^c")).size(), 10);
    EXPECT_FALSE(found.contains("c11"));
    EXPECT_FALSE(found.contains("c12"));
    EXPECT_TRUE(found.contains("p110"));
    EXPECT_FALSE(found.contains("p111"));
}

TEST(ClientSearch, KeepsTheOrderOfTheQuery)
{
    TCrmClientSearchData data;
    data.load({{5, "Бета", "", "", ""}, {4, "Альфа", "", "", ""}}, {{9, 4, "Бета-менеджер", "", "", ""}});
    // Clients found by their own texts first, then those found through a
    // contact person.
    EXPECT_EQ(ids(data.search("бета")), QStringList({"c5", "c4", "p9"}));
}
