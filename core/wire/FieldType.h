#pragma once

#include <QString>

namespace zx {

// Kinds of dataset fields. The order follows the classic field-type codes so
// that code numbers stored elsewhere (filters, user fields) keep their meaning:
// the numeric value of each kind is its code.
enum class TFieldType : int {
    Unknown = 0,
    String = 1,
    Smallint = 2,
    Integer = 3,
    Word = 4,
    Boolean = 5,
    Float = 6,
    Currency = 7,
    BCD = 8,
    Date = 9,
    Time = 10,
    DateTime = 11,
    Bytes = 12,
    VarBytes = 13,
    AutoInc = 14,
    Blob = 15,
    Memo = 16,
    Graphic = 17,
    FmtMemo = 18,
    ParadoxOle = 19,
    DBaseOle = 20,
    TypedBinary = 21,
    Cursor = 22,
    FixedChar = 23,
    WideString = 24,
    Largeint = 25,
    ADT = 26,
    Array = 27,
    Reference = 28,
    DataSet = 29,
    OraBlob = 30,
    OraClob = 31,
    Variant = 32,
    Interface = 33,
    IDispatch = 34,
    Guid = 35,
};

// Type numbers on the wire are the JDBC SQL type codes.
// Raises "Unknown Java SQL Type N (TJTransport.javaTypeToFieldType)." for a number not in the table.
TFieldType javaTypeToFieldType(int typeNumber);
// The field class name for a type number ("TStringField"...); same failure.
QString javaTypeToFieldClass(int typeNumber);
// Raises "Unknown Field Type N (TJTransport.fieldTypeToJavaType)." for a kind without a number.
int fieldTypeToJavaType(TFieldType kind);
// Raises "Unknown field type N (TJTransport.fieldTypeToFieldClass)." for a kind it does not know.
QString fieldTypeToFieldClass(TFieldType kind);

bool isNumericField(TFieldType kind);
bool isTextField(TFieldType kind);
// Blob, memo and graphic kinds: large values that rows are never ordered by.
bool isBlobField(TFieldType kind);

} // namespace zx
