// The collections report's walk over service documents without a server:
// which documents make a row, what a row sums, and the differences between
// collected, handed-in and sold cash.

#include "analysis/collections/CollectionWalk.h"
#include "core/data/DataSet.h"
#include "core/data/Field.h"

#include <gtest/gtest.h>

#include <map>
#include <optional>

using namespace zx;

namespace {

using Values = std::map<QString, std::optional<double>>;

// A document of a machine: its kind and the values given; the other summed
// fields empty.
struct Doc {
    qint64 id;
    qint64 vm;
    int kind;
    Values values;
};

// Source and result get the same layout, so a value can be read from the result under the name it
// was written with. The fields must all be added before the set is opened.
void defineFields(TDataSet& d)
{
    d.addField(QStringLiteral("id"), TFieldType::Integer);
    d.addField(QStringLiteral("vm_id"), TFieldType::Integer);
    d.addField(QStringLiteral("vmServiceKind_id"), TFieldType::Integer);
    d.addField(QStringLiteral("docNo"), TFieldType::String, 20);
    // The fixture takes the summed fields from the walk's own list, so a test can only fill a name
    // that is in that list or is added by hand here.
    for (const QString& name : CollectionAccumulatedFields())
        d.addField(name, TFieldType::Float);
    // The three deviation fields are added separately from the summed list. No test gives them a
    // value in the source, so whatever the result holds there was computed by the walk.
    for (const char* name : {"dev_overpay", "dev_lack", "dev_dev"})
        d.addField(QLatin1String(name), TFieldType::Float);
    d.open();
}

// Builds the source, runs the walk in the constructor and keeps both sets, so a test reads the
// outcome straight away. Documents are appended in the order given, and the tests list them by
// machine and then by id.
struct Walk {
    TDataSet source, result;
    explicit Walk(const std::vector<Doc>& docs)
    {
        defineFields(source);
        defineFields(result);
        for (const Doc& doc : docs) {
            source.append();
            source.fieldByName(QStringLiteral("id"))->setValue(TJValue(doc.id));
            source.fieldByName(QStringLiteral("vm_id"))->setValue(TJValue(doc.vm));
            source.fieldByName(QStringLiteral("vmServiceKind_id"))->setValue(TJValue(doc.kind));
            source.fieldByName(QStringLiteral("docNo"))->setValue(TJValue(QStringLiteral("ОБ-%1").arg(doc.id)));
            // A value of nullopt is skipped and its field stays empty. That is how a case says
            // that nothing was handed in, as opposed to 0 handed in.
            for (const auto& [name, value] : doc.values)
                if (value)
                    source.fieldByName(name)->setAsFloat(*value);
            source.post();
        }
        WalkCollections(source, result);
    }
    std::vector<qint64> ids()
    {
        std::vector<qint64> out;
        for (int r = 0; r < result.recordCount(); ++r)
            out.push_back(result.fieldByName(QStringLiteral("id"))->valueAt(result.recordAt(r)).toInt64());
        return out;
    }
    // Empty: nullopt.
    std::optional<double> at(int row, const char* name)
    {
        // Emptiness is tested on the record before the conversion to double, so that an
        // expectation can tell an empty field from 0.
        const TField* f = result.fieldByName(QLatin1String(name));
        const TBookmark rec = result.recordAt(row);
        if (f->isNullAt(rec))
            return std::nullopt;
        return f->valueAt(rec).toDouble();
    }
};

// Kinds 3 and 4 close a row, kinds 1 and 2 only add to the next one. The collection's own amounts
// count too: 100 + 50 + 10 = 160 for document 3, then 30 + 5 = 35 for document 5. The 999 of
// document 6 has no collection after it and shows nowhere.
TEST(CollectionWalk, ACollectionSumsTheMachinesDocumentsSinceThePreviousOne)
{
    // Machine 1: two loadings, a collection, a loading, a collection, a
    // loading after the last collection. Machine 2: a loading only.
    Walk w({{1, 1, 2, {{"sale_total_amount", 100}, {"total_quantity", 4}}},
            {2, 1, 1, {{"sale_total_amount", 50}, {"card_out", 7}}},
            {3, 1, 3, {{"sale_total_amount", 10}, {"collected_amount", 160}}},
            {4, 1, 2, {{"sale_total_amount", 30}}},
            {5, 1, 4, {{"sale_total_amount", 5}, {"collected_amount", 35}}},
            {6, 1, 2, {{"sale_total_amount", 999}}},
            {7, 2, 2, {{"sale_total_amount", 70}}}});
    EXPECT_EQ(w.ids(), (std::vector<qint64>{3, 5})) << "a row per collection, none for machine 2";
    EXPECT_EQ(w.at(0, "sale_total_amount"), 160);
    EXPECT_EQ(w.at(0, "total_quantity"), 4);
    EXPECT_EQ(w.at(0, "card_out"), 7);
    EXPECT_EQ(w.at(1, "sale_total_amount"), 35) << "only what came after the first collection";
    // Neither document 4 nor document 5 gives card_out, and the 7 of document 2 went into the
    // first row.
    EXPECT_EQ(w.at(1, "card_out"), 0) << "a summed field is 0, not empty";
    EXPECT_EQ(w.result.fieldByName(QStringLiteral("docNo"))->valueAt(w.result.recordAt(1)).toString(),
              QStringLiteral("ОБ-5"))
        << "the other fields are the collection's own";
}

// The second row is 20 + 1 = 21. If the sums were not reset at the change of machine, the 500 left
// over from machine 1 would make it 521.
TEST(CollectionWalk, ANewMachineStartsFromNothing)
{
    // Machine 1's loading after its collection must not reach machine 2's.
    Walk w({{1, 1, 3, {{"sale_total_amount", 10}}},
            {2, 1, 2, {{"sale_total_amount", 500}}},
            {3, 2, 2, {{"sale_total_amount", 20}}},
            {4, 2, 3, {{"sale_total_amount", 1}}}});
    EXPECT_EQ(w.ids(), (std::vector<qint64>{1, 4}));
    EXPECT_EQ(w.at(1, "sale_total_amount"), 21);
}

// Each field gets 1.25 twice from loadings and 2 from the collection, 4.5 in all. These numbers
// are exact in binary, so the sums can be compared without a tolerance.
TEST(CollectionWalk, EveryOneOfTheEighteenFieldsIsSummed)
{
    std::vector<Doc> docs;
    Values ones, twos;
    for (const QString& name : CollectionAccumulatedFields()) {
        ones[name] = 1.25;
        twos[name] = 2;
    }
    Walk w({{1, 1, 2, ones}, {2, 1, 2, ones}, {3, 1, 4, twos}});
    ASSERT_EQ(w.result.recordCount(), 1);
    EXPECT_EQ(CollectionAccumulatedFields().size(), 18);
    for (const QString& name : CollectionAccumulatedFields()) {
        // This one is a difference and not a plain sum: collected and handed in are both 4.5 here,
        // and an equal pair leaves the field empty.
        if (name == QLatin1String("collected_minus_delivered"))
            continue;
        EXPECT_EQ(w.at(0, name.toLatin1().constData()), 4.5) << name.toStdString();
    }
}

// In these cases dev_dev is handed in minus sold, with nothing handed in counting as 0. Below zero
// its size also goes to dev_lack, above zero to dev_overpay, and the other stays empty. For the
// shortage, 250 - 300 gives -50 and a lack of 50. The collected difference is 300 - 250 = 50, and
// it is empty when the two amounts agree.
TEST(CollectionWalk, TheDifferencesBetweenCollectedHandedInAndSold)
{
    struct Case {
        const char* what;
        double sold, collected;
        std::optional<double> delivered;
        std::optional<double> collectedMinusDelivered, lack, overpay;
        double dev;
    } cases[] = {
        {"handed in exactly", 300, 300, 300, std::nullopt, std::nullopt, std::nullopt, 0},
        {"a shortage", 300, 300, 250, 50, 50, std::nullopt, -50},
        {"a surplus", 300, 320, 320, std::nullopt, std::nullopt, 20, 20},
        {"nothing handed in", 300, 300, std::nullopt, 300, 300, std::nullopt, -300},
        {"collected more than handed in, sold as handed in", 300, 310, 300, 10, std::nullopt, std::nullopt, 0},
    };
    for (const Case& c : cases) {
        Walk w({{1, 1, 3,
                 {{"sale_total_amount", c.sold}, {"collected_amount", c.collected}, {"delivered_to_cash", c.delivered}}}});
        ASSERT_EQ(w.result.recordCount(), 1) << c.what;
        EXPECT_EQ(w.at(0, "collected_minus_delivered"), c.collectedMinusDelivered) << c.what;
        EXPECT_EQ(w.at(0, "dev_lack"), c.lack) << c.what;
        EXPECT_EQ(w.at(0, "dev_overpay"), c.overpay) << c.what;
        EXPECT_EQ(w.at(0, "dev_dev"), c.dev) << c.what;
    }
}

TEST(CollectionWalk, EmptySourceOrNoCollectionGivesNoRows)
{
    Walk none({});
    EXPECT_EQ(none.result.recordCount(), 0);
    // Kinds 1 and 2 alone never close a row, so their sums are dropped at the end of the source.
    Walk loadings({{1, 1, 1, {{"sale_total_amount", 10}}}, {2, 1, 2, {{"sale_total_amount", 20}}}});
    EXPECT_EQ(loadings.result.recordCount(), 0);
}

TEST(CollectionWalk, TheResultIsEmptiedFirst)
{
    Walk w({{1, 1, 3, {{"sale_total_amount", 10}}}});
    // The constructor has already walked once into the same result. A walk that only appended
    // would leave two rows.
    WalkCollections(w.source, w.result);
    EXPECT_EQ(w.result.recordCount(), 1);
}

} // namespace
