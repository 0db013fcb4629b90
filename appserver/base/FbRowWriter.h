#pragma once

#include "core/wire/JValue.h"

#include <QByteArray>

#include <functional>
#include <vector>

namespace zx {

// Where and how one field lies in the engine's message buffer.
struct TFbMessageField {
    unsigned type = 0; // the engine's SQL type code
    int subType = 0;
    int scale = 0;
    unsigned length = 0;
    unsigned offset = 0;
    unsigned nullOffset = 0;
};

// Writes a row of the engine's message buffer as the tagged wire values of
// the values its types map to (texts as they lie, exact numerics as doubles,
// dates and times as day counts), byte for byte as TWireWriter::value writes
// those values, but straight from the buffer into the answer: no value object
// and no growth check per value, which is what a million rows spent most of
// the server's own time on. A field it has no direct form for (a blob, which
// must be read from the engine, or a type nothing maps) is asked of the
// caller's fallback as a value.
class TFbRowWriter {
public:
    using TFallback = std::function<TJValue(size_t field)>;

    TFbRowWriter() = default;
    explicit TFbRowWriter(const std::vector<TFbMessageField>& fields);

    // Appends the row that message holds.
    void write(QByteArray& out, const unsigned char* message, const TFallback& fallback) const;

    // The most bytes a row takes without its fallback fields.
    qsizetype maxRowBytes() const { return m_maxBytes; }

private:
    enum class TKind : uint8_t {
        Null,
        Text,
        Varying,
        Int16,
        Int32,
        Int64,
        Scaled16,
        Scaled32,
        Scaled64,
        Float,
        Double,
        Timestamp,
        Date,
        Time,
        Boolean,
        Fallback
    };
    struct TField {
        TKind kind = TKind::Fallback;
        unsigned length = 0;
        unsigned offset = 0;
        unsigned nullOffset = 0;
        double divisor = 1; // of an exact numeric's integer
    };

    std::vector<TField> m_fields;
    qsizetype m_maxBytes = 0;
};

} // namespace zx
