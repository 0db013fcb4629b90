/*
 * Translates between JDBC type numbers, field kinds and field class names, and sorts kinds into
 * numeric, text and blob groups. A type number reaches its class name by way of its kind, so both
 * lookups refuse the same numbers. The two directions are not inverse: several numbers fold into
 * one kind, and each kind that can be sent has a single number. Lookups throw Error for what they
 * do not know, while the group tests just return false.
 */
#include "core/wire/FieldType.h"

#include "core/text/Error.h"

namespace zx {

namespace {

// Being noreturn, it can end a switch in a function that returns a value without a dummy return
// after it.
[[noreturn]] void unknownJavaType(int typeNumber)
{
    throw Error(QStringLiteral("Unknown Java SQL Type %1 (TJTransport.javaTypeToFieldType).").arg(typeNumber));
}

} // namespace

TFieldType javaTypeToFieldType(int typeNumber)
{
    switch (typeNumber) {
    case 1: case 12: case -15: case -9:
        return TFieldType::String;
    // Exact decimals (2 and 3) share the kind of the binary floats, so the distinction is gone
    // after this call.
    case 2: case 3: case 6: case 7: case 8:
        return TFieldType::Float;
    case 4:
        return TFieldType::Integer;
    // Type -7, a single bit, becomes a small integer; only 16 gives Boolean.
    case 5: case -7: case -6:
        return TFieldType::Smallint;
    case 16:
        return TFieldType::Boolean;
    // A plain date (91) also becomes DateTime, so this function never returns Date. A Date field
    // sent as 91 is therefore read back as DateTime.
    case 91: case 93:
        return TFieldType::DateTime;
    case 92:
        return TFieldType::Time;
    case 2003:
        return TFieldType::Array;
    case 2004: case -4:
        return TFieldType::Blob;
    case 2005: case 2011: case -16: case -1:
        return TFieldType::Memo;
    case 2006:
        return TFieldType::Reference;
    case -5:
        return TFieldType::Largeint;
    case -3: case -2:
        return TFieldType::Bytes;
    default:
        unknownJavaType(typeNumber);
    }
}

QString javaTypeToFieldClass(int typeNumber)
{
    // An unlisted number has already thrown inside the inner call. The default branch is reached
    // only if a kind is added to javaTypeToFieldType without a class name here.
    switch (javaTypeToFieldType(typeNumber)) {
    case TFieldType::String: return QStringLiteral("TStringField");
    case TFieldType::Float: return QStringLiteral("TFloatField");
    case TFieldType::Integer: return QStringLiteral("TIntegerField");
    case TFieldType::Smallint: return QStringLiteral("TSmallintField");
    case TFieldType::Boolean: return QStringLiteral("TBooleanField");
    case TFieldType::DateTime: return QStringLiteral("TDateTimeField");
    case TFieldType::Time: return QStringLiteral("TTimeField");
    case TFieldType::Array: return QStringLiteral("TArrayField");
    case TFieldType::Blob: return QStringLiteral("TBlobField");
    case TFieldType::Memo: return QStringLiteral("TMemoField");
    case TFieldType::Reference: return QStringLiteral("TReferenceField");
    case TFieldType::Largeint: return QStringLiteral("TLargeintField");
    case TFieldType::Bytes: return QStringLiteral("TBytesField");
    default: unknownJavaType(typeNumber);
    }
}

// Picks one number per kind, so a round trip may change it: 2 is read as Float and written as 6.
// Unknown goes out as 1111, which javaTypeToFieldType does not accept back. Kinds such as Word,
// Currency, AutoInc and WideString have no number and throw.
int fieldTypeToJavaType(TFieldType kind)
{
    switch (kind) {
    case TFieldType::Unknown: return 1111;
    case TFieldType::String: return 12;
    case TFieldType::Float: return 6;
    case TFieldType::Integer: return 4;
    case TFieldType::Smallint: return 5;
    case TFieldType::Boolean: return 16;
    case TFieldType::Date: return 91;
    case TFieldType::DateTime: return 93;
    case TFieldType::Time: return 92;
    case TFieldType::Array: return 2003;
    case TFieldType::Blob: return 2004;
    case TFieldType::Memo: return 2005;
    case TFieldType::Reference: return 2006;
    case TFieldType::Largeint: return -5;
    case TFieldType::Bytes: return -3;
    default:
        // The message carries the numeric code of the kind, so Word is reported as 4.
        throw Error(QStringLiteral("Unknown Field Type %1 (TJTransport.fieldTypeToJavaType).").arg(int(kind)));
    }
}

// Covers more kinds than the wire does, for example Word, Currency and Guid. Still without a class
// are Unknown, FixedChar, Cursor, DataSet, Interface and the blob kinds other than Blob, Memo and
// Graphic; they throw.
QString fieldTypeToFieldClass(TFieldType kind)
{
    switch (kind) {
    case TFieldType::String: return QStringLiteral("TStringField");
    case TFieldType::Smallint: return QStringLiteral("TSmallintField");
    case TFieldType::Integer: return QStringLiteral("TIntegerField");
    case TFieldType::Word: return QStringLiteral("TWordField");
    case TFieldType::Boolean: return QStringLiteral("TBooleanField");
    case TFieldType::Float: return QStringLiteral("TFloatField");
    case TFieldType::Currency: return QStringLiteral("TCurrencyField");
    case TFieldType::BCD: return QStringLiteral("TBCDField");
    case TFieldType::Date: return QStringLiteral("TDateField");
    case TFieldType::Time: return QStringLiteral("TTimeField");
    case TFieldType::DateTime: return QStringLiteral("TDateTimeField");
    case TFieldType::Bytes: return QStringLiteral("TBytesField");
    case TFieldType::VarBytes: return QStringLiteral("TVarBytesField");
    case TFieldType::AutoInc: return QStringLiteral("TAutoIncField");
    case TFieldType::Blob: return QStringLiteral("TBlobField");
    case TFieldType::Memo: return QStringLiteral("TMemoField");
    case TFieldType::Graphic: return QStringLiteral("TGraphicField");
    case TFieldType::WideString: return QStringLiteral("TWideStringField");
    case TFieldType::Largeint: return QStringLiteral("TLargeintField");
    case TFieldType::ADT: return QStringLiteral("TADTField");
    case TFieldType::Array: return QStringLiteral("TArrayField");
    case TFieldType::Reference: return QStringLiteral("TReferenceField");
    case TFieldType::Variant: return QStringLiteral("TVariantField");
    case TFieldType::IDispatch: return QStringLiteral("TIDispatchField");
    case TFieldType::Guid: return QStringLiteral("TGuidField");
    default:
        throw Error(QStringLiteral("Unknown field type %1 (TJTransport.fieldTypeToFieldClass).").arg(int(kind)));
    }
}

// Boolean and the date and time kinds do not count as numeric, although their values are held as
// numbers elsewhere.
bool isNumericField(TFieldType kind)
{
    switch (kind) {
    case TFieldType::Smallint:
    case TFieldType::Integer:
    case TFieldType::Word:
    case TFieldType::Float:
    case TFieldType::Currency:
    case TFieldType::BCD:
    case TFieldType::AutoInc:
    case TFieldType::Largeint:
        return true;
    default:
        return false;
    }
}

// Memo holds text too but belongs to isBlobField, so the two groups do not overlap.
bool isTextField(TFieldType kind)
{
    return kind == TFieldType::String || kind == TFieldType::FixedChar
           || kind == TFieldType::WideString;
}

// Bytes and VarBytes are left out: they are binary but not treated as large values.
bool isBlobField(TFieldType kind)
{
    switch (kind) {
    case TFieldType::Blob:
    case TFieldType::Memo:
    case TFieldType::Graphic:
    case TFieldType::FmtMemo:
    case TFieldType::ParadoxOle:
    case TFieldType::DBaseOle:
    case TFieldType::TypedBinary:
    case TFieldType::OraBlob:
    case TFieldType::OraClob:
        return true;
    default:
        return false;
    }
}

} // namespace zx
