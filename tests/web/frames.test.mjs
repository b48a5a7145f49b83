// The page runs the whole program exactly: the same key script in the page
// and in the native viewer (headless) gives the same trace, line for line,
// and the same screen at every page flip and key read, pixel for pixel; and
// what the canvas shows at each flip is that screen. The retrace clock keeps
// the PC's time on the way: the run lasts as long as its ticks take at 70 Hz
// in text mode and 60 Hz in graphics.
import assert from 'node:assert/strict';
import {after, before, describe, test} from 'node:test';

import * as h from './harness.mjs';

// Every viewing mode on the two objects that cover the pipeline (the
// cube's six colours, the torus's hidden faces and depth order), and the
// text screens of both prompts.
const sessions = [
  {name: 'cube in every mode', object: 'cube', keys: 'x{frames 12} y{frames 12} z{frames 12} a{frames 12} q'},
  {name: 'torus in every mode', object: 'torus', keys: 'x{frames 12} y{frames 12} z{frames 12} a{frames 12} q'},
  {name: 'prompts and a spin after them', object: 'cube', keys: String.raw`d-90\nl1 -2 3\na{frames 8} q`},
  // Every entry of the angle tables, which the browser build works out with
  // another long double than the PC's: the trace has every frame's triangles.
  {name: 'a whole turn of the torus', object: 'torus', keys: 'y{frames 361} q', pictures: false},
];

// Which snapshots follow a page flip: there the canvas must show the screen.
function flipSnapshots(trace) {
  const names = new Set();
  let previous = '';
  for (const line of trace.split('\n')) {
    if (line.startsWith('snapshot ') && previous.startsWith('page_flip ')) names.add(line.slice(9));
    previous = line;
  }
  return names;
}

// How long the PC took over the traced run: each retrace wait, and each page
// flip (which waits for one), is a tick of the mode it was in.
function clockSeconds(trace) {
  let hz = 70;
  let seconds = 0;
  for (const line of trace.split('\n')) {
    if (line === 'text_init' || line === 'text_mode') hz = 70;
    else if (line.startsWith('set_mode ')) hz = 60;
    else if (line === 'retrace' || line.startsWith('page_flip ')) seconds += 1 / hz;
  }
  return seconds;
}

function firstDifferentLine(a, b) {
  const x = a.split('\n');
  const y = b.split('\n');
  for (let i = 0; i < Math.max(x.length, y.length); ++i) {
    if (x[i] !== y[i]) return `line ${i + 1}: page '${x[i]}', native '${y[i]}'`;
  }
  return null;
}

describe('the page against the native viewer', {concurrency: true}, () => {
  let server;
  before(async () => {
    server = await h.serve();
  });
  after(() => server?.close());

  for (const s of sessions) {
    test(s.name, async (t) => {
      // A browser each: a page in a background tab gets no frame callbacks.
      const browser = await h.launch();
      const expected = h.native(`objects/${s.object}.K04`, s.keys, {snapshots: s.pictures !== false});
      const {page, done, problems} = await h.openPage(browser, server, `?object=${s.object}`,
                                                      {keys: s.keys, pictures: s.pictures !== false, frames: true});
      const got = await done;
      const want = await expected;
      const {seconds, frameRate} = await h.firstRun(page);
      const pictures = await h.pagePictures(page);
      try {
        assert.deepEqual(problems, []);
        assert.equal(got.status, want.status);
        assert.equal(firstDifferentLine(got.trace, want.trace), null);
        // Never ahead of the PC's clock, and not behind it by more than the
        // display frames the browser did not give the page (some 60 a second
        // are due; a machine too busy to keep up gives fewer, and a tick
        // waits for a frame). Where the page got nearly all of them the bound
        // is tight enough to tell 70 Hz from 60; a starved page only roughly
        // follows the frames it got.
        const due = clockSeconds(want.trace);
        const late = 60 / Math.min(frameRate, 60);
        const kept = frameRate >= 55;
        const took = `the run took ${seconds.toFixed(3)} s at ${frameRate.toFixed(1)} display frames a second; its ticks take ${due.toFixed(3)} s`;
        assert.ok(seconds > 0.97 * due, took);
        assert.ok(seconds < (kept ? 1.04 * due * late + 0.2 : 1.25 * due * late + 1), took);
        if (!kept) t.diagnostic(took);
        assert.deepEqual([...pictures.keys()], [...want.pictures.keys()]);
        const flips = flipSnapshots(want.trace);
        assert.ok(s.pictures === false || flips.size >= 8, 'the session spins');
        for (const [name, w] of want.pictures) {
          const p = pictures.get(name);
          assert.deepEqual([p.width, p.height], [w.width, w.height], name);
          const at = h.firstDifference(p.rgba, w.rgba, w.width);
          if (at) {
            const dir = await h.keep(`frames ${s.name}`, page);
            h.writePng(`${dir}/page-${name}`, p.width, p.height, p.rgba);
            h.writePng(`${dir}/native-${name}`, w.width, w.height, w.rgba);
            assert.fail(`${name} differs from the native snapshot at (${at.x}, ${at.y}); kept in ${dir}`);
          }
          if (flips.has(name)) {
            const shown = h.firstDifference(p.shown, w.rgba, w.width);
            assert.equal(p.shownWidth, w.width, `${name}: the canvas's screen size`);
            assert.equal(shown, null, `${name}: the canvas shows another picture than the screen`);
          }
        }
      } catch (e) {
        await h.keep(`frames ${s.name}`, page, {'page-trace.txt': got.trace || '', 'native-trace.txt': want.trace});
        throw e;
      } finally {
        await browser.close();
      }
    });
  }
});
