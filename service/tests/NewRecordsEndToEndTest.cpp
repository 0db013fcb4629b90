// The service's directory, the machine settings templates, takes a record made
// from scratch: its card opened as new, only what the user must give filled
// (with one sale line), saved, and the rows found on zx-server.

#include "core/data/Field.h"
#include "framework/forms/fmCard.h"
#include "mainwindow/tests/NewRecordFill.h"
#include "service/tests/ServiceSuite.h"
#include "testsupport/SuiteLabels.h"

#include <gtest/gtest.h>

ZX_SUITE_LABELS(ServiceNewRecordsEndToEnd, "e2e");

using namespace zx;
using namespace zx::test;

namespace {

const TNewRecordCase kServiceCases[] = {
    {"fiVMStgTemplCard",
     "tbVMStgTempl",
     {{"name", "Шаблон настроек с нуля"}},
     "Ассортимент",
     {{"cell", "1"}, {"new_nomenclature", "select first 1 id, name from tbNomenclature where isFolder = 0 order by id"}}},
};

// Writes records.
class ServiceNewRecordsEndToEnd : public ServiceSuite {
public:
    static void SetUpTestSuite() { startServer(); }
};

TEST_F(ServiceNewRecordsEndToEnd, EveryDirectoryCardSavesARecordMadeFromScratch)
{
    TfmMain main(context);
    main.show();
    for (const TNewRecordCase& c : kServiceCases) {
        SCOPED_TRACE(c.card);
        TfmCard* card = openCard(c.card, QString());
        ASSERT_TRUE(card);
        const QString id = ExpectNewRecordSaved(*card, admin, c);
        if (c.page)
            EXPECT_EQ(value(QStringLiteral("select count(*) from tbVmStgTemplSale where vmStgTempl_id = ") + id),
                      QStringLiteral("1"));
        card->close();
    }
}

} // namespace
