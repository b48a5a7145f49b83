// The web page's figures, beside the native viewer's in the same run (never
// part of the tests):
//
//   node bench/web.mjs            (after make web and make build; see bench/README.md)
//
// - frame time: the pipeline inside the wasm, headless (virtual retraces),
//   timed with performance.now() in the page around two runs of different
//   lengths, against the native viewer timed the same way, on the cube and
//   on the 20 480-triangle icosphere (target: within 2 times of native); the
//   least of REPEATS runs of each, the medians beside;
// - what the page loads: the page, its script, kal.js and kal.wasm, before
//   compression (target: under 400 KB);
// - time from navigation to the first screen the program shows (the title,
//   as its fade begins) in headless Chromium (target: under 0.5 s).
import {execFileSync} from 'node:child_process';
import fs from 'node:fs';
import os from 'node:os';
import path from 'node:path';

import * as h from '../tests/web/harness.mjs';

const repeats = Number(process.env.REPEATS || 5);
const work = fs.mkdtempSync(path.join(os.tmpdir(), 'kal-web-bench-'));
const ico = path.join(work, 'ico20480.K04');
execFileSync('python3', [path.join(h.root, 'tools/make_objects.py'), 'icosphere', '--level', '5', '--radius', '100', ico]);
const cube = path.join(h.root, 'objects/cube.K04');

const median = (xs) => [...xs].sort((a, b) => a - b)[Math.floor(xs.length / 2)];

function nativeSeconds(object, keys) {
  const start = process.hrtime.bigint();
  execFileSync(h.kal, [path.basename(object)], {
    cwd: path.dirname(object),
    env: {...process.env, KAL_VIDEO: 'headless', KAL_KEYS: keys},
    stdio: ['ignore', 'ignore', 'inherit'],
  });
  return Number(process.hrtime.bigint() - start) / 1e9;
}

// One headless run inside the page on `object` (opened through the file
// input, as a user would), timed by the page itself.
async function pageSeconds(browser, server, object, keys) {
  const {page, ended} = await h.openPage(browser, server, '?object=square', {keys: '', video: 'headless', trace: false, seconds: 300});
  // The first run ends at once (its script is empty); the keys are then set
  // for the second, before the file starts it.
  await ended(1);
  await page.evaluate((k) => (window.kalTestHooks.keys = k), keys);
  await (await page.$('#file')).uploadFile(object);
  await ended(2);
  const seconds = await page.evaluate(() => {
    const starts = performance.getEntriesByName('kal-run-start');
    const ends = performance.getEntriesByName('kal-run-end');
    return (ends[ends.length - 1].startTime - starts[starts.length - 1].startTime) / 1000;
  });
  await page.close();
  return seconds;
}

function siteBytes() {
  const files = ['index.html', 'page.js', 'page.css', 'kal.js', 'kal.wasm'];
  const sizes = Object.fromEntries(files.map((f) => [f, fs.statSync(path.join(h.site, f)).size]));
  return {sizes, total: Object.values(sizes).reduce((a, b) => a + b, 0)};
}

async function loadSeconds(browser, server) {
  const times = [];
  for (let i = 0; i < repeats; ++i) {
    const page = await browser.newPage();
    await page.goto(server.url + '?object=cube');
    await page.waitForFunction(() => performance.getEntriesByName('kal-first-screen').length > 0);
    times.push(await page.evaluate(() => performance.getEntriesByName('kal-first-screen')[0].startTime / 1000));
    await page.close();
  }
  return median(times);
}

const server = await h.serve();
const browser = await h.launch();
try {
  const {sizes, total} = siteBytes();
  console.log(`page size: ${(total / 1024).toFixed(1)} KiB (${Object.entries(sizes).map(([f, n]) => `${f} ${n}`).join(', ')}); target under 400 KB`);
  console.log(`navigation to the first screen: ${(1000 * (await loadSeconds(browser, server))).toFixed(0)} ms (median of ${repeats}); target under 500 ms`);
  for (const [name, object, short, long] of [['cube', cube, 1000, 21000], ['icosphere, 20480 triangles', ico, 50, 550]]) {
    const script = (n) => `a{frames ${n}} q`;
    const runs = {web: {short: [], long: []}, native: {short: [], long: []}};
    for (let i = 0; i < repeats; ++i) {
      // Interleaved, so that the machine's load falls on both alike.
      runs.native.short.push(nativeSeconds(object, script(short)));
      runs.native.long.push(nativeSeconds(object, script(long)));
      runs.web.short.push(await pageSeconds(browser, server, object, script(short)));
      runs.web.long.push(await pageSeconds(browser, server, object, script(long)));
    }
    // Per frame: the difference of the two lengths over the frames between
    // them, from the least disturbed run of each (other work on the machine
    // only ever adds time), and from the medians beside it.
    const perFrame = (r, pick) => ((pick(r.long) - pick(r.short)) / (long - short)) * 1e6;
    const least = (xs) => Math.min(...xs);
    const w = perFrame(runs.web, least);
    const n = perFrame(runs.native, least);
    console.log(`frame time, ${name}: page ${w.toFixed(1)} us, native ${n.toFixed(1)} us: ${(w / n).toFixed(2)} times native` +
                ` (medians: ${perFrame(runs.web, median).toFixed(1)} and ${perFrame(runs.native, median).toFixed(1)} us); target within 2`);
  }
} finally {
  await browser.close();
  server.close();
  fs.rmSync(work, {recursive: true, force: true});
}
