/*
 * Packs recording events into tagged binary records and appends them to a file as compressed
 * chunks. The record methods only add bytes to pending_; header(), flushIfDue() and close() then
 * reach flush(), which compresses what is pending and writes it behind its sizes and a checksum.
 * open() must succeed first, since flush() does nothing without a file. A chunk that fails closes
 * the file, which ends the recording without telling the caller. write() drives the same methods
 * from a finished Recording.
 */
#include "ReplayWriter.h"

#include <fcntl.h>
#include <unistd.h>
#include <zlib.h>

#include <algorithm>
#include <vector>

#include "ReplayCodec.h"
#include "engine/core/Log.h"

namespace vesmora_player {
namespace {

constexpr uint64_t kFramesPerChunk = 60;

// Low byte first whatever the machine's own order: 0x01020304 goes out as 04 03 02 01.
void putU32(std::string& out, uint32_t v) {
    for (int i = 0; i < 4; ++i) out.push_back(static_cast<char>((v >> (8 * i)) & 0xff));
}

// The count goes first so that a reader knows how many strings follow; an empty list is just the
// count 0.
void putLines(std::string& out, const std::vector<std::string>& lines) {
    ReplayCodec::putVarint(out, lines.size());
    for (const auto& l : lines) ReplayCodec::putBytes(out, l);
}

}  // namespace

// Adds no end record: only close() does, so a file closed here reads as a session that stopped.
ReplayWriter::~ReplayWriter() {
    if (file_) std::fclose(file_);
}

bool ReplayWriter::open(const std::string& path) {
    // The saved login and the passwords the game sends are in it: the owner's only.
    int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
    if (fd < 0) return false;
    file_ = ::fdopen(fd, "wb");
    // fdopen takes over the descriptor only when it succeeds; on failure it must still be closed
    // by hand.
    if (!file_) {
        ::close(fd);
        return false;
    }
    // The file starts with seven uncompressed bytes, six of magic and one of version, so it can be
    // recognised before anything is unpacked.
    std::string head(ReplayCodec::kMagic, 6);
    head.push_back(static_cast<char>(ReplayCodec::kVersion));
    written_ = std::fwrite(head.data(), 1, head.size(), file_);
    std::fflush(file_);
    return written_ == head.size();
}

void ReplayWriter::header(const Recording::Header& h) {
    pending_.push_back(ReplayCodec::Header);
    ReplayCodec::putBytes(pending_, h.version);
    ReplayCodec::putBytes(pending_, h.deviceId);
    // The flag tells a missing file from an empty one; the bytes that follow would look the same
    // for both.
    pending_.push_back(h.hasSettings ? 1 : 0);
    ReplayCodec::putBytes(pending_, h.settings);
    pending_.push_back(h.hasCredentials ? 1 : 0);
    ReplayCodec::putBytes(pending_, h.credentials);
    ReplayCodec::putSigned(pending_, h.clockStartMicros);
    ReplayCodec::putBytes(pending_, h.api);
    ReplayCodec::putBytes(pending_, h.imageServer);
    // Negative sizes become 0 before the cast, where -1 would turn into 18446744073709551615.
    ReplayCodec::putVarint(pending_, static_cast<uint64_t>(std::max(h.windowWidth, 0)));
    ReplayCodec::putVarint(pending_, static_cast<uint64_t>(std::max(h.windowHeight, 0)));
    // Flushed at once, so the header is in the file even if the session dies within its first
    // second.
    flush();
}

void ReplayWriter::step(const Recording::Step& s) {
    pending_.push_back(ReplayCodec::Step);
    ReplayCodec::putVarint(pending_, s.frame);
    ReplayCodec::putDouble(pending_, s.dtSeconds);
}

// Each kind of input writes all the fields, used or not, so the record has a single layout.
void ReplayWriter::input(const Recording::InputEvent& e) {
    pending_.push_back(ReplayCodec::Input);
    ReplayCodec::putVarint(pending_, e.frame);
    pending_.push_back(static_cast<char>(e.kind));
    ReplayCodec::putSigned(pending_, e.id);
    ReplayCodec::putFloat(pending_, e.x);
    ReplayCodec::putFloat(pending_, e.y);
    ReplayCodec::putBytes(pending_, e.text);
}

void ReplayWriter::request(const Recording::Request& r) {
    pending_.push_back(ReplayCodec::Request);
    ReplayCodec::putVarint(pending_, r.frame);
    ReplayCodec::putVarint(pending_, r.seq);
    pending_.push_back(static_cast<char>(r.type));
    ReplayCodec::putBytes(pending_, r.url);
    ReplayCodec::putBytes(pending_, r.body);
    putLines(pending_, r.headers);
}

void ReplayWriter::answer(const Recording::Answer& a) {
    pending_.push_back(ReplayCodec::Answer);
    ReplayCodec::putVarint(pending_, a.frame);
    ReplayCodec::putVarint(pending_, a.seq);
    pending_.push_back(a.succeed ? 1 : 0);
    ReplayCodec::putSigned(pending_, a.code);
    ReplayCodec::putBytes(pending_, a.body);
    putLines(pending_, a.headers);
    ReplayCodec::putBytes(pending_, a.error);
}

void ReplayWriter::screenshot(const Recording::Screenshot& s) {
    pending_.push_back(ReplayCodec::Screenshot);
    ReplayCodec::putVarint(pending_, s.frame);
    ReplayCodec::putBytes(pending_, s.name);
}

void ReplayWriter::sceneStart(const Recording::SceneStart& s) {
    pending_.push_back(ReplayCodec::SceneStart);
    ReplayCodec::putVarint(pending_, s.frame);
    ReplayCodec::putSigned(pending_, s.scene);
}

void ReplayWriter::flushIfDue(uint64_t frame) {
    // After a flush at frame 60, frames 61 to 119 return here and 120 writes. Adding to the last
    // frame, rather than subtracting it, keeps the unsigned values from wrapping when frame is the
    // smaller.
    if (frame < lastFlushFrame_ + kFramesPerChunk) return;
    lastFlushFrame_ = frame;
    flush();
}

void ReplayWriter::flush() {
    if (!file_ || pending_.empty()) return;
    // compressBound gives the worst case, so the buffer cannot be too small. packedSize holds the
    // capacity going into compress2 and the real size coming out.
    uLongf packedSize = compressBound(static_cast<uLong>(pending_.size()));
    std::string chunk(ReplayCodec::kChunkHeaderBytes + packedSize, '\0');
    // Compresses straight in behind the space kept for the chunk's head, so head and data leave in
    // one write.
    if (compress2(reinterpret_cast<Bytef*>(&chunk[ReplayCodec::kChunkHeaderBytes]), &packedSize,
                  reinterpret_cast<const Bytef*>(pending_.data()), static_cast<uLong>(pending_.size()),
                  Z_BEST_COMPRESSION) != Z_OK) {
        ve::log("replay: cannot compress a chunk; the recording stops here");
        std::fclose(file_);
        file_ = nullptr;
        return;
    }
    chunk.resize(ReplayCodec::kChunkHeaderBytes + packedSize);
    std::string head;
    putU32(head, static_cast<uint32_t>(packedSize));
    putU32(head, static_cast<uint32_t>(pending_.size()));
    // The checksum covers the records before compression, so a reader has to unpack a chunk before
    // it can check it.
    putU32(head, static_cast<uint32_t>(
                     crc32(0, reinterpret_cast<const Bytef*>(pending_.data()), static_cast<uInt>(pending_.size()))));
    chunk.replace(0, head.size(), head);
    size_t n = std::fwrite(chunk.data(), 1, chunk.size(), file_);
    written_ += n;
    // fflush hands the chunk to the system, so it outlives a crash of this process; a full disk
    // may show up only here.
    if (n != chunk.size() || std::fflush(file_) != 0) {
        ve::log("replay: cannot write the recording; it stops here");
        std::fclose(file_);
        file_ = nullptr;
    }
    pending_.clear();
}

void ReplayWriter::close(uint64_t endFrame) {
    if (!file_) return;
    pending_.push_back(ReplayCodec::End);
    ReplayCodec::putVarint(pending_, endFrame);
    flush();
    // flush() closes the file itself when a chunk fails, so file_ is tested again to avoid closing
    // it twice.
    if (file_) std::fclose(file_);
    file_ = nullptr;
}

bool ReplayWriter::write(const std::string& path, const Recording& r) {
    ReplayWriter w;
    if (!w.open(path)) return false;
    w.header(r.header);
    // Records in frame order, each kind in its own order, as a live session writes them.
    struct Item {
        uint64_t frame;
        // Rank within a frame: the step, then inputs, screenshots and scenes, then answers, then
        // requests.
        int order;
        size_t index;
        // Picks the list that index points into; it plays no part in the sorting.
        int kind;
    };
    std::vector<Item> items;
    for (size_t i = 0; i < r.steps.size(); ++i) items.push_back({r.steps[i].frame, 0, i, 0});
    for (size_t i = 0; i < r.inputs.size(); ++i) items.push_back({r.inputs[i].frame, 1, i, 1});
    for (size_t i = 0; i < r.screenshots.size(); ++i) items.push_back({r.screenshots[i].frame, 1, i, 2});
    for (size_t i = 0; i < r.scenes.size(); ++i) items.push_back({r.scenes[i].frame, 1, i, 5});
    for (size_t i = 0; i < r.answers.size(); ++i) items.push_back({r.answers[i].frame, 2, i, 3});
    for (size_t i = 0; i < r.requests.size(); ++i) items.push_back({r.requests[i].frame, 3, i, 4});
    // The sort must be stable: items with equal frame and rank keep the order they were pushed in,
    // so two touches in one frame stay in sequence.
    std::stable_sort(items.begin(), items.end(), [](const Item& a, const Item& b) {
        return a.frame != b.frame ? a.frame < b.frame : a.order < b.order;
    });
    for (const auto& it : items) {
        switch (it.kind) {
            case 0: w.step(r.steps[it.index]); break;
            case 1: w.input(r.inputs[it.index]); break;
            case 2: w.screenshot(r.screenshots[it.index]); break;
            case 3: w.answer(r.answers[it.index]); break;
            case 5: w.sceneStart(r.scenes[it.index]); break;
            default: w.request(r.requests[it.index]); break;
        }
        w.flushIfDue(it.frame);
    }
    // An incomplete recording gets no end record, so its copy reads as incomplete too.
    if (r.complete)
        w.close(r.endFrame);
    else
        w.flush();
    return w.bytesWritten() > 0;
}

}  // namespace vesmora_player
