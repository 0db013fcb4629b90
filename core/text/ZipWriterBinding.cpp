#include "core/text/ZipWriterBinding.h"

#include <QByteArray>

#include <dlfcn.h>
#include <zlib.h>

#include <cstdint>
#include <cstdio>
#include <cstring>
#include <mutex>
#include <unordered_set>
#include <vector>

namespace zx {

namespace {

// ---- QuaZip's own zips: its definitions, found in its library.
using ZipOpenNewFileFn = int (*)(void*, const char*, const void*, const void*, unsigned, const void*, unsigned,
                                 const char*, int, int, int, int, int, int, const char*, unsigned long,
                                 unsigned long, unsigned long, int);
using ZipWriteFn = int (*)(void*, const void*, unsigned);
using ZipCloseFileFn = int (*)(void*);
using ZipCloseFn = int (*)(void*, const char*);

struct ZipWriterQuaZipCalls {
    ZipOpenNewFileFn openNewFile = nullptr;
    ZipWriteFn write = nullptr;
    ZipCloseFileFn closeFile = nullptr;
    ZipCloseFn close = nullptr;
};

const ZipWriterQuaZipCalls& zipWriterQuaZip()
{
    static const ZipWriterQuaZipCalls calls = [] {
        ZipWriterQuaZipCalls c;
        if (void* handle = dlopen("libquazip1-qt6.so.1", RTLD_NOW | RTLD_NOLOAD)) {
            c.openNewFile = reinterpret_cast<ZipOpenNewFileFn>(dlsym(handle, "zipOpenNewFileInZip4_64"));
            c.write = reinterpret_cast<ZipWriteFn>(dlsym(handle, "zipWriteInFileInZip"));
            c.closeFile = reinterpret_cast<ZipCloseFileFn>(dlsym(handle, "zipCloseFileInZip"));
            c.close = reinterpret_cast<ZipCloseFn>(dlsym(handle, "zipClose"));
        }
        return c;
    }();
    return calls;
}

// ---- Our own writer: what an .xlsx needs of a zip, members deflated or
// stored, no zip64 (a workbook stays far below 4 GB; beyond, an error).

constexpr int kZipWriterOk = 0;
constexpr int kZipWriterErrno = -1;
constexpr int kZipWriterParamError = -102;

// The layout of the zip library's member date argument.
struct ZipWriterTm {
    unsigned sec, min, hour, mday, mon, year;
};
struct ZipWriterFileInfo {
    ZipWriterTm date;
    unsigned long dosDate;
    unsigned long internalAttributes;
    unsigned long externalAttributes;
};

struct ZipWriterMember {
    QByteArray name;
    uint32_t dosTime = 0;
    uint16_t method = 0;
    uint32_t crc = 0;
    uint64_t compressed = 0;
    uint64_t size = 0;
    uint64_t offset = 0;
    uint32_t externalAttributes = 0;
};

struct ZipWriterFile {
    FILE* out = nullptr;
    std::vector<ZipWriterMember> members;
    bool inMember = false;
    bool failed = false;
    z_stream deflater{};
    bool deflating = false;
};

std::mutex& zipWriterMutex()
{
    static std::mutex m;
    return m;
}

std::unordered_set<void*>& zipWriterOwned()
{
    static std::unordered_set<void*> files;
    return files;
}

bool zipWriterIsOurs(void* file)
{
    std::lock_guard lock(zipWriterMutex());
    return zipWriterOwned().count(file) != 0;
}

void zipWriterPut16(QByteArray& b, uint32_t v)
{
    b.append(char(v & 0xFF)).append(char((v >> 8) & 0xFF));
}

void zipWriterPut32(QByteArray& b, uint32_t v)
{
    zipWriterPut16(b, v & 0xFFFF);
    zipWriterPut16(b, v >> 16);
}

bool zipWriterWrite(ZipWriterFile& z, const void* data, size_t size)
{
    if (size && std::fwrite(data, 1, size, z.out) != size)
        z.failed = true;
    return !z.failed;
}

uint32_t zipWriterDosTime(const ZipWriterFileInfo* info)
{
    if (!info)
        return (1u << 21) | (1u << 16); // 1980-01-01
    if (info->dosDate)
        return uint32_t(info->dosDate);
    unsigned year = info->date.year;
    if (year >= 1980)
        year -= 1980;
    else if (year >= 80)
        year -= 80;
    return ((info->date.mday + 32 * (info->date.mon + 1) + 512 * year) << 16)
           | (info->date.sec / 2 + 32 * info->date.min + 2048 * info->date.hour);
}

// The local header, written again with the sizes once the member is done.
QByteArray zipWriterLocalHeader(const ZipWriterMember& m)
{
    QByteArray h;
    zipWriterPut32(h, 0x04034b50);
    zipWriterPut16(h, 20);
    zipWriterPut16(h, 0);
    zipWriterPut16(h, m.method);
    zipWriterPut32(h, m.dosTime);
    zipWriterPut32(h, m.crc);
    zipWriterPut32(h, uint32_t(m.compressed));
    zipWriterPut32(h, uint32_t(m.size));
    zipWriterPut16(h, uint32_t(m.name.size()));
    zipWriterPut16(h, 0);
    return h + m.name;
}

bool zipWriterDeflate(ZipWriterFile& z, const void* data, unsigned len, int flush)
{
    ZipWriterMember& m = z.members.back();
    z.deflater.next_in = static_cast<Bytef*>(const_cast<void*>(data));
    z.deflater.avail_in = len;
    unsigned char buffer[16384];
    int rc = Z_OK;
    do {
        z.deflater.next_out = buffer;
        z.deflater.avail_out = sizeof buffer;
        rc = deflate(&z.deflater, flush);
        if (rc == Z_STREAM_ERROR)
            return false;
        const size_t produced = sizeof buffer - z.deflater.avail_out;
        m.compressed += produced;
        if (!zipWriterWrite(z, buffer, produced))
            return false;
    } while (z.deflater.avail_out == 0 || (flush == Z_FINISH && rc != Z_STREAM_END));
    return true;
}

int zipWriterCloseMember(ZipWriterFile& z)
{
    if (!z.inMember)
        return kZipWriterParamError;
    z.inMember = false;
    ZipWriterMember& m = z.members.back();
    if (z.deflating) {
        const bool ok = zipWriterDeflate(z, nullptr, 0, Z_FINISH);
        deflateEnd(&z.deflater);
        z.deflating = false;
        if (!ok)
            z.failed = true;
    }
    if (m.compressed > 0xFFFFFFFFu || m.size > 0xFFFFFFFFu)
        z.failed = true;
    if (z.failed)
        return kZipWriterErrno;
    const long end = std::ftell(z.out);
    const QByteArray header = zipWriterLocalHeader(m);
    if (std::fseek(z.out, long(m.offset), SEEK_SET) != 0 || !zipWriterWrite(z, header.constData(), header.size())
        || std::fseek(z.out, end, SEEK_SET) != 0)
        z.failed = true;
    return z.failed ? kZipWriterErrno : kZipWriterOk;
}

} // namespace

void BindSystemZipWriter()
{
    // Nothing to do at run time: calling it links this unit in.
}

} // namespace zx

extern "C" {

__attribute__((visibility("default"))) void* zipOpen(const char* pathname, int append)
{
    if (!pathname || append != 0)
        return nullptr;
    FILE* out = std::fopen(pathname, "wb");
    if (!out)
        return nullptr;
    auto* z = new zx::ZipWriterFile;
    z->out = out;
    std::lock_guard lock(zx::zipWriterMutex());
    zx::zipWriterOwned().insert(z);
    return z;
}

__attribute__((visibility("default"))) int zipOpenNewFileInZip4_64(
    void* file, const char* filename, const void* zipfi, const void* extrafieldLocal, unsigned sizeExtrafieldLocal,
    const void* extrafieldGlobal, unsigned sizeExtrafieldGlobal, const char* comment, int method, int level, int raw,
    int windowBits, int memLevel, int strategy, const char* password, unsigned long crcForCrypting,
    unsigned long versionMadeBy, unsigned long flagBase, int zip64)
{
    if (!zx::zipWriterIsOurs(file)) {
        const auto& q = zx::zipWriterQuaZip();
        return q.openNewFile ? q.openNewFile(file, filename, zipfi, extrafieldLocal, sizeExtrafieldLocal,
                                             extrafieldGlobal, sizeExtrafieldGlobal, comment, method, level, raw,
                                             windowBits, memLevel, strategy, password, crcForCrypting, versionMadeBy,
                                             flagBase, zip64)
                             : zx::kZipWriterParamError;
    }
    auto& z = *static_cast<zx::ZipWriterFile*>(file);
    if (z.inMember)
        zx::zipWriterCloseMember(z);
    if (z.failed || !filename || raw || password || (method != 0 && method != Z_DEFLATED))
        return zx::kZipWriterParamError;
    zx::ZipWriterMember m;
    m.name = QByteArray(filename).left(0xFFFF);
    m.dosTime = zx::zipWriterDosTime(static_cast<const zx::ZipWriterFileInfo*>(zipfi));
    if (zipfi)
        m.externalAttributes = uint32_t(static_cast<const zx::ZipWriterFileInfo*>(zipfi)->externalAttributes);
    m.method = uint16_t(method);
    m.crc = uint32_t(crc32(0, nullptr, 0));
    m.offset = uint64_t(std::ftell(z.out));
    const QByteArray header = zx::zipWriterLocalHeader(m);
    z.members.push_back(m);
    if (!zx::zipWriterWrite(z, header.constData(), size_t(header.size())))
        return zx::kZipWriterErrno;
    if (method == Z_DEFLATED) {
        z.deflater = z_stream{};
        if (deflateInit2(&z.deflater, level, Z_DEFLATED, -MAX_WBITS, 8, Z_DEFAULT_STRATEGY) != Z_OK)
            return zx::kZipWriterErrno;
        z.deflating = true;
    }
    z.inMember = true;
    return zx::kZipWriterOk;
}

__attribute__((visibility("default"))) int zipWriteInFileInZip(void* file, const void* buf, unsigned len)
{
    if (!zx::zipWriterIsOurs(file)) {
        const auto& q = zx::zipWriterQuaZip();
        return q.write ? q.write(file, buf, len) : zx::kZipWriterParamError;
    }
    auto& z = *static_cast<zx::ZipWriterFile*>(file);
    if (!z.inMember || (len && !buf))
        return zx::kZipWriterParamError;
    zx::ZipWriterMember& m = z.members.back();
    m.crc = uint32_t(crc32(m.crc, static_cast<const Bytef*>(buf), len));
    m.size += len;
    if (z.deflating)
        return zx::zipWriterDeflate(z, buf, len, Z_NO_FLUSH) ? zx::kZipWriterOk : zx::kZipWriterErrno;
    m.compressed += len;
    return zx::zipWriterWrite(z, buf, len) ? zx::kZipWriterOk : zx::kZipWriterErrno;
}

__attribute__((visibility("default"))) int zipCloseFileInZip(void* file)
{
    if (!zx::zipWriterIsOurs(file)) {
        const auto& q = zx::zipWriterQuaZip();
        return q.closeFile ? q.closeFile(file) : zx::kZipWriterParamError;
    }
    return zx::zipWriterCloseMember(*static_cast<zx::ZipWriterFile*>(file));
}

__attribute__((visibility("default"))) int zipClose(void* file, const char* globalComment)
{
    if (!zx::zipWriterIsOurs(file)) {
        const auto& q = zx::zipWriterQuaZip();
        return q.close ? q.close(file, globalComment) : zx::kZipWriterParamError;
    }
    {
        std::lock_guard lock(zx::zipWriterMutex());
        zx::zipWriterOwned().erase(file);
    }
    auto* z = static_cast<zx::ZipWriterFile*>(file);
    if (z->inMember)
        zx::zipWriterCloseMember(*z);
    QByteArray directory;
    for (const zx::ZipWriterMember& m : z->members) {
        zx::zipWriterPut32(directory, 0x02014b50);
        zx::zipWriterPut16(directory, 20);
        zx::zipWriterPut16(directory, 20);
        zx::zipWriterPut16(directory, 0);
        zx::zipWriterPut16(directory, m.method);
        zx::zipWriterPut32(directory, m.dosTime);
        zx::zipWriterPut32(directory, m.crc);
        zx::zipWriterPut32(directory, uint32_t(m.compressed));
        zx::zipWriterPut32(directory, uint32_t(m.size));
        zx::zipWriterPut16(directory, uint32_t(m.name.size()));
        zx::zipWriterPut16(directory, 0);
        zx::zipWriterPut16(directory, 0);
        zx::zipWriterPut16(directory, 0);
        zx::zipWriterPut16(directory, 0);
        zx::zipWriterPut32(directory, m.externalAttributes);
        zx::zipWriterPut32(directory, uint32_t(m.offset));
        directory += m.name;
    }
    const long start = std::ftell(z->out);
    QByteArray end;
    zx::zipWriterPut32(end, 0x06054b50);
    zx::zipWriterPut16(end, 0);
    zx::zipWriterPut16(end, 0);
    zx::zipWriterPut16(end, uint32_t(z->members.size()));
    zx::zipWriterPut16(end, uint32_t(z->members.size()));
    zx::zipWriterPut32(end, uint32_t(directory.size()));
    zx::zipWriterPut32(end, uint32_t(start));
    zx::zipWriterPut16(end, 0);
    const bool tooMany = z->members.size() > 0xFFFF || start < 0 || uint64_t(start) > 0xFFFFFFFFu;
    zx::zipWriterWrite(*z, directory.constData(), size_t(directory.size()));
    zx::zipWriterWrite(*z, end.constData(), size_t(end.size()));
    const bool closed = std::fclose(z->out) == 0;
    const bool ok = !z->failed && closed && !tooMany;
    delete z;
    return ok ? zx::kZipWriterOk : zx::kZipWriterErrno;
}

} // extern "C"
