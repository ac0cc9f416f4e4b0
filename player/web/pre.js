// The page's side of the player: its arguments come from the page's address, the writable folder
// is kept in IndexedDB (so the saved login survives a reload), and the QA runner's summary and
// the exit status are handed to the page.
(function () {
  var params = new URLSearchParams(location.search);
  var origin = location.origin;
  var args = ['--window', '640x960', '--resources', '/resources', '--writable', '/data', '--api', origin,
              '--image-server', origin + '/images/'];
  var script = params.get('script');
  if (script) {
    // Only the scripts shipped with the page: a name, not a path.
    if (!/^[A-Za-z0-9_-]+\.qa$/.test(script)) script = 'invalid.qa';
    args.push('--script', '/qa/' + script, '--share-clock', '--test-clock', '--screenshots', '/shots');
  }
  if (params.get('seconds')) args.push('--seconds', String(Number(params.get('seconds')) || 0));
  if (params.get('stats') === '1') args.push('--stats');
  Module.arguments = args;
  Module.preRun = Module.preRun || [];
  Module.preRun.push(function () {
    FS.mkdir('/data');
    FS.mkdir('/shots');
    FS.mount(IDBFS, {}, '/data');
    // A fresh player: the stored folder is not read, and the first store replaces it.
    if (params.get('fresh') === '1') return;
    addRunDependency('vesmora-data');
    FS.syncfs(true, function (err) {
      if (err) console.warn('vesmora: the stored folder cannot be read: ' + err);
      removeRunDependency('vesmora-data');
    });
  });
  var syncing = false, again = false, waiting = [];
  // Stores the folder; `done` (optional) runs once what is in it now is stored.
  function persist(done) {
    if (done) waiting.push(done);
    if (syncing) { again = true; return; }
    syncing = true;
    again = false;
    var callbacks = waiting.splice(0);
    FS.syncfs(false, function (err) {
      syncing = false;
      if (err) console.warn('vesmora: the folder cannot be stored: ' + err);
      callbacks.forEach(function (f) { f(); });
      if (again) persist();
    });
  }
  Module.postRun = Module.postRun || [];
  Module.postRun.push(function () { setInterval(function () { persist(); }, 2000); });
  // With ?timing=1: when each screenshot lands (ms since the page was asked for) and the browser's
  // frame intervals from the second screenshot on ("vesmora-time" and "vesmora-frames" lines).
  if (params.get('timing') === '1') {
    var seen = {}, last = 0, intervals = [];
    Module.postRun.push(function () {
      (function watch(now) {
        var names = [];
        try { names = FS.readdir('/shots'); } catch (e) {}
        names.forEach(function (n) {
          if (n[0] === '.' || seen[n]) return;
          seen[n] = true;
          console.log('vesmora-time ' + n + ' ' + Math.round(performance.now()));
        });
        if (Object.keys(seen).length >= 2 && last) intervals.push(now - last);
        last = now;
        if (!Module.qaSummary) requestAnimationFrame(watch);
      })(performance.now());
    });
    Module.reportFrames = function () {
      intervals.sort(function (a, b) { return a - b; });
      var q = function (p) { return intervals.length ? intervals[Math.floor(p * (intervals.length - 1))].toFixed(1) : 'n/a'; };
      console.log('vesmora-frames median ' + q(0.5) + ' p95 ' + q(0.95) + ' ms over ' + intervals.length + ' frames');
    };
  }
  addEventListener('visibilitychange', function () { if (document.hidden) persist(); });
  addEventListener('pagehide', function () { persist(); });
  var summary = /^\d+ passed, \d+ failed/;
  var print = Module.print || function (t) { console.log(t); };
  Module.print = function (text) {
    print(text);
    if (summary.test(text)) Module.qaSummary = text;
  };
  Module.printErr = Module.printErr || function (t) { console.warn(t); };
  // A QA run's screenshots leave the page as console lines ("vesmora-shot NAME BASE64"): the test
  // reads the browser's log, and the page needs no way to write anywhere.
  function dumpShots() {
    var names = [];
    try { names = FS.readdir('/shots'); } catch (e) { return; }
    names.sort().forEach(function (name) {
      if (!/\.png$/.test(name)) return;
      var bytes = FS.readFile('/shots/' + name), text = '';
      for (var i = 0; i < bytes.length; i += 0x8000)
        text += String.fromCharCode.apply(null, bytes.subarray(i, i + 0x8000));
      console.log('vesmora-shot ' + name + ' ' + btoa(text));
    });
  }
  // The end is reported once the folder is stored, so a reload right after it finds it all.
  Module.onPlayerExit = function (status) {
    persist(function () {
      if (Module.reportFrames) Module.reportFrames();
      if (script && params.get('timing') !== '1') dumpShots();
      if (Module.onQaDone) Module.onQaDone(Module.qaSummary || '', status);
    });
  };
})();
