#pragma once

#include "core/wire/Request.h"

#include <QString>

namespace zx {

// What the server tells about itself (request kind 4), in wire order.
struct TAppServerInfo {
    // The meaning of the first six values is the server's; they are kept in order.
    int value1 = 0;
    QString value2;
    QString value3;
    QString value4;
    int value5 = 0;
    int value6 = 0;
    QString dataFolder;     // the server's data folder
    QString pathSeparator;  // the server's path separator
    bool isSharedServer = false; // several customers share the server
    int dbPort = 0;
    QString installationID;

    static constexpr int kValueCount = 11;

    // From the results of a kind-4 request, read in order.
    void read(TRequest& request)
    {
        value1 = request.nextResultParam().toInt();
        value2 = request.nextResultParam().toString();
        value3 = request.nextResultParam().toString();
        value4 = request.nextResultParam().toString();
        value5 = request.nextResultParam().toInt();
        value6 = request.nextResultParam().toInt();
        dataFolder = request.nextResultParam().toString();
        pathSeparator = request.nextResultParam().toString();
        isSharedServer = request.nextResultParam().toBool();
        dbPort = request.nextResultParam().toInt();
        installationID = request.nextResultParam().toString();
    }

    // A path inside the server's data folder, in the server's own notation.
    QString serverPath(const QString& subfolder) const { return dataFolder + pathSeparator + subfolder; }
    QString attachmentPath(const QString& fileName) const
    {
        return serverPath(QStringLiteral("Attachments")) + pathSeparator + fileName;
    }
    // Built with the server's separator: a literal backslash would name a
    // file on a server that is not Windows.
    QString wallpaperFolder() const { return serverPath(QStringLiteral("MmWallpaper")); }
};

} // namespace zx
