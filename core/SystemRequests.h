#pragma once

#include "core/Common.h"
#include "core/FieldType.h"
#include "core/JValue.h"

#include <QString>

#include <functional>

namespace zx {

class TRequest;

// ---- Progress records of long server jobs -----------------------------------
// Date-times are day counts since 1899-12-30 as the server sends them; a finish
// time above 0 means the run has ended.

// Re-posting of documents (kinds 60, 61).
struct TReactulizationInfo {
    int processId = 0;
    int docsToPost = 0;
    int docsPosted = 0;
    int tableId = 0; // of the document being posted
    int value5 = 0;
    QString docNo;
    double docDate = 0;
    double date2 = 0;
    double finishTime = 0;
    QString errorText; // not empty when the run failed

    static constexpr int kValueCount = 9;
    void read(TRequest& request);
    bool isFinished() const { return finishTime > 0; }
};

// Merging two records (kinds 66, 67).
struct TMergeInfo {
    int processId = 0;
    QString status;
    int refsToReplace = 0;
    int refsReplaced = 0;
    int tableId = 0; // of the object being processed
    QString objectName; // number or name
    double objectDate = 0; // above 0 for documents
    double date2 = 0;
    double finishTime = 0;
    QString errorText;

    static constexpr int kValueCount = 9;
    void read(TRequest& request);
    bool isFinished() const { return finishTime > 0; }
};

// Kind 76.
struct TDbStatistics {
    int sweepInterval = 0;
    qint64 oldestTransaction = 0;
    qint64 nextTransaction = 0;
    QString attributes;
    qint64 sizeBytes = 0;
    // Its growth between two polls is shown as a rate.
    qint64 counter = 0;

    static constexpr int kValueCount = 6;
    void read(TRequest& request);
};

// Kind 73: the mobile application package the server holds.
struct TAndroidApkInfo {
    QString version;  // empty when the server has none
    QString filePath; // on the server, fetched with downloadFile
    int value3 = 0;

    static constexpr int kValueCount = 3;
    void read(TRequest& request);
};

// ---- Type numbers of values sent with their type -------------------------------

// The wire type number of a dataset parameter of the given field kind. Kinds
// the server has no number for are sent as the nearest one it has: currency
// and BCD as 6, word and auto-increment as 4, time-stamp (36) as 93.
int ParamTypeNumber(TFieldType kind);
// The wire type number of a bare value, by its in-memory kind.
int ValueTypeNumber(const TJValue& value);
// The value as sent beside ValueTypeNumber: small integers widened to 32 bits,
// floats and unsigned 32-bit values to double; 64-bit integers stay whole.
TJValue ValueForWire(const TJValue& value);
// A parameter: its type number (from the field kind, or from the value when
// the kind is Unknown), then the value.
int TypeNumberOf(const TJValue& value, TFieldType kind);

// ---- Text routines of the connection ---------------------------------------
// Positions are 1-based, as in the stored SQL texts' tooling.

// An odd number of apostrophes stands before the position.
bool IsInsideQuotes(const QString& text, int position);
// An ASCII letter, digit or "_".
bool IsIdentifierChar(QChar c);
// The run of ASCII letters, digits and "_" that begins at the position.
QString CopyIdentifier(const QString& text, int from);
// The first position at or after start where sub occurs; 0 when none.
int PosFrom(const QString& sub, const QString& text, int start);
// Orders objects by descending address: 1 when a's address is the lower.
int ComparePointers(const void* a, const void* b);

// Every "?name" outside apostrophe literals loses its name (the "?" stays);
// onMarker gets each name in text order.
QString BlankParamMarkers(const QString& sql, const std::function<void(const QString& name)>& onMarker);

// A task-log text with its escapes undone: 8 is TAB, 11 LF, 12 CR.
QString UnescapeLogText(const QString& text);

// The user's locale with "." as decimal separator: numbers written into SQL
// and stored texts.
TFormatSettings PointFormatSettings();

} // namespace zx
