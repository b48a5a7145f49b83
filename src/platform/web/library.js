// The browser's side of the web backend, linked into kal.js: the canvas that
// shows the emulated screen, the retrace clock paced by the browser's frame
// callback, and the keys typed on the canvas. Every instance of the program
// has its own copy of this state (the build is modularized), so a page that
// starts the program again simply drops the old instance after kalWebStop.
mergeInto(LibraryManager.library, {
  $KalWeb: {
    canvas: null,
    context: null,
    // The emulated screen at its own size (320 x 240 or 720 x 400), scaled
    // onto the canvas from there.
    screen: null,
    screenContext: null,
    resizeObserver: null,
    keyListener: null,
    stopped: false,
    // The retrace clock: when the next tick is due, in performance.now()
    // milliseconds, and what is known of the display's own frames.
    deadline: 0,
    wake: 0,
    frameTime: 0,
    frameInterval: 1000 / 60,
    frameRequest: 0,
    // A key wait in progress: its timer and how to end it.
    keyTimer: 0,
    keyWake: null,

    // Where the picture goes on a canvas of the given size: the largest
    // whole multiple of 320 x 240 that fits, centred; a canvas smaller than
    // that gets the largest 4:3 rectangle. The text screen is stretched to
    // the same place, as on the VGA's monitor.
    fit: function(w, h) {
      var scale = Math.min(Math.floor(w / 320), Math.floor(h / 240));
      var rw, rh;
      if (scale >= 1) {
        rw = 320 * scale;
        rh = 240 * scale;
      } else if (w * 3 <= h * 4) {
        rw = w;
        rh = Math.floor(w * 3 / 4);
      } else {
        rh = h;
        rw = Math.floor(h * 4 / 3);
      }
      return {x: Math.floor((w - rw) / 2), y: Math.floor((h - rh) / 2), w: rw, h: rh};
    },

    // Draws the last screen onto the canvas, at the canvas's size in device
    // pixels so that the integer scale is one of real pixels.
    paint: function() {
      var canvas = KalWeb.canvas;
      if (!canvas || !KalWeb.screen) return;
      var ratio = window.devicePixelRatio || 1;
      var w = Math.max(1, Math.round(canvas.clientWidth * ratio));
      var h = Math.max(1, Math.round(canvas.clientHeight * ratio));
      var c = KalWeb.context;
      var r = KalWeb.fit(w, h);
      // The letterbox is painted black once for each size of the canvas;
      // after that each picture covers the same rectangle.
      if (canvas.width !== w || canvas.height !== h || !KalWeb.boxed) {
        canvas.width = w;
        canvas.height = h;
        c.fillStyle = '#000';
        c.fillRect(0, 0, w, h);
        KalWeb.boxed = true;
      }
      c.imageSmoothingEnabled = false;
      c.drawImage(KalWeb.screen, 0, 0, KalWeb.screen.width, KalWeb.screen.height, r.x, r.y, r.w, r.h);
    },

    // The browser's keys as the PC's: [kind, value] for the program (kind 0
    // a control byte, 1 a character's code point, 2 an extended key by its
    // place in Up, Down, Left, Right, F1 ... F10), or null for a key the
    // browser keeps (its shortcuts, Tab to move on from the canvas).
    keyFor: function(e) {
      if (e.isComposing || e.ctrlKey || e.metaKey) return null;
      if (e.altKey && !(e.getModifierState && e.getModifierState('AltGraph'))) return null;
      var extended = ['ArrowUp', 'ArrowDown', 'ArrowLeft', 'ArrowRight'];
      var at = extended.indexOf(e.key);
      if (at >= 0) return [2, at];
      var f = /^F([1-9]|10)$/.exec(e.key);
      if (f) return [2, 3 + Number(f[1])];
      if (e.key === 'Enter') return [0, 13];
      if (e.key === 'Backspace') return [0, 8];
      if (e.key === 'Escape') return [0, 27];
      var cp = e.key.codePointAt(0);
      if (cp !== undefined && String.fromCodePoint(cp) === e.key && cp >= 0x20) return [1, cp];
      return null;
    },

    endKeyWait: function() {
      if (KalWeb.keyTimer) clearTimeout(KalWeb.keyTimer);
      KalWeb.keyTimer = 0;
      var wake = KalWeb.keyWake;
      KalWeb.keyWake = null;
      if (wake) wake();
    },

    // The frame callback that ends a retrace wait: the tick runs in the
    // display frame nearest to when it is due.
    frame: function(time) {
      KalWeb.frameRequest = 0;
      if (KalWeb.stopped) return;
      var since = time - KalWeb.frameTime;
      // A frame that came after a pause (a hidden tab) says nothing of the
      // display's rate.
      if (since > 0 && since < 100) KalWeb.frameInterval = 0.9 * KalWeb.frameInterval + 0.1 * since;
      KalWeb.frameTime = time;
      if (time >= KalWeb.wake - KalWeb.frameInterval / 2) {
        var wake = KalWeb.frameWake;
        KalWeb.frameWake = null;
        wake();
      } else {
        KalWeb.frameRequest = requestAnimationFrame(KalWeb.frame);
      }
    },
    frameWake: null,
    shown: false,
    boxed: false
  },

  kal_web_open__deps: ['$KalWeb'],
  kal_web_open: function() {
    var canvas = Module['canvas'];
    if (!canvas || !canvas.getContext) return 0;
    KalWeb.canvas = canvas;
    KalWeb.context = canvas.getContext('2d', {alpha: false});
    if (!KalWeb.context) return 0;
    KalWeb.screen = document.createElement('canvas');
    KalWeb.screenContext = KalWeb.screen.getContext('2d');
    // The page saves screenshots from it, at the screen's own size.
    Module['kalWebScreen'] = KalWeb.screen;
    KalWeb.keyListener = function(e) {
      if (KalWeb.stopped) return;
      var key = KalWeb.keyFor(e);
      if (!key) return;
      // Arrows, space and the function keys would scroll the page or do
      // the browser's own thing; here they are the program's.
      e.preventDefault();
      Module['_kal_web_key'](key[0], key[1]);
      KalWeb.endKeyWait();
    };
    canvas.addEventListener('keydown', KalWeb.keyListener);
    if (typeof ResizeObserver !== 'undefined') {
      KalWeb.resizeObserver = new ResizeObserver(function() { KalWeb.paint(); });
      KalWeb.resizeObserver.observe(canvas);
    }
    KalWeb.deadline = performance.now();
    KalWeb.frameTime = KalWeb.deadline;
    // The page stops an instance it no longer shows: no more frames, keys
    // or timers reach it, and it is never resumed.
    Module['kalWebStop'] = function() {
      KalWeb.stopped = true;
      if (KalWeb.frameRequest) cancelAnimationFrame(KalWeb.frameRequest);
      if (KalWeb.keyTimer) clearTimeout(KalWeb.keyTimer);
      KalWeb.frameRequest = 0;
      KalWeb.keyTimer = 0;
      canvas.removeEventListener('keydown', KalWeb.keyListener);
      if (KalWeb.resizeObserver) KalWeb.resizeObserver.disconnect();
    };
    return 1;
  },

  kal_web_close__deps: ['$KalWeb'],
  kal_web_close: function() {
    // The last screen stays on the canvas: the page shows the end over it.
    if (KalWeb.canvas) KalWeb.canvas.removeEventListener('keydown', KalWeb.keyListener);
    if (KalWeb.resizeObserver) KalWeb.resizeObserver.disconnect();
    KalWeb.canvas = null;
  },

  kal_web_show__deps: ['$KalWeb'],
  kal_web_show: function(pixels, width, height) {
    if (!KalWeb.screen) return;
    if (KalWeb.screen.width !== width || KalWeb.screen.height !== height) {
      KalWeb.screen.width = width;
      KalWeb.screen.height = height;
    }
    var bytes = new Uint8ClampedArray(HEAPU8.buffer, pixels, width * height * 4);
    KalWeb.screenContext.putImageData(new ImageData(bytes, width, height), 0, 0);
    KalWeb.paint();
    if (!KalWeb.shown) {
      KalWeb.shown = true;
      if (Module['kalFirstScreen']) Module['kalFirstScreen']();
    }
  },

  // One tick of the retrace clock, `period` milliseconds after the last one
  // (a clock more than a period late starts again from now rather than
  // catching up in a burst). 1: the program waits for a frame callback
  // (kal_web_retrace); 0: the tick is due within the display frame under
  // way, and the program goes on at once.
  kal_web_tick__deps: ['$KalWeb'],
  kal_web_tick: function(period) {
    var now = performance.now();
    if (now - KalWeb.deadline > period) KalWeb.deadline = now;
    KalWeb.wake = KalWeb.deadline;
    KalWeb.deadline += period;
    var interval = KalWeb.frameInterval;
    // Going on is only allowed while the display frame under way has time
    // left: otherwise the browser would never get its turn.
    if (KalWeb.wake <= KalWeb.frameTime + interval / 2 && now - KalWeb.frameTime < interval) return 0;
    return 1;
  },

  kal_web_retrace__deps: ['$KalWeb'],
  kal_web_retrace: function() {
    return Asyncify.handleSleep(function(wakeUp) {
      KalWeb.frameWake = wakeUp;
      KalWeb.frameRequest = requestAnimationFrame(KalWeb.frame);
    });
  },

  // Waits until a key is typed on the canvas or `ms` milliseconds have
  // passed (the cursor's next blink).
  kal_web_wait_key__deps: ['$KalWeb'],
  kal_web_wait_key: function(ms) {
    return Asyncify.handleSleep(function(wakeUp) {
      KalWeb.keyWake = wakeUp;
      KalWeb.keyTimer = setTimeout(KalWeb.endKeyWait, Math.max(1, ms));
    });
  },

  // A picture of the screen, taken where a native run writes a snapshot
  // file: handed to the page's receiver, which only the browser tests set.
  // 0 when nobody takes it.
  kal_web_picture: function(name, pixels, width, height) {
    var receiver = Module['kalPicture'];
    if (!receiver) return 0;
    receiver(UTF8ToString(name), width, height,
             HEAPU8.slice(pixels, pixels + width * height * 4));
    return 1;
  }
});
