// Whole-process tool: the CRM client search over 20,000 clients and 40,000
// contact persons on zx-server (bench/crmsearch).
//
// 1. One search pass (a text that matches nothing, so every row is read, and
//    a phone number) against a bare case-insensitive scan of the same texts.
// 2. The dialog's load (both statements in one batch, the rows taken into
//    the search's own copy) against the bare fetch of the two statements.
// Each in interleaved runs; the figures are ratios to the peer.

#include "bench/BenchKit.h"
#include "bench/FormBenchKit.h"
#include "core/connection/SystemRequests.h"
#include "core/data/Field.h"
#include "core/data/JTable.h"
#include "core/text/Error.h"
#include "logistics/crm/CrmClientSearch.h"
#include "logistics/crm/CrmClientSearchData.h"

#include <QElapsedTimer>
#include <QTemporaryDir>

#include <cstdio>

using namespace zx;
using namespace zx::bench;

namespace {

constexpr int kRowsPerBlock = 2000;
constexpr int kPasses = 20;

void createRows(TJClient& c, int clients)
{
    fillInBlocks(c, clients, kRowsPerBlock, [](int first, int last) {
        return QStringLiteral("execute block as declare n integer = %1; begin "
                              "while (n <= %2) do begin "
                              "insert into tbClient (id, isFolder, name, fullName, phones, email) "
                              "values (100000 + :n, 0, 'Клиент номер ' || :n, 'ООО \"Клиент номер ' || :n || '\"', "
                              "'+7 (495) ' || lpad(mod(:n, 1000), 3, '0') || '-' || lpad(mod(:n, 89), 2, '0') || '-10', "
                              "'client' || :n || '@mail.example'); "
                              "insert into tbContactPerson (id, client_id, name, phone, mobilePhone, email) "
                              "values (200000 + 2 * :n, 100000 + :n, 'Иванов Сотрудник ' || :n, "
                              "'8 495 ' || lpad(mod(:n, 997), 3, '0') || ' 20 20', '+7-916-' || lpad(:n, 7, '0'), "
                              "'ivanov' || :n || '@mail.example'); "
                              "insert into tbContactPerson (id, client_id, name, phone, mobilePhone, email) "
                              "values (200001 + 2 * :n, 100000 + :n, 'Петрова Сотрудница ' || :n, null, "
                              "'8(926)' || lpad(:n, 7, '0'), null); "
                              "n = n + 1; end end")
            .arg(first)
            .arg(last);
    });
}

// The peer of a search pass: the same texts read without any preparation,
// each compared as the search would, and the matches counted.
int bareScan(const std::vector<TCrmSearchClient>& clients, const std::vector<TCrmSearchContact>& contacts,
             const QString& text)
{
    int found = 0;
    for (const TCrmSearchClient& c : clients)
        if (c.name.contains(text, Qt::CaseInsensitive) || c.fullName.contains(text, Qt::CaseInsensitive)
            || c.email.contains(text, Qt::CaseInsensitive) || c.phones.contains(text))
            ++found;
    for (const TCrmSearchContact& p : contacts)
        if (p.name.contains(text, Qt::CaseInsensitive) || p.email.contains(text, Qt::CaseInsensitive)
            || p.phone.contains(text) || p.mobilePhone.contains(text))
            ++found;
    return found;
}

} // namespace

int main(int argc, char* argv[])
{
    FormBenchApplication app(argc, argv, "zx_bench_crmsearch");
    int rows = 20000;
    const CommonOptions o = parseRunsAndRows(app.arguments(), "zx_bench_crmsearch", rows);

    QTemporaryDir temp;
    try {
        Server process(o.server, temp.path(), o.sqlDir);
        TJClient client;
        prepare(client, process.port());
        createRows(client, rows);

        const QStringList queries = TfmCrmClientSearch::loadQueries(client.login(), client.getUserID());
        TfmCrmClientSearch dialog(client);
        dialog.refresh();

        // The rows as loaded, for the bare scan.
        std::vector<TCrmSearchClient> clients;
        std::vector<TCrmSearchContact> contacts;
        {
            TJTable c;
            TJTable p;
            c.JClient = &client;
            p.JClient = &client;
            c.SQL = {queries[0]};
            p.SQL = {queries[1]};
            TSystemRequests(client).selectTables({&c, &p}, kTimeoutSec);
            for (c.first(); !c.eof(); c.next())
                clients.push_back({c.field(0)->asLargeInt(), c.field(1)->asString(), c.field(2)->asString(),
                                   c.field(3)->asString(), c.field(4)->asString()});
            for (p.first(); !p.eof(); p.next())
                contacts.push_back({p.field(0)->asLargeInt(), p.field(1)->asLargeInt(), p.field(2)->asString(),
                                    p.field(3)->asString(), p.field(4)->asString(), p.field(5)->asString()});
        }
        if (int(contacts.size()) < 2 * rows)
            fail(QStringLiteral("%1 contact persons loaded of %2").arg(contacts.size()).arg(2 * rows));

        const QStringList texts = {QStringLiteral("нет такого текста"), QStringLiteral("916 000 12")};
        for (const QString& text : texts) {
            std::vector<double> ours, peer;
            for (int run = 1; run <= o.runs; ++run) {
                double s = 0, b = 0;
                inTurns(
                    run,
                    [&] {
                        QElapsedTimer t;
                        t.start();
                        int n = 0;
                        for (int i = 0; i < kPasses; ++i)
                            n += bareScan(clients, contacts, text);
                        b = double(t.nsecsElapsed()) / 1e9 / kPasses;
                        if (n < 0)
                            fail(QStringLiteral("impossible"));
                    },
                    [&] {
                        QElapsedTimer t;
                        t.start();
                        size_t n = 0;
                        for (int i = 0; i < kPasses; ++i)
                            n += dialog.data().search(text).size();
                        s = double(t.nsecsElapsed()) / 1e9 / kPasses;
                        if (n > size_t(kPasses) * 1000)
                            fail(QStringLiteral("impossible"));
                    });
                ours.push_back(s);
                peer.push_back(b);
                std::printf("run %d search '%s': %.2f ms, bare scan %.2f ms, ratio %.2f\n", run, qPrintable(text),
                            s * 1000, b * 1000, s / b);
            }
            std::printf("median search '%s': %.2f ms, bare scan %.2f ms, ratio %.2f\n", qPrintable(text),
                        median(ours) * 1000, median(peer) * 1000, median(ours) / median(peer));
        }

        std::vector<double> ours, peer;
        for (int run = 1; run <= o.runs; ++run) {
            double l = 0, f = 0;
            inTurns(
                run,
                [&] {
                    QElapsedTimer t;
                    t.start();
                    TJTable c;
                    TJTable p;
                    c.JClient = &client;
                    p.JClient = &client;
                    c.SQL = {queries[0]};
                    p.SQL = {queries[1]};
                    TSystemRequests(client).selectTables({&c, &p}, kTimeoutSec);
                    f = double(t.nsecsElapsed()) / 1e9;
                },
                [&] {
                    QElapsedTimer t;
                    t.start();
                    dialog.refresh();
                    l = double(t.nsecsElapsed()) / 1e9;
                });
            ours.push_back(l);
            peer.push_back(f);
            std::printf("run %d load: %.1f ms, bare fetch %.1f ms, ratio %.2f\n", run, l * 1000, f * 1000, l / f);
        }
        std::printf("median load: %.1f ms, bare fetch %.1f ms, ratio %.2f\n", median(ours) * 1000,
                    median(peer) * 1000, median(ours) / median(peer));
        client.disconnect();
    } catch (const Error& e) {
        fail(e.message());
    }
    return 0;
}
