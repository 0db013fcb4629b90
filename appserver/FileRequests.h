#pragma once

#include "appserver/AnswerStream.h"
#include "appserver/RequestFamily.h"
#include "appserver/ServerFiles.h"

#include <vector>

namespace zx {

// The requests about the server's data folder: listing, sending and taking
// files as raw runs beside the answer, deleting them, the program update and
// the installation packages. Made for one request of a batch.
class TFileRequests : public TRequestFamily {
public:
    // raw carries the byte runs of transfers; without it they fail.
    TFileRequests(TServerFiles& files, const TServerIdentity& identity, TRawStream* raw)
        : m_files(files), m_identity(identity), m_raw(raw)
    {
    }

    std::vector<TJValue> fileList(const TServerRequest& r);   // 6
    std::vector<TJValue> uploadFile(const TServerRequest& r); // 30
    void downloadFile(const TServerRequest& r);               // 46
    void downloadUpdate(const TServerRequest& r);             // 57
    void deleteServerFile(const TServerRequest& r);           // 72
    std::vector<TJValue> apkInfo(const TServerRequest& r);    // 73

private:
    TRawStream& rawStream(const TServerRequest& r);

    TServerFiles& m_files;
    const TServerIdentity& m_identity;
    TRawStream* m_raw;
};

} // namespace zx
