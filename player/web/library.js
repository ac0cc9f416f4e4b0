// JavaScript the module links. SDL's audio resumes the page's audio context on the first gesture
// (browsers start it suspended) through helpers that must be linked in by name.
mergeInto(LibraryManager.library, {
  vesmora_web_link_audio__deps: ['$autoResumeAudioContext', '$dynCall'],
  vesmora_web_link_audio: function () {}
});
