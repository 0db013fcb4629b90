#pragma once

#include <QByteArray>
#include <QString>

namespace zx {

// One saved report as it travels between installations in a ".var" file.
struct TUserReportFile {
    // Written by every installation; the reader requires it.
    qint64 userReportType_id = 2;
    // The category by name: ids differ between installations.
    QString userReportCategory;
    QString name;
    QString descr;
    // The source list's entity interface without its "fi".
    QString source_fi;
    // The stored definition text (root "root", no prolog).
    QString reportXml;
    bool isPublic = false;
};

// The largest file the reader looks into; a pivot definition is a few tens
// of kilobytes, so anything near this is not one of ours.
inline constexpr qsizetype kUserReportFileMaxBytes = 8 * 1024 * 1024;

// The name offered for the report's file: the trimmed name with the
// characters no file system takes replaced by "_", and ".var".
QString UserReportFileName(const QString& reportName);

// The file's bytes as every installation writes them: the declaration names
// "iso-8859-1" but the text stands in cp1251, CR LF line ends, only the five
// XML entities; a character cp1251 lacks goes as a decimal reference.
QByteArray WriteUserReportFile(const TUserReportFile& report);

// Reads a received file. The bytes are taken as cp1251 whatever the
// declaration says, since that is how they were written. Anything that is
// not a report of ours raises zx::Error with one message for the user:
// size, DTD, broken XML, a missing element, a type that is not a number, a
// definition that is not hexadecimal or not a pivot definition.
TUserReportFile ReadUserReportFile(const QByteArray& bytes);

} // namespace zx
