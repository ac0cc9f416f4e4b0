#pragma once

#include <string>

#include <json/json.h>

namespace resgen {

// Makes a short real video (H.264 + AAC in MP4) with the ffmpeg command line: a coloured card with
// the anchor's name and the video's title in the bundled font, a bouncing block, a running clock and
// a tone. Same description, same bytes (single-threaded, bit-exact encoders, no metadata).
// {"file": "Video/a1_v1.mp4", "name", "title", "color": "#rrggbb", "freq", "seconds", "w", "h"}
bool generateVideo(const Json::Value& desc, const std::string& outDir);

}  // namespace resgen
