/*
 * Passes the command line through parsePlayerOptions and resolvePathOptions, then hands over to
 * runPlayer, whose result becomes the exit status.
 */
#include <cstdio>
#include <filesystem>
#include <string>

#include "PlayerApp.h"
#include "PlayerOptions.h"

int main(int argc, char** argv) {
    vesmora_player::PlayerOptions opts;
    std::string error;
    if (!vesmora_player::parsePlayerOptions(argc, argv, opts, error)) {
        std::fprintf(stderr, "vesmora: %s\n%s", error.c_str(), vesmora_player::playerUsage());
        return 2;
    }
    // The error_code overload turns an unreadable working folder into a message and status 2
    // instead of an exception.
    std::error_code ec;
    const std::filesystem::path cwd = std::filesystem::current_path(ec);
    if (ec) {
        std::fprintf(stderr, "vesmora: cannot read the current folder: %s\n", ec.message().c_str());
        return 2;
    }
    vesmora_player::resolvePathOptions(opts, cwd.string());
    return vesmora_player::runPlayer(opts);
}
