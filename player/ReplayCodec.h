/*
 * Writes and reads the basic values that records are built from. The put functions append to a
 * string, and an instance moves a cursor through one; values must be read in the order they were
 * written, because no field carries a tag. Numbers of every kind are first mapped to an unsigned
 * integer and then stored as a varint.
 */
#pragma once

#include <cstdint>
#include <cstring>
#include <string>

namespace vesmora_player {

// The record encoding of a recording: LEB128 varints and length-prefixed bytes.
class ReplayCodec {
public:
    // "VSMREC", then the format version; chunks follow (docs/replays.md).
    static constexpr char kMagic[7] = "VSMREC";
    static constexpr uint8_t kVersion = 1;
    static constexpr size_t kFileHeaderBytes = 7;
    // Three 32-bit numbers: packed size, unpacked size and CRC-32.
    static constexpr size_t kChunkHeaderBytes = 12;
    enum Record : uint8_t { Header = 1, Step, Input, Request, Answer, Screenshot, End, SceneStart };

    // Seven bits per byte, lowest first, with the top bit set while more follow: 300 becomes AC
    // 02.
    static void putVarint(std::string& out, uint64_t v) {
        while (v >= 0x80) {
            out.push_back(static_cast<char>((v & 0x7f) | 0x80));
            v >>= 7;
        }
        out.push_back(static_cast<char>(v));
    }
    // Zigzag mapping keeps small negative numbers short: 0, -1, 1, -2 become 0, 1, 2, 3.
    static void putSigned(std::string& out, int64_t v) {
        putVarint(out, (static_cast<uint64_t>(v) << 1) ^ static_cast<uint64_t>(v >> 63));
    }
    static void putBytes(std::string& out, const std::string& s) {
        putVarint(out, s.size());
        out.append(s);
    }
    // Stores the exact bit pattern, so a replayed time step equals the recorded one.
    static void putDouble(std::string& out, double d) {
        uint64_t bits;
        std::memcpy(&bits, &d, sizeof bits);
        putVarint(out, bits);
    }
    static void putFloat(std::string& out, float f) {
        uint32_t bits;
        std::memcpy(&bits, &f, sizeof bits);
        putVarint(out, bits);
    }

    // Reads from `data`; every getter returns false past the end.
    explicit ReplayCodec(const std::string& data) : data_(data) {}
    bool atEnd() const { return pos_ >= data_.size(); }
    bool getVarint(uint64_t& v) {
        v = 0;
        // Ten bytes at most, with shifts 0 to 63; a longer run is refused.
        for (int shift = 0; shift < 64; shift += 7) {
            if (pos_ >= data_.size()) return false;
            auto b = static_cast<uint8_t>(data_[pos_++]);
            v |= uint64_t(b & 0x7f) << shift;
            if (!(b & 0x80)) return true;
        }
        return false;
    }
    bool getSigned(int64_t& v) {
        uint64_t u;
        if (!getVarint(u)) return false;
        v = static_cast<int64_t>((u >> 1) ^ (~(u & 1) + 1));
        return true;
    }
    bool getBytes(std::string& s) {
        uint64_t n;
        // Comparing with what remains avoids pos_ + n, which a huge n could wrap around.
        if (!getVarint(n) || n > data_.size() - pos_) return false;
        s.assign(data_, pos_, n);
        pos_ += n;
        return true;
    }
    bool getDouble(double& d) {
        uint64_t bits;
        if (!getVarint(bits)) return false;
        std::memcpy(&d, &bits, sizeof d);
        return true;
    }
    bool getFloat(float& f) {
        uint64_t bits;
        if (!getVarint(bits) || bits > 0xffffffffu) return false;
        auto b = static_cast<uint32_t>(bits);
        std::memcpy(&f, &b, sizeof f);
        return true;
    }

private:
    const std::string& data_;
    size_t pos_ = 0;
};

}  // namespace vesmora_player
