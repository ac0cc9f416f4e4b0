// A recording as the player reads it: cut, damaged or forged files must be refused, never crash.
#include <cstddef>
#include <cstdint>
#include <string>

#include "ReplayReader.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    vesmora_player::Recording r;
    std::string error;
    vesmora_player::ReplayReader::parse(std::string(reinterpret_cast<const char*>(data), size), r, error);
    return 0;
}
