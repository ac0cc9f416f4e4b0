/*
 * Plays a video in an HTML element that the page holds in Module.vesmoraVideo, while the C++
 * object keeps only a flag. open() creates the element, its listeners move a state number, state()
 * reads that number and close() removes the element. Nothing here calls back into C++, so the
 * owner has to poll.
 */
#include "HtmlVideo.h"

#include <emscripten/emscripten.h>

namespace {

// The state numbers follow HtmlVideo::State: 1 Playing, 2 Ended, 3 Stopped (a click), 4 Failed.
// Handlers change it only from 1, so the first outcome stays until close.
EM_JS(int, vesmora_video_open, (const char* path), {
  var bytes;
  try { bytes = FS.readFile(UTF8ToString(path)); } catch (e) { return 0; }
  var url = URL.createObjectURL(new Blob([bytes], {type: "video/mp4"}));
  var v = document.createElement("video");
  var s = {el: v, url: url, state: 1};
  v.src = url;
  v.playsInline = true;
  v.style.cssText = "position:absolute;left:0;top:0;width:100%;height:100%;background:#000;" +
                    "object-fit:contain;z-index:2";
  v.addEventListener("ended", function () { if (s.state == 1) s.state = 2; });
  v.addEventListener("error", function () { if (s.state == 1) s.state = 4; });
  v.addEventListener("click", function () { if (s.state == 1) s.state = 3; });
  (Module.canvas.parentNode || document.body).appendChild(v);
  Module.vesmoraVideo = s;
  var played = v.play();
  if (played && played.catch)
    played.catch(function () {
      v.muted = true;
      v.play().catch(function () { if (s.state == 1) s.state = 4; });
    });
  return 1;
});

EM_JS(int, vesmora_video_state, (), {
  var s = Module.vesmoraVideo;
  return s ? s.state : 0;
});

// Pausing comes first because a detached media element can go on sounding; revoking the URL lets
// the browser free the file's bytes.
EM_JS(void, vesmora_video_close, (), {
  var s = Module.vesmoraVideo;
  if (!s) return;
  s.el.pause();
  s.el.remove();
  URL.revokeObjectURL(s.url);
  Module.vesmoraVideo = null;
});

}  // namespace

namespace vesmora_player {

bool HtmlVideo::open(const std::string& path) {
    close();
    open_ = vesmora_video_open(path.c_str()) != 0;
    return open_;
}

HtmlVideo::State HtmlVideo::state() const {
    if (!open_) return State::Closed;
    return static_cast<State>(vesmora_video_state());
}

void HtmlVideo::close() {
    if (!open_) return;
    vesmora_video_close();
    open_ = false;
}

}  // namespace vesmora_player
