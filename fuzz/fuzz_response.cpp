// A response frame as the server sends it, read into a batch of one to three
// requests. The first input byte picks the request count; the rest is the
// frame, which must echo request number 1.
#include "core/wire/Request.h"
#include "core/wire/Wire.h"

#include <cstdint>
#include <cstdlib>
#include <memory>
#include <vector>

namespace {

class StoringSink : public zx::TResultSetSink {
public:
    void beginLoad() override
    {
        check(!loading);
        loading = true;
        fields = 0;
        rows.clear();
    }
    void defineField(const QString&, int, zx::TFieldType, int) override { ++fields; }
    void beginRows() override {}
    void beginRow() override { rows.emplace_back(); }
    void cell(int column, const zx::TWireCell& value) override
    {
        check(!rows.empty() && column == int(rows.back().size()) && column < fields);
        rows.back().push_back(value.toValue());
    }
    void endRow() override { check(int(rows.back().size()) == fields); }
    void endLoad(bool) override
    {
        check(loading);
        loading = false;
        ++loads;
    }
    void afterResponse() override
    {
        check(!loading && loads > 0);
        ++afters;
    }

    bool loading = false;
    int fields = 0;
    int loads = 0;
    int afters = 0;
    std::vector<std::vector<zx::TJValue>> rows;

private:
    static void check(bool ok)
    {
        if (!ok)
            std::abort();
    }
};

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const int requests = size > 0 ? 1 + data[0] % 3 : 1;
    const QByteArrayView frame = size > 0 ? QByteArrayView(reinterpret_cast<const char*>(data) + 1, qsizetype(size - 1))
                                          : QByteArrayView();

    // request 0 has one dataset, request 1 two, request 2 none (its result
    // sets are skipped)
    std::vector<std::unique_ptr<StoringSink>> sinks;
    zx::TRequestBatch batch;
    for (int r = 0; r < requests; ++r) {
        zx::TRequest* req = batch.addRequest(nullptr, uint16_t(r));
        for (int d = 0; d < (r == 2 ? 0 : r + 1); ++d) {
            sinks.push_back(std::make_unique<StoringSink>());
            req->addDataset(sinks.back().get());
        }
    }

    zx::TMemorySource source(frame);
    zx::TWireReader reader(source);
    zx::TResponseReadState state;
    bool ok = false;
    try {
        zx::ReadResponse(reader, batch, 1, 30, state);
        ok = true;
    } catch (const zx::Error&) {
    }

    for (const auto& sink : sinks) {
        if (sink->loading || sink->afters > 1 || (ok && sink->loads > 0 && sink->afters != 1))
            std::abort();
        if (sink->loads > 0 && !state.datasetsFilling)
            std::abort();
    }
    if (ok) {
        // what callers do next: read the results by index and as text
        for (int r = 0; r < batch.count(); ++r) {
            zx::TRequest* req = batch.request(r);
            for (int i = 0; i < req->resultParamCount(); ++i) {
                const zx::TJValue& v = req->resultParam(i);
                (void)v.toString();
                try {
                    (void)v.toInt64();
                    (void)v.toDateTime();
                } catch (const zx::Error&) {
                }
            }
        }
    }
    return 0;
}
