// The server's own SIM: the balance it asks of the operator by itself every
// period of the modem setting, written into the setting as the dialog reads it.

#include "appserver/simulator/modem/ServerModem.h"
#include "appserver/simulator/tests/FreshDemoServer.h"
#include "core/text/ValueXml.h"
#include "testsupport/SuiteLabels.h"

#include <QDateTime>

#include <gtest/gtest.h>

// Runs periodicRequest against a demo server's database with the clock passed in, so whole days go
// by without waiting. Each test stores a setting, makes one or more passes at chosen moments and
// checks the returned flag; two of them also read the setting back. The stored XML is the only
// state the tests carry from one pass to the next, so a pass's outcome depends on what the
// previous one committed.
ZX_SUITE_LABELS(ServerModemBalance, "e2e");

using namespace zx;
using namespace zx::test;

namespace {

class ServerModemBalance : public FreshDemoServer {
protected:
    // Replaces the whole value, so a last_request left by an earlier pass disappears too. It is an
    // update, so the row for 1007 must already exist.
    void setModem(const QString& xml)
    {
        TFbTransaction tr = db->startTransaction();
        db->execute(tr, "update tbConst set constValue = ? where constType = 1007", {TJValue(xml)});
        tr.commit();
    }
    TXmlElement modem() { return TValueXml::read(row(QStringLiteral("select constValue from tbConst where constType = 1007"))); }
    // Commits even when nothing was asked. The result says whether a request was made, not whether
    // it succeeded.
    bool pass(const QDateTime& at, const std::optional<QString>& fault = std::nullopt)
    {
        TFbTransaction tr = db->startTransaction();
        const bool asked = TServerModem::periodicRequest(tr, fault, at);
        tr.commit();
        return asked;
    }
};

} // namespace

TEST_F(ServerModemBalance, TheServerAsksOncePerPeriodAndKeepsTheRestOfTheSetting)
{
    const QDateTime at(QDate(2026, 12, 16), QTime(9, 0));
    setModem(QStringLiteral("<root><profile_id>1</profile_id><period>24</period><note>kept</note></root>"));
    ASSERT_TRUE(pass(at));
    TXmlElement m = modem();
    EXPECT_EQ(m.childText(QStringLiteral("last_request")), QStringLiteral("16.12.2026 09:00:00"));
    // The operator's text has a decimal comma, while the stored number has a point.
    EXPECT_EQ(m.childText(QStringLiteral("balance")), QStringLiteral("123.45"));
    EXPECT_EQ(m.childText(QStringLiteral("balance_text")), QStringLiteral("Баланс: 123,45 р."));
    EXPECT_EQ(m.childText(QStringLiteral("note")), QStringLiteral("kept"));
    // Within the period nothing; after it the next request.
    EXPECT_FALSE(pass(at.addSecs(23 * 3600)));
    // The period counts in hours and its end is inclusive: 24 * 3600 seconds is exactly 24 hours.
    // This also shows that the refused pass at 23 hours did not move last_request.
    EXPECT_TRUE(pass(at.addSecs(24 * 3600)));
    EXPECT_EQ(modem().childText(QStringLiteral("last_request")), QStringLiteral("17.12.2026 09:00:00"));
}

TEST_F(ServerModemBalance, NothingIsAskedWithoutAProfileAUssdOrAPeriod)
{
    const QDateTime at(QDate(2026, 12, 16), QTime(9, 0));
    // The last two inputs, empty and malformed XML, must yield false rather than an exception.
    for (const char* xml : {"<root><profile_id>1</profile_id><period>0</period></root>",
                            "<root><profile_id>0</profile_id><period>24</period></root>",
                            "<root><profile_id>3</profile_id><period>24</period></root>", "", "<root><broken>"}) {
        setModem(QString::fromUtf8(xml));
        EXPECT_FALSE(pass(at)) << xml;
    }
}

TEST_F(ServerModemBalance, ABrokenModemsFailureIsTheAnswerOfItsRequest)
{
    const QDateTime at(QDate(2026, 12, 16), QTime(9, 0));
    setModem(QStringLiteral("<root><profile_id>1</profile_id><period>6</period></root>"));
    // The pass still returns true with a fault, and the fault text takes the place of the
    // operator's answer.
    ASSERT_TRUE(pass(at, QStringLiteral("Нет регистрации в сети")));
    EXPECT_EQ(modem().childText(QStringLiteral("balance_text")), QStringLiteral("Нет регистрации в сети"));
    // The next try waits its period.
    EXPECT_FALSE(pass(at.addSecs(3600)));
}
