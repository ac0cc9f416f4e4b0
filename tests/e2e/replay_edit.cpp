// Lists a recording's requests, or writes a copy with one answer changed, for the replay checks.
// usage: vesmora-replay-edit IN --list
//        vesmora-replay-edit IN OUT SEQ FROM TO   (the first FROM in answer SEQ's body becomes TO)
#include <cstdio>
#include <cstdlib>
#include <string>

#include "ReplayReader.h"
#include "ReplayWriter.h"

using namespace vesmora_player;

int main(int argc, char** argv) {
    if (argc < 3) {
        std::fprintf(stderr, "usage: %s IN --list | IN OUT SEQ FROM TO\n", argv[0]);
        return 2;
    }
    Recording r;
    std::string error;
    if (!ReplayReader::read(argv[1], r, error)) {
        std::fprintf(stderr, "%s\n", error.c_str());
        return 2;
    }
    if (std::string(argv[2]) == "--list") {
        for (const auto& q : r.requests)
            std::printf("%llu %llu %s %s\n", static_cast<unsigned long long>(q.seq),
                        static_cast<unsigned long long>(q.frame), q.url.c_str(), q.body.substr(0, 120).c_str());
        return 0;
    }
    if (argc != 6) {
        std::fprintf(stderr, "usage: %s IN OUT SEQ FROM TO\n", argv[0]);
        return 2;
    }
    const unsigned long long seq = std::strtoull(argv[3], nullptr, 10);
    for (auto& a : r.answers) {
        if (a.seq != seq) continue;
        const size_t at = a.body.find(argv[4]);
        if (at == std::string::npos) break;
        a.body.replace(at, std::string(argv[4]).size(), argv[5]);
        return ReplayWriter::write(argv[2], r) ? 0 : 1;
    }
    std::fprintf(stderr, "answer %llu has no \"%s\"\n", seq, argv[4]);
    return 1;
}
