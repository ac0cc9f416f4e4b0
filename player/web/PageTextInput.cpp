/*
 * Links a hidden text field in the page to the engine's input method, in both directions. The hook
 * set by install() focuses or blurs the field; the field's listeners send text and deletions back
 * through the two exported C functions, which pass them to the same InputMethod instance.
 */
#include "PageTextInput.h"

#include <emscripten/emscripten.h>

#include <cstring>

#include "engine/platform/InputMethod.h"

namespace {

EM_JS(void, vesmora_text_input_show, (int open), {
  var field = Module.vesmoraTextField;
  if (!field) {
    field = document.createElement("input");
    field.type = "text";
    field.autocomplete = "off";
    field.setAttribute("aria-label", "text");
    // Kept in the page (an input method needs a focusable field) but out of sight.
    field.style.cssText = "position:absolute;left:0;bottom:0;width:1px;height:1px;opacity:0;border:0;padding:0";
    var composing = false;
    // During a composition the field holds unfinished text, so nothing is sent. Both
    // compositionend and input may fire for one commit; clearing the field makes the second call
    // do nothing.
    var send = function () {
      if (composing || !field.value) return;
      Module.ccall("vesmora_web_insert_text", null, ["string"], [field.value]);
      field.value = "";
    };
    field.addEventListener("compositionstart", function () { composing = true; });
    field.addEventListener("compositionend", function () { composing = false; send(); });
    field.addEventListener("input", send);
    // Keys pressed during a composition belong to the input method: Enter may pick a candidate
    // there and must not become a newline. Backspace is forwarded only from an empty field.
    field.addEventListener("keydown", function (e) {
      e.stopPropagation();
      if (composing) return;
      if (e.key === "Backspace" && !field.value) {
        Module.ccall("vesmora_web_delete_backward", null, [], []);
        e.preventDefault();
      } else if (e.key === "Enter") {
        Module.ccall("vesmora_web_insert_text", null, ["string"], ["\n"]);
        e.preventDefault();
      }
    });
    field.addEventListener("keyup", function (e) { e.stopPropagation(); });
    field.addEventListener("keypress", function (e) { e.stopPropagation(); });
    (Module.canvas.parentNode || document.body).appendChild(field);
    Module.vesmoraTextField = field;
  }
  if (open) {
    field.value = "";
    field.focus();
  } else {
    field.blur();
  }
});

}  // namespace

extern "C" {

// The page calls this by name through ccall, so without the keep-alive mark the linker could drop
// it as unused.
EMSCRIPTEN_KEEPALIVE void vesmora_web_insert_text(const char* text) {
    if (text) ve::InputMethod::getInstance()->dispatchInsertText(text, std::strlen(text));
}

EMSCRIPTEN_KEEPALIVE void vesmora_web_delete_backward() { ve::InputMethod::getInstance()->dispatchDeleteBackward(); }

}  // extern "C"

namespace vesmora_player {

void PageTextInput::install() {
    ve::InputMethod::getInstance()->setKeyboardHook([](bool open) { vesmora_text_input_show(open ? 1 : 0); });
}

}  // namespace vesmora_player
