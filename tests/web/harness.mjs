// What the browser tests share: the page served on 127.0.0.1 from the built
// site folder, headless Chromium (the system's own, through puppeteer-core),
// the native viewer run headless for the frames and traces to compare with,
// and the artefacts kept when a test fails.
import {execFile, spawn} from 'node:child_process';
import fs from 'node:fs';
import http from 'node:http';
import net from 'node:net';
import os from 'node:os';
import path from 'node:path';
import {promisify} from 'node:util';

import {PNG} from 'pngjs';
import puppeteer from 'puppeteer-core';

const run = promisify(execFile);

export const root = path.resolve(path.dirname(new URL(import.meta.url).pathname), '../..');
export const site = path.resolve(root, process.env.KAL_SITE || 'build-web/site');
export const kal = path.resolve(root, process.env.KAL_BINARY || 'build/kal');
export const artefacts = path.resolve(root, process.env.KAL_WEB_ARTEFACTS || 'build-web/test-artefacts');

const types = {
  '.html': 'text/html; charset=utf-8',
  '.js': 'text/javascript; charset=utf-8',
  '.css': 'text/css; charset=utf-8',
  '.wasm': 'application/wasm',
  '.txt': 'text/plain; charset=utf-8',
  '.K04': 'text/plain; charset=utf-8',
};

// Serves the site folder and nothing else, on a free port of 127.0.0.1.
export async function serve() {
  const server = http.createServer((req, res) => {
    const url = new URL(req.url, 'http://127.0.0.1');
    const file = path.join(site, decodeURIComponent(url.pathname === '/' ? '/index.html' : url.pathname));
    if (!file.startsWith(site + path.sep)) {
      res.writeHead(403).end();
      return;
    }
    fs.readFile(file, (err, data) => {
      if (err) {
        res.writeHead(404).end();
        return;
      }
      res.writeHead(200, {'Content-Type': types[path.extname(file)] || 'application/octet-stream'});
      res.end(data);
    });
  });
  await new Promise((resolve) => server.listen(0, '127.0.0.1', resolve));
  return {url: `http://127.0.0.1:${server.address().port}/`, close: () => server.close()};
}

// Serves the site folder as `make serve-web` does (Python's http.server),
// on a free port of 127.0.0.1.
export async function servePython() {
  const port = await new Promise((resolve) => {
    const probe = net.createServer();
    probe.listen(0, '127.0.0.1', () => {
      const {port: free} = probe.address();
      probe.close(() => resolve(free));
    });
  });
  const child = spawn('python3', ['-m', 'http.server', String(port), '--bind', '127.0.0.1', '--directory', site],
                      {stdio: 'ignore'});
  const url = `http://127.0.0.1:${port}/`;
  for (let i = 0; i < 100; ++i) {
    const up = await new Promise((resolve) => {
      http.get(url, (res) => {
        res.resume();
        resolve(true);
      }).on('error', () => resolve(false));
    });
    if (up) return {url, close: () => child.kill()};
    await new Promise((r) => setTimeout(r, 100));
  }
  child.kill();
  throw new Error(`python3 -m http.server did not answer on ${url}`);
}

function findChromium() {
  if (process.env.KAL_CHROMIUM) return process.env.KAL_CHROMIUM;
  for (const dir of (process.env.PATH || '').split(path.delimiter)) {
    for (const name of ['chromium', 'chromium-browser']) {
      const candidate = path.join(dir, name);
      if (fs.existsSync(candidate)) return candidate;
    }
  }
  throw new Error('no chromium on PATH (set KAL_CHROMIUM to the browser to use)');
}

// A browser of its own, with a fresh profile that is removed afterwards.
export async function launch() {
  const profile = fs.mkdtempSync(path.join(os.tmpdir(), 'kal-chromium-'));
  const args = [
    '--headless', '--disable-gpu', '--disable-quic', '--no-first-run',
    '--disable-background-networking', '--disable-component-update', '--disable-sync',
    `--user-data-dir=${profile}`,
  ];
  // Chromium's sandbox cannot start as root; an ordinary user keeps it.
  if (process.getuid?.() === 0) args.push('--no-sandbox');
  const browser = await puppeteer.launch({executablePath: findChromium(), args, pipe: true});
  const close = browser.close.bind(browser);
  browser.close = async () => {
    await close();
    fs.rmSync(profile, {recursive: true, force: true});
  };
  return browser;
}

// Runs the native viewer headless on `object` with the key script, keeping
// its trace and snapshots (and its standard output and status).
export async function native(object, keys, {snapshots = true} = {}) {
  const dir = fs.mkdtempSync(path.join(os.tmpdir(), 'kal-native-'));
  const env = {...process.env, KAL_VIDEO: 'headless', KAL_KEYS: keys, KAL_TRACE: path.join(dir, 'trace.txt')};
  if (snapshots) env.KAL_SNAPSHOTS = path.join(dir, 'snapshots');
  let status = 0;
  let stdout = '';
  try {
    ({stdout} = await run(kal, [path.basename(object)], {env, cwd: path.dirname(path.resolve(root, object)), maxBuffer: 1 << 26}));
  } catch (e) {
    status = e.code;
    stdout = e.stdout;
  }
  const trace = fs.readFileSync(path.join(dir, 'trace.txt'), 'utf8');
  const pictures = new Map();
  if (snapshots) {
    for (const name of fs.readdirSync(path.join(dir, 'snapshots')).sort()) {
      const png = PNG.sync.read(fs.readFileSync(path.join(dir, 'snapshots', name)));
      pictures.set(name, {width: png.width, height: png.height, rgba: png.data});
    }
  }
  fs.rmSync(dir, {recursive: true, force: true});
  return {status, stdout, trace, pictures};
}

// Opens the page on `query` with the test hooks set before its script runs:
// `keys` as the key script of every run (none: the canvas's own keys), the
// snapshots and the trace handed back. `ended(n)` resolves with the n-th end
// of a run (status, printed lines, trace); `done` is the first.
export async function openPage(browser, server, query = '',
                               {keys, video, pictures = false, trace = true, frames = false, seconds = 60,
                                viewport = {width: 1024, height: 900}} = {}) {
  const page = await browser.newPage();
  await page.setViewport(viewport);
  const problems = [];
  page.on('pageerror', (e) => problems.push(String(e)));
  page.on('console', (m) => {
    if (m.type() === 'error') problems.push(m.text());
  });
  // The page works without a network: everything it asks for is in the one
  // folder, and there.
  page.on('request', (r) => {
    if (!/^(data|blob):/.test(r.url()) && !r.url().startsWith(server.url)) problems.push(`asked for ${r.url()}`);
  });
  page.on('response', (r) => {
    if (r.status() >= 400) problems.push(`${r.status()} for ${r.url()}`);
  });
  await page.evaluateOnNewDocument((options) => {
    // The times of the display's frames, from a frame callback of the
    // test's own (see displayRate).
    if (options.frames) {
      window.kalTestFrames = [];
      const frame = (time) => {
        window.kalTestFrames.push(time);
        requestAnimationFrame(frame);
      };
      requestAnimationFrame(frame);
    }
    // The wake-ups the program asks for (see comesToRest).
    window.kalTestWakes = 0;
    for (const name of ['setTimeout', 'requestAnimationFrame']) {
      const real = window[name].bind(window);
      window[name] = (...args) => {
        if (/\/kal\.js/.test(new Error().stack)) window.kalTestWakes += 1;
        return real(...args);
      };
    }
    let trace = null;
    window.kalTestPictures = [];
    window.kalTestEnds = [];
    window.kalTestHooks = {
      keys: options.keys,
      video: options.video,
      trace: options.trace ? (text) => (trace = text) : undefined,
      picture: options.pictures
        ? (name, width, height, rgba) => {
            // What the canvas shows at this moment, at the screen's own size.
            const screen = window.kalPage.instance.kalWebScreen;
            const shown = screen.getContext('2d').getImageData(0, 0, screen.width, screen.height);
            window.kalTestPictures.push({name, width, height, rgba, shown: shown.data, shownWidth: screen.width});
          }
        : undefined,
      ended: (status, printed) => window.kalTestEnds.push({status, printed, trace}),
    };
  }, {keys, video, pictures, trace, frames});
  await page.goto(server.url + query);
  const ended = async (n) => {
    try {
      await page.waitForFunction((count) => window.kalTestEnds.length >= count, {timeout: seconds * 1000, polling: 100}, n);
    } catch (e) {
      // A run that never ends is a failure of its own, not a stuck test run.
      throw new Error(`run ${n} of the program did not end within ${seconds} s`);
    }
    return page.evaluate((at) => window.kalTestEnds[at], n - 1);
  };
  const done = ended(1);
  done.catch(() => {});  // reported where it is awaited
  return {page, done, ended, problems};
}

// The program's first run, as the page timed it (seconds), and how many
// display frames a second the browser gave the page meanwhile (`frames` set
// in openPage), which falls short of the display's own rate when the
// machine cannot keep up.
export async function firstRun(page) {
  return page.evaluate(() => {
    const start = performance.getEntriesByName('kal-run-start')[0].startTime;
    const end = performance.getEntriesByName('kal-run-end')[0].startTime;
    const frames = (window.kalTestFrames || []).filter((t) => t >= start && t <= end).length;
    return {seconds: (end - start) / 1000, frameRate: frames / ((end - start) / 1000)};
  });
}

// Whether the program comes to rest within `seconds`: some second in which
// it asks the browser to wake it (a timer or a frame callback) no more often
// than a blinking cursor needs, where polling would ask hundreds of times.
export async function comesToRest(page, seconds) {
  const end = Date.now() + seconds * 1000;
  let before = await page.evaluate(() => window.kalTestWakes);
  while (Date.now() < end) {
    await new Promise((r) => setTimeout(r, 1000));
    const now = await page.evaluate(() => window.kalTestWakes);
    if (now - before <= 8) return true;
    before = now;
  }
  return false;
}

// Keeps a screenshot of the page in a state worth looking at when
// KAL_WEB_KEEP is set (failures keep theirs anyway, see keep).
export async function look(page, name) {
  if (!process.env.KAL_WEB_KEEP) return;
  fs.mkdirSync(artefacts, {recursive: true});
  await page.screenshot({path: path.join(artefacts, `${name}.png`)});
}

// The pictures the page took, fetched in pieces (a whole run is too much for
// one message).
export async function pagePictures(page) {
  const count = await page.evaluate(() => window.kalTestPictures.length);
  const pictures = new Map();
  for (let i = 0; i < count; ++i) {
    const p = await page.evaluate((at) => {
      const q = window.kalTestPictures[at];
      const b64 = (bytes) => {
        let s = '';
        for (let k = 0; k < bytes.length; k += 0x8000) s += String.fromCharCode.apply(null, bytes.subarray(k, k + 0x8000));
        return btoa(s);
      };
      return {name: q.name, width: q.width, height: q.height, rgba: b64(q.rgba), shown: b64(q.shown), shownWidth: q.shownWidth};
    }, i);
    pictures.set(p.name, {
      width: p.width, height: p.height, rgba: Buffer.from(p.rgba, 'base64'),
      shown: Buffer.from(p.shown, 'base64'), shownWidth: p.shownWidth,
    });
  }
  return pictures;
}

// The screen the page shows now (the last one, once the program has ended),
// at its own size.
export async function pageScreen(page) {
  const p = await page.evaluate(() => {
    const s = window.kalPage.screen;
    const bytes = s.getContext('2d').getImageData(0, 0, s.width, s.height).data;
    let text = '';
    for (let k = 0; k < bytes.length; k += 0x8000) text += String.fromCharCode.apply(null, bytes.subarray(k, k + 0x8000));
    return {width: s.width, height: s.height, rgba: btoa(text)};
  });
  return {width: p.width, height: p.height, rgba: Buffer.from(p.rgba, 'base64')};
}

export function writePng(file, width, height, rgba) {
  fs.mkdirSync(path.dirname(file), {recursive: true});
  const png = new PNG({width, height});
  Buffer.from(rgba.buffer, rgba.byteOffset, rgba.byteLength).copy(png.data);
  fs.writeFileSync(file, PNG.sync.write(png));
}

// The first pixel where two RGBA pictures differ, or null.
export function firstDifference(a, b, width) {
  const n = Math.min(a.length, b.length);
  for (let i = 0; i < n; i += 4) {
    if (a[i] !== b[i] || a[i + 1] !== b[i + 1] || a[i + 2] !== b[i + 2] || a[i + 3] !== b[i + 3]) {
      const p = i / 4;
      return {x: p % width, y: Math.floor(p / width)};
    }
  }
  return a.length === b.length ? null : {x: -1, y: -1};
}

// Keeps what shows a failure: a screenshot of the page and whatever else
// the test names, under artefacts/TEST/.
export async function keep(test, page, extra = {}) {
  const dir = path.join(artefacts, test.replace(/[^A-Za-z0-9._-]+/g, '_'));
  fs.mkdirSync(dir, {recursive: true});
  if (page) await page.screenshot({path: path.join(dir, 'page.png')}).catch(() => {});
  for (const [name, content] of Object.entries(extra)) fs.writeFileSync(path.join(dir, name), content);
  return dir;
}
