/*
 * Parses the options and returns runPlayer()'s result as the exit code; bad options print the
 * reason and usage and give 2.
 */
#include <cstdio>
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
    return vesmora_player::runPlayer(opts);
}
