// The page around the program: which object it opens (a bundled sample, a
// file opened or dropped, ?object=NAME), starting it again, screenshots,
// full screen, and the one line of a file the loader refused. Each run is a
// new instance of the program from the one compiled module, as `kal FILE`
// is a new process.
'use strict';

(function() {
  const canvas = document.getElementById('screen');
  const stage = document.getElementById('stage');
  const ended = document.getElementById('ended');
  const endedText = document.getElementById('ended-text');
  const again = document.getElementById('again');
  const message = document.getElementById('message');
  const sampleChoice = document.getElementById('sample');
  const fileInput = document.getElementById('file');

  // Set by the browser tests and the benchmark only, before the page loads:
  // a key script, another KAL_VIDEO, and receivers for the snapshots, the
  // trace and the end of a run.
  const hooks = window.kalTestHooks || null;

  const compiled = WebAssembly.compileStreaming(fetch('kal.wasm'));
  let current = null;  // the running instance, or null
  let run = 0;         // counts the runs, so that a stale one's end is ignored
  let object = null;   // {name, bytes} that the program opens
  let shots = 0;
  let lastScreen = null;  // the screen of the run that ended
  // While a file of the user's is open, the list names it (and it cannot
  // be chosen from there: Open... or Start again opens it again).
  const fileChoice = document.createElement('option');
  fileChoice.value = '';
  fileChoice.disabled = true;

  function showMessage(text) {
    message.textContent = text;
    message.hidden = !text;
  }

  function stop() {
    if (current && current.kalWebStop) current.kalWebStop();
    current = null;
  }

  function finished(status, printed) {
    ended.hidden = false;
    if (status === 0) {
      endedText.textContent = 'The program has ended.';
    } else {
      // The loader's refusal (or any other end with a status) is the last
      // line the program wrote.
      const lines = printed.filter((l) => l.trim() !== '');
      showMessage(lines.length ? lines[lines.length - 1] : 'The program ended with status ' + status + '.');
      endedText.textContent = 'The program ended with status ' + status + '.';
    }
    if (hooks && hooks.ended) hooks.ended(status, printed);
    if (document.activeElement === canvas || document.activeElement === document.body) again.focus();
  }

  function argvFor(M, args) {
    const argv = M._malloc(4 * (args.length + 1));
    args.forEach((arg, i) => {
      const bytes = new TextEncoder().encode(arg);
      const at = M._malloc(bytes.length + 1);
      M.HEAPU8.set(bytes, at);
      M.HEAPU8[at + bytes.length] = 0;
      M.HEAPU32[(argv >> 2) + i] = at;
    });
    M.HEAPU32[(argv >> 2) + args.length] = 0;
    return argv;
  }

  // Starts the program on `object` in a new instance; resolves once it runs.
  async function start() {
    stop();
    const mine = ++run;
    ended.hidden = true;
    showMessage('');
    lastScreen = null;
    // A run that is refused before it draws leaves no picture of the last.
    canvas.getContext('2d').clearRect(0, 0, canvas.width, canvas.height);
    const printed = [];
    const module = await compiled;
    if (mine !== run) return;
    // The object, and the settings of a test, are in place before the
    // program's runtime starts: it reads its environment once, at start-up.
    const settings = (M) => {
      M.FS.mkdir('/objects');
      M.FS.writeFile('/objects/' + object.name, object.bytes);
      M.FS.chdir('/objects');
      if (hooks && typeof hooks.keys === 'string') M.ENV.KAL_KEYS = hooks.keys;
      if (hooks && typeof hooks.video === 'string') M.ENV.KAL_VIDEO = hooks.video;
      if (hooks && hooks.picture) M.ENV.KAL_SNAPSHOTS = '/snapshots';
      if (hooks && hooks.trace) M.ENV.KAL_TRACE = '/trace.txt';
    };
    const M = await createKal({
      canvas: canvas,
      instantiateWasm(imports, receive) {
        WebAssembly.instantiate(module, imports).then((instance) => receive(instance, module));
        return {};
      },
      print: (line) => printed.push(line),
      printErr: (line) => printed.push(line),
      kalPicture: hooks && hooks.picture ? hooks.picture : null,
      kalFirstScreen() {
        performance.mark('kal-first-screen');
      },
      preRun: [(M) => settings(M)],
    });
    if (mine !== run) return;
    current = M;
    const argv = argvFor(M, ['kal', object.name]);
    let running;
    // The run's own time, from here to its end (the benchmark reads it).
    performance.mark('kal-run-start');
    try {
      running = M.ccall('main', 'number', ['number', 'number'], [2, argv], {async: true});
    } catch (e) {
      // exit() before the program first waited: thrown right here.
      running = Promise.reject(e);
    }
    Promise.resolve(running)
      .catch((e) => {
        if (e && typeof e.status === 'number') return e.status;
        printed.push(String(e));
        return -1;
      })
      .then((status) => {
        if (mine !== run) return;
        performance.mark('kal-run-end');
        if (hooks && hooks.trace) hooks.trace(readTrace(M));
        lastScreen = M.kalWebScreen || null;
        current = null;
        finished(status, printed);
      });
  }

  function readTrace(M) {
    try {
      return M.FS.readFile('/trace.txt', {encoding: 'utf8'});
    } catch (e) {
      return '';
    }
  }

  async function openSample(name, notice) {
    const response = await fetch('objects/' + encodeURIComponent(name));
    if (!response.ok) throw new Error('cannot load the sample ' + name);
    object = {name: name, bytes: new Uint8Array(await response.arrayBuffer())};
    fileChoice.remove();
    sampleChoice.value = name;
    await start();
    if (notice) showMessage(notice);
  }

  async function openFile(file) {
    if (!file) return;
    // Only the file's own name reaches the program, as `kal NAME` in its
    // folder: the loader's messages name it.
    const name = file.name.replace(/[\/\\]/g, '_') || 'object.K04';
    object = {name: name, bytes: new Uint8Array(await file.arrayBuffer())};
    fileChoice.textContent = name;
    sampleChoice.prepend(fileChoice);
    sampleChoice.value = '';
    await start();
    canvas.focus();
  }

  function screenshot() {
    const screen = current ? current.kalWebScreen : lastScreen;
    if (!screen || !screen.width) return;
    screen.toBlob((blob) => {
      if (!blob) return;
      const link = document.createElement('a');
      shots += 1;
      link.download = object.name.replace(/\.[^.]*$/, '') + '-' + String(shots).padStart(4, '0') + '.png';
      link.href = URL.createObjectURL(blob);
      link.click();
      setTimeout(() => URL.revokeObjectURL(link.href), 1000);
    }, 'image/png');
  }

  function fullScreen() {
    if (document.fullscreenElement) {
      document.exitFullscreen();
    } else if (canvas.requestFullscreen) {
      canvas.requestFullscreen().then(() => canvas.focus(), () => {});
    }
  }

  async function samples() {
    const response = await fetch('objects/index.txt');
    const names = (await response.text()).split('\n').map((s) => s.trim()).filter((s) => s);
    for (const name of names) {
      const option = document.createElement('option');
      option.value = name;
      option.textContent = name.replace(/\.K04$/i, '');
      sampleChoice.appendChild(option);
    }
    return names;
  }

  // The sample that ?object=NAME asks for (NAME with or without .K04), and
  // what to tell the user when there is none of that name.
  function wanted(names) {
    const fallback = names.includes('cube.K04') ? 'cube.K04' : names[0];
    const asked = new URLSearchParams(location.search).get('object');
    if (!asked) return [fallback, ''];
    const found = names.find((n) => n === asked || n.replace(/\.K04$/i, '') === asked);
    if (found) return [found, ''];
    return [fallback, 'No sample is called "' + asked + '"; the samples are ' +
                          names.map((n) => n.replace(/\.K04$/i, '')).join(', ') + '.'];
  }

  canvas.addEventListener('mousedown', () => canvas.focus());
  again.addEventListener('click', () => {
    start();
    canvas.focus();
  });
  sampleChoice.addEventListener('change', () => {
    if (sampleChoice.value) openSample(sampleChoice.value);
  });
  document.getElementById('open').addEventListener('click', () => fileInput.click());
  fileInput.addEventListener('change', () => {
    openFile(fileInput.files[0]);
    fileInput.value = '';
  });
  document.getElementById('screenshot').addEventListener('click', screenshot);
  document.getElementById('fullscreen').addEventListener('click', fullScreen);
  for (const target of [stage, canvas]) {
    target.addEventListener('dragover', (e) => {
      e.preventDefault();
      stage.classList.add('dropping');
    });
    target.addEventListener('dragleave', () => stage.classList.remove('dropping'));
    target.addEventListener('drop', (e) => {
      e.preventDefault();
      stage.classList.remove('dropping');
      if (e.dataTransfer && e.dataTransfer.files.length) openFile(e.dataTransfer.files[0]);
    });
  }

  samples()
    .then((names) => openSample(...wanted(names)))
    .then(() => canvas.focus())
    .catch((e) => showMessage(String(e.message || e)));
  // For the browser tests: the running instance, and the screen shown last.
  window.kalPage = {
    get instance() {
      return current;
    },
    get screen() {
      return current ? current.kalWebScreen : lastScreen;
    },
  };
})();
