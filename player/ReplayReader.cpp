/*
 * Loads a recording file into a Recording and reports where it is damaged or cut short. read()
 * fetches the bytes and parse() checks the file head, then goes chunk by chunk: sizes first, then
 * decompression and checksum, then parseRecords, which appends the records to the result. The
 * session header has to arrive in the first chunk. Any failure makes the whole read fail, and the
 * result may then be partly filled.
 */
#include "ReplayReader.h"

#include <zlib.h>

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <fstream>
#include <sstream>

#include "ReplayCodec.h"

namespace vesmora_player {
namespace {

// Puts four bytes together with the lowest first, whatever the byte order of the machine: 01 02 00
// 00 gives 513. The caller must have checked that four bytes are there.
uint32_t getU32(const std::string& s, size_t at) {
    uint32_t v = 0;
    for (int i = 0; i < 4; ++i) v |= uint32_t(static_cast<uint8_t>(s[at + i])) << (8 * i);
    return v;
}

bool getLines(ReplayCodec& in, std::vector<std::string>& lines) {
    uint64_t n;
    if (!in.getVarint(n)) return false;
    // The count is not used to reserve memory. One that is too large simply fails at the first
    // string that is missing.
    for (uint64_t i = 0; i < n; ++i) {
        std::string l;
        if (!in.getBytes(l)) return false;
        lines.push_back(std::move(l));
    }
    return true;
}

bool getByte(ReplayCodec& in, uint8_t& b) {
    uint64_t v;
    // Single bytes are written raw; values below 0x80 read the same as a varint.
    if (!in.getVarint(v) || v > 0x7f) return false;
    b = static_cast<uint8_t>(v);
    return true;
}

// Works on one unpacked chunk, so a record cannot continue in the next. Fields must be read in
// exactly the order they were written. Records carry no length of their own, which is why an
// unknown type ends the parse: there is no way to tell where the next one begins.
bool parseRecords(const std::string& raw, Recording& out, bool& sawHeader) {
    ReplayCodec in(raw);
    while (!in.atEnd()) {
        uint8_t type;
        if (!getByte(in, type)) return false;
        uint64_t w = 0, h = 0;
        uint8_t b = 0;
        switch (type) {
            case ReplayCodec::Header: {
                auto& hd = out.header;
                if (!in.getBytes(hd.version) || !in.getBytes(hd.deviceId) || !getByte(in, b)) return false;
                hd.hasSettings = b != 0;
                if (!in.getBytes(hd.settings) || !getByte(in, b)) return false;
                hd.hasCredentials = b != 0;
                // The bound on both window sizes makes the later casts to int exact.
                if (!in.getBytes(hd.credentials) || !in.getSigned(hd.clockStartMicros) || !in.getBytes(hd.api) ||
                    !in.getBytes(hd.imageServer) || !in.getVarint(w) || !in.getVarint(h) || w > 16384 || h > 16384)
                    return false;
                hd.windowWidth = static_cast<int>(w);
                hd.windowHeight = static_cast<int>(h);
                sawHeader = true;
                break;
            }
            case ReplayCodec::Step: {
                Recording::Step s;
                if (!in.getVarint(s.frame) || !in.getDouble(s.dtSeconds)) return false;
                out.steps.push_back(s);
                break;
            }
            case ReplayCodec::Input: {
                Recording::InputEvent e;
                int64_t id = 0;
                // The kind is checked against 1 to kLastInput before the cast, so the enum holds a
                // named value. The id is read as 64 bits and must fit an int before it is
                // narrowed.
                if (!in.getVarint(e.frame) || !getByte(in, b) || b < 1 || b > Recording::kLastInput ||
                    !in.getSigned(id) || id < INT32_MIN || id > INT32_MAX || !in.getFloat(e.x) ||
                    !in.getFloat(e.y) || !in.getBytes(e.text))
                    return false;
                e.kind = static_cast<Recording::Input>(b);
                e.id = static_cast<int>(id);
                out.inputs.push_back(std::move(e));
                break;
            }
            case ReplayCodec::Request: {
                Recording::Request r;
                if (!in.getVarint(r.frame) || !in.getVarint(r.seq) || !getByte(in, r.type) || !in.getBytes(r.url) ||
                    !in.getBytes(r.body) || !getLines(in, r.headers))
                    return false;
                out.requests.push_back(std::move(r));
                break;
            }
            case ReplayCodec::Answer: {
                Recording::Answer a;
                if (!in.getVarint(a.frame) || !in.getVarint(a.seq) || !getByte(in, b) || !in.getSigned(a.code) ||
                    !in.getBytes(a.body) || !getLines(in, a.headers) || !in.getBytes(a.error))
                    return false;
                a.succeed = b != 0;
                out.answers.push_back(std::move(a));
                break;
            }
            case ReplayCodec::Screenshot: {
                Recording::Screenshot s;
                if (!in.getVarint(s.frame) || !in.getBytes(s.name)) return false;
                out.screenshots.push_back(std::move(s));
                break;
            }
            case ReplayCodec::SceneStart: {
                Recording::SceneStart s;
                int64_t scene = 0;
                if (!in.getVarint(s.frame) || !in.getSigned(scene) || scene < INT32_MIN || scene > INT32_MAX)
                    return false;
                s.scene = static_cast<int>(scene);
                out.scenes.push_back(s);
                break;
            }
            case ReplayCodec::End:
                if (!in.getVarint(out.endFrame)) return false;
                // Marks a session that was closed properly; without it, parse() works out endFrame
                // from the events.
                out.complete = true;
                break;
            default:
                return false;
        }
    }
    return true;
}

// Takes the greatest frame among these lists rather than the last entry of one, since any of them
// may hold the latest event. Gives 0 when they are empty.
uint64_t lastEventFrame(const Recording& r) {
    uint64_t f = 0;
    for (const auto& e : r.inputs) f = std::max(f, e.frame);
    for (const auto& e : r.requests) f = std::max(f, e.frame);
    for (const auto& e : r.answers) f = std::max(f, e.frame);
    for (const auto& e : r.screenshots) f = std::max(f, e.frame);
    for (const auto& e : r.steps) f = std::max(f, e.frame);
    return f;
}

}  // namespace

bool ReplayReader::read(const std::string& path, Recording& out, std::string& error) {
    // Binary mode keeps the platform from translating line ends, which would change the compressed
    // bytes.
    std::ifstream in(path, std::ios::binary);
    if (!in) {
        error = "cannot read the recording " + path;
        return false;
    }
    std::stringstream s;
    s << in.rdbuf();
    if (!parse(s.str(), out, error)) {
        error = path + ": " + error;
        return false;
    }
    return true;
}

bool ReplayReader::parse(const std::string& bytes, Recording& out, std::string& error) {
    // Starts from an empty recording, because the record parser only appends to the lists.
    out = Recording{};
    // The length test comes first: both the comparison and the version byte at index 6 need those
    // seven bytes.
    if (bytes.size() < ReplayCodec::kFileHeaderBytes || std::memcmp(bytes.data(), ReplayCodec::kMagic, 6) != 0) {
        error = "not a recording";
        return false;
    }
    if (static_cast<uint8_t>(bytes[6]) != ReplayCodec::kVersion) {
        error = "recording format version " + std::to_string(static_cast<uint8_t>(bytes[6])) + ", this player reads " +
                std::to_string(ReplayCodec::kVersion);
        return false;
    }
    bool sawHeader = false;
    size_t at = ReplayCodec::kFileHeaderBytes;
    while (at < bytes.size()) {
        const std::string end = "the recording is truncated: it ends at byte " + std::to_string(bytes.size());
        // at never exceeds the size inside the loop, so the subtraction cannot wrap. The same
        // holds for body below, once the head is known to fit.
        if (bytes.size() - at < ReplayCodec::kChunkHeaderBytes) {
            error = end + ", inside the head of the chunk at byte " + std::to_string(at);
            return false;
        }
        uint32_t packed = getU32(bytes, at), rawSize = getU32(bytes, at + 4), crc = getU32(bytes, at + 8);
        size_t body = at + ReplayCodec::kChunkHeaderBytes;
        // In a file of 100 bytes, a chunk at byte 7 has its body at 19 with 81 bytes left. A
        // packed size of 90 is therefore reported as cut off, in a chunk of 102 bytes.
        if (bytes.size() - body < packed) {
            error = end + ", inside the chunk at byte " + std::to_string(at) + " of " +
                    std::to_string(ReplayCodec::kChunkHeaderBytes + packed) + " bytes";
            return false;
        }
        // The raw size is checked before it is allocated: no more than 256 MB, and no more than
        // deflate can make of the compressed bytes (at most about 1032 to 1).
        if (rawSize > (256u << 20) || rawSize > uint64_t(packed) * 1032 + 64) {
            error = "the chunk at byte " + std::to_string(at) + " is damaged";
            return false;
        }
        std::string raw(rawSize, '\0');
        // In: the room in the buffer. Out: the bytes actually produced, which must equal the
        // stated size, so a stream that ends early is refused too. The checksum covers the
        // unpacked bytes.
        uLongf rawLen = rawSize;
        bool ok = uncompress(reinterpret_cast<Bytef*>(raw.data()), &rawLen,
                             reinterpret_cast<const Bytef*>(bytes.data() + body), packed) == Z_OK &&
                  rawLen == rawSize &&
                  crc32(0, reinterpret_cast<const Bytef*>(raw.data()), static_cast<uInt>(raw.size())) == crc;
        if (!ok) {
            error = "the chunk at byte " + std::to_string(at) + " is damaged";
            return false;
        }
        // sawHeader carries over from chunk to chunk, so this demands the header in the first
        // chunk and lets later ones go without.
        if (!parseRecords(raw, out, sawHeader) || (!sawHeader)) {
            error = "the chunk at byte " + std::to_string(at) + " holds a record that does not parse";
            return false;
        }
        at = body + packed;
    }
    // Reached without a header only when no chunk follows the file head, since the loop refuses a
    // first chunk that lacks one.
    if (!sawHeader) {
        error = "the recording holds no session header";
        return false;
    }
    if (!out.complete) out.endFrame = lastEventFrame(out);
    return true;
}

}  // namespace vesmora_player
