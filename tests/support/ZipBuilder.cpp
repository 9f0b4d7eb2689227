/*
 * Writes zip archives in memory. Bytes emits each entry's local header and data in order while
 * collecting that entry's central-directory record, then appends the central directory and the end
 * record. All numbers are written little-endian through Put16 and Put32, and the spec fields let
 * the headers disagree with the data on purpose.
 */
#include "ZipBuilder.h"

#include <zlib.h>

#include <stdexcept>

namespace
{

void Put16(std::string& out, uint32_t v)
{
    out.push_back(static_cast<char>(v & 0xFF));
    out.push_back(static_cast<char>((v >> 8) & 0xFF));
}

void Put32(std::string& out, uint32_t v)
{
    Put16(out, v & 0xFFFF);
    Put16(out, v >> 16);
}

} // namespace

std::string RawDeflate(const std::string& data, int level)
{
    z_stream zs{};
    // Window bits of -15 give raw deflate with no zlib header or trailer.
    if (deflateInit2(&zs, level, Z_DEFLATED, -15, 8, Z_DEFAULT_STRATEGY) != Z_OK)
        throw std::runtime_error("deflateInit2");
    // deflateBound sizes the buffer for the worst case, so a single Z_FINISH call can end the
    // stream; any other result throws.
    std::string out(deflateBound(&zs, data.size()), '\0');
    zs.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(data.data()));
    zs.avail_in = static_cast<uInt>(data.size());
    zs.next_out = reinterpret_cast<Bytef*>(out.data());
    zs.avail_out = static_cast<uInt>(out.size());
    int rc = deflate(&zs, Z_FINISH);
    out.resize(zs.total_out);
    deflateEnd(&zs);
    if (rc != Z_STREAM_END)
        throw std::runtime_error("deflate");
    return out;
}

TZipBuilder& TZipBuilder::Add(const TZipEntrySpec& spec)
{
    FEntries.push_back(spec);
    return *this;
}

TZipBuilder& TZipBuilder::Add(const std::string& name, const std::string& data)
{
    TZipEntrySpec spec;
    spec.Name = name;
    spec.Data = data;
    return Add(spec);
}

TZipBuilder& TZipBuilder::Comment(const std::string& comment)
{
    FComment = comment;
    return *this;
}

std::string TZipBuilder::Bytes() const
{
    std::string out;
    std::string central;
    for (const auto& e : FEntries) {
        std::string packed = e.Deflate ? RawDeflate(e.Data) : e.Data;
        // The size is taken before any cut, so with KeepCompressed the headers still claim the
        // full compressed length.
        const auto compSize = static_cast<uint32_t>(packed.size());
        if (e.KeepCompressed >= 0 && static_cast<size_t>(e.KeepCompressed) < packed.size())
            packed.resize(static_cast<size_t>(e.KeepCompressed));
        // The CRC covers the true uncompressed Data; CorruptCrc then flips bits so it no longer
        // matches.
        uint32_t crc = static_cast<uint32_t>(
            crc32(0, reinterpret_cast<const Bytef*>(e.Data.data()), static_cast<uInt>(e.Data.size())));
        if (e.CorruptCrc)
            crc ^= 0x5A5A5A5A;
        const auto size = static_cast<uint32_t>(e.DeclaredSize >= 0 ? e.DeclaredSize : e.Data.size());
        const uint32_t method = e.Deflate ? 8 : 0;
        // Offset of this local header, which the central record points back to.
        const auto offset = static_cast<uint32_t>(out.size());

        Put32(out, 0x04034b50);
        Put16(out, 20);
        Put16(out, 0);
        Put16(out, method);
        Put16(out, 0);    // time
        Put16(out, 0x21); // date 1980-01-01
        Put32(out, crc);
        Put32(out, compSize);
        Put32(out, size);
        Put16(out, static_cast<uint32_t>(e.Name.size()));
        Put16(out, 0);
        out += e.Name;
        out += packed;

        Put32(central, 0x02014b50);
        // Host byte 3 marks the external attributes as Unix mode bits.
        Put16(central, (3u << 8) | 20); // made by UNIX
        Put16(central, 20);
        Put16(central, 0);
        Put16(central, method);
        Put16(central, 0);
        Put16(central, 0x21);
        Put32(central, crc);
        Put32(central, compSize);
        Put32(central, size);
        Put16(central, static_cast<uint32_t>(e.Name.size()));
        Put16(central, 0); // extra
        Put16(central, 0); // comment
        Put16(central, 0); // disk
        Put16(central, 0); // internal attributes
        // Octal file modes in the upper 16 bits: symbolic link 0120777 or regular file 0100644.
        const uint32_t mode = e.UnixLink ? 0120777u : 0100644u;
        Put32(central, mode << 16);
        Put32(central, offset);
        central += e.Name;
    }
    const auto centralOffset = static_cast<uint32_t>(out.size());
    out += central;
    Put32(out, 0x06054b50);
    Put16(out, 0);
    Put16(out, 0);
    // Entries on this disk and in total, the same since the archive is a single disk.
    Put16(out, static_cast<uint32_t>(FEntries.size()));
    Put16(out, static_cast<uint32_t>(FEntries.size()));
    Put32(out, static_cast<uint32_t>(central.size()));
    Put32(out, centralOffset);
    Put16(out, static_cast<uint32_t>(FComment.size()));
    out += FComment;
    return out;
}
