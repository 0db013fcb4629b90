// Result sets come straight off the socket: whatever the bytes, reading one
// must end in a result or a zx::Error, never in a crash or a leak.
#include "core/wire/Wire.h"

#include <cstdint>
#include <cstdlib>
#include <vector>

namespace {

// Keeps every cell and checks the order of the calls it receives.
class CheckingSink : public zx::TResultSetSink {
public:
    void beginLoad() override { expect(state == Idle); state = Loading; }
    void defineField(const QString& name, int, zx::TFieldType, int size) override
    {
        expect(state == Loading && !name.isEmpty() && size >= 0 && size <= zx::kMaxFieldSize);
        ++fields;
    }
    void beginRows() override { expect(state == Loading); state = Rows; }
    void beginRow() override
    {
        expect(state == Rows);
        row.clear();
    }
    void cell(int column, const zx::TWireCell& value) override
    {
        expect(state == Rows && column == int(row.size()) && column < fields);
        row.push_back(value.toValue());
    }
    void endRow() override
    {
        expect(int(row.size()) == fields);
        cells += row.size();
    }
    void endLoad(bool) override { expect(state != Idle && state != Ended); state = Ended; }

    enum { Idle, Loading, Rows, Ended } state = Idle;
    int fields = 0;
    size_t cells = 0;
    std::vector<zx::TJValue> row;

private:
    static void expect(bool ok)
    {
        if (!ok)
            std::abort();
    }
};

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const QByteArrayView bytes(reinterpret_cast<const char*>(data), qsizetype(size));
    {
        CheckingSink sink;
        zx::TMemorySource source(bytes);
        zx::TWireReader reader(source);
        try {
            zx::ReadResultSet(reader, &sink, 30);
        } catch (const zx::Error&) {
        }
        if (sink.state != CheckingSink::Ended)
            std::abort();
    }
    {
        zx::TMemorySource source(bytes);
        zx::TWireReader reader(source);
        try {
            zx::ReadResultSet(reader, nullptr, 30);
        } catch (const zx::Error&) {
        }
    }
    return 0;
}
