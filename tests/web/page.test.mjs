// The page around the program: which object it opens (a sample by name, a
// file opened or dropped, a file the loader refuses), the end of a run and
// starting again, the screenshot, full screen, the canvas's picture at a
// whole multiple of the screen, use with the keyboard alone, and the folder
// served by the server `make serve-web` uses.
import assert from 'node:assert/strict';
import fs from 'node:fs';
import os from 'node:os';
import path from 'node:path';
import {after, before, describe, test} from 'node:test';

import {PNG} from 'pngjs';

import * as h from './harness.mjs';

const fixtures = fs.mkdtempSync(path.join(os.tmpdir(), 'kal-page-'));
const refused = path.join(fixtures, 'corner.K04');
fs.writeFileSync(refused, '* a triangle with a corner that is not there\n3,\n0,0,0, 10,0,0, 0,0,10,\n1,\n3, 0,1,7, 2,\n');
const opened = path.join(fixtures, 'my square.K04');
fs.copyFileSync(path.join(h.root, 'objects/square.K04'), opened);

let server;
before(async () => {
  server = await h.serve();
});
after(() => {
  server?.close();
  fs.rmSync(fixtures, {recursive: true, force: true});
});

// Runs `body` with a browser of its own, keeping the page's screenshot when
// it fails; the page must show no error and ask for nothing outside its
// folder.
async function withPage(name, query, options, body) {
  const browser = await h.launch();
  let opened_;
  try {
    opened_ = await h.openPage(browser, server, query, options);
    await body(opened_);
    assert.deepEqual(opened_.problems, [], 'errors, or requests outside the folder');
    await h.look(opened_.page, name.replace(/ /g, '-'));
  } catch (e) {
    if (opened_) await h.keep(`page ${name}`, opened_.page);
    throw e;
  } finally {
    await browser.close();
  }
}

// The picture the canvas shows, as the screen at a whole multiple centred on
// black (a canvas too small for 320 x 240 gets the largest 4:3 rectangle).
async function checkCanvas(page) {
  const r = await page.evaluate(() => {
    const canvas = document.getElementById('screen');
    const screen = window.kalPage.screen;
    const shown = canvas.getContext('2d').getImageData(0, 0, canvas.width, canvas.height).data;
    const own = screen.getContext('2d').getImageData(0, 0, screen.width, screen.height).data;
    const scale = Math.min(Math.floor(canvas.width / 320), Math.floor(canvas.height / 240));
    const w = 320 * scale;
    const hh = 240 * scale;
    const x0 = Math.floor((canvas.width - w) / 2);
    const y0 = Math.floor((canvas.height - hh) / 2);
    let wrong = null;
    for (let y = 0; y < canvas.height && !wrong; ++y) {
      for (let x = 0; x < canvas.width; ++x) {
        const inside = x >= x0 && x < x0 + w && y >= y0 && y < y0 + hh;
        let want = [0, 0, 0];
        if (inside && screen.width === 320) {
          const at = (Math.floor((y - y0) / scale) * 320 + Math.floor((x - x0) / scale)) * 4;
          want = [own[at], own[at + 1], own[at + 2]];
        } else if (inside) {
          continue;  // the text screen, stretched to the same place
        }
        const at = (y * canvas.width + x) * 4;
        if (shown[at] !== want[0] || shown[at + 1] !== want[1] || shown[at + 2] !== want[2]) {
          wrong = {x, y, shown: [shown[at], shown[at + 1], shown[at + 2]], want};
          break;
        }
      }
    }
    const colours = new Set();
    for (let i = 0; i < own.length; i += 4) colours.add((own[i] << 16) | (own[i + 1] << 8) | own[i + 2]);
    return {width: canvas.width, height: canvas.height, scale, screen: screen.width, wrong, colours: colours.size};
  });
  assert.equal(r.wrong, null, `canvas ${r.width} x ${r.height} at scale ${r.scale}`);
  assert.ok(r.colours > 1, `the screen shows something (${JSON.stringify(r)})`);
  return r;
}

async function snapshotsOf(object, keys) {
  const run = await h.native(object, keys);
  return run.pictures;
}

describe('the object the page opens', {concurrency: 3}, () => {
  const samples = [
    {query: '?object=torus', object: 'torus.K04'},
    {query: '?object=square.K04', object: 'square.K04'},
    {query: '?object=nothing', object: 'cube.K04', message: /^No sample is called "nothing"; the samples are (\w+, )*cube(, \w+)*\.$/},
  ];
  for (const s of samples) {
    test(`${s.query} opens ${s.object}`, async () => {
      const want = h.native(`objects/${s.object}`, 'q', {snapshots: false});
      await withPage(`sample ${s.query}`, s.query, {keys: 'q'}, async ({page, done, problems}) => {
        const got = await done;
        assert.equal(got.trace, (await want).trace);
        assert.equal(await page.$eval('#sample', (e) => e.value), s.object);
        const message = await page.$eval('#message', (e) => (e.hidden ? '' : e.textContent));
        if (s.message) assert.match(message, s.message);
        else assert.equal(message, '');
        assert.deepEqual(problems, []);
      });
    });
  }

  // Every run ends at the first key it waits for (an empty key script), so
  // that the next one starts from a known point.
  const files = [
    {
      name: 'a sample chosen from the list',
      file: path.join(h.root, 'objects/torus.K04'),
      listed: 'torus',
      give: async (page) => {
        await page.select('#sample', 'torus.K04');
      },
    },
    {
      name: 'a file chosen with Open...',
      file: opened,
      listed: 'my square.K04',
      give: async (page, file) => {
        const [chooser] = await Promise.all([page.waitForFileChooser(), page.click('#open')]);
        await chooser.accept([file]);
      },
    },
    {
      name: 'a file dropped on the screen',
      file: opened,
      listed: 'my square.K04',
      give: async (page, file) => {
        const bytes = fs.readFileSync(file).toString('base64');
        await page.evaluate((name, b64) => {
          const data = Uint8Array.from(atob(b64), (c) => c.charCodeAt(0));
          const transfer = new DataTransfer();
          transfer.items.add(new File([data], name));
          const canvas = document.getElementById('screen');
          for (const type of ['dragenter', 'dragover', 'drop']) {
            canvas.dispatchEvent(new DragEvent(type, {dataTransfer: transfer, bubbles: true, cancelable: true}));
          }
        }, path.basename(file), bytes);
      },
    },
    {
      name: 'a file the loader refuses',
      file: refused,
      listed: 'corner.K04',
      give: async (page, file) => {
        const input = await page.$('#file');
        await input.uploadFile(file);
      },
    },
  ];
  for (const f of files) {
    test(f.name, async () => {
      const want = h.native(f.file, '', {snapshots: false});
      await withPage(`file ${f.name}`, '', {keys: ''}, async ({page, ended, problems}) => {
        await ended(1);
        await f.give(page, f.file);
        const got = await ended(2);
        const native = await want;
        assert.equal(got.status, native.status);
        assert.equal(got.trace, native.trace);
        const message = await page.$eval('#message', (e) => (e.hidden ? '' : e.textContent));
        assert.equal(message, native.status === 0 ? '' : native.stdout.trim());
        if (native.status !== 0) assert.match(message, /^corner\.K04:5: vertex number 7 is outside 0\.\.2$/);
        // The list names what is open.
        assert.equal(await page.$eval('#sample', (e) => e.selectedOptions[0].textContent), f.listed);
        assert.deepEqual(problems, []);
      });
    });
  }
});

describe('the folder as make serve-web serves it', () => {
  test('the page runs from Python\'s http.server', async () => {
    const want = h.native('objects/torus.K04', 'q', {snapshots: false});
    const python = await h.servePython();
    const browser = await h.launch();
    let opened_;
    try {
      opened_ = await h.openPage(browser, python, '?object=torus', {keys: 'q'});
      const got = await opened_.done;
      assert.deepEqual(opened_.problems, []);
      assert.equal(got.trace, (await want).trace);
    } catch (e) {
      if (opened_) await h.keep('page served by python', opened_.page);
      throw e;
    } finally {
      await browser.close();
      python.close();
    }
  });
});

describe('the end of a run, and what the page keeps of the screen', {concurrency: true}, () => {
  test('quit ends on the closing screen, and Start again starts anew', async () => {
    const want = snapshotsOf('objects/cube.K04', 'q');
    await withPage('quit and start again', '?object=cube', {keys: 'q'}, async ({page, ended}) => {
      const first = await ended(1);
      assert.equal(first.status, 0);
      assert.equal(await page.$eval('#ended', (e) => e.hidden), false);
      assert.equal(await page.evaluate(() => document.activeElement.id), 'again');
      // The closing screen stays (text, written after the last key read and
      // so after the last snapshot), without the cursor.
      const pictures = await want;
      const menu = [...pictures.values()].pop();
      const shown = await h.pageScreen(page);
      assert.deepEqual([shown.width, shown.height], [720, 400]);
      assert.notEqual(h.firstDifference(shown.rgba, menu.rgba, menu.width), null);
      assert.deepEqual(await h.pageScreen(page), shown, 'the closing screen blinks');
      await checkCanvas(page);
      await page.keyboard.press('Enter');
      assert.equal(await page.$eval('#ended', (e) => e.hidden), true);
      assert.equal(await page.evaluate(() => document.activeElement.id), 'screen');
      const second = await ended(2);
      assert.equal(second.trace, first.trace);
    });
  });

  test('the screenshot is the screen at its own size', async () => {
    // A spin that never ends (the script is used up in it): every frame of
    // a whole turn is one the native viewer draws.
    const turn = snapshotsOf('objects/cube.K04', 'x{frames 361} q');
    await withPage('screenshot', '?object=cube', {keys: 'x', pictures: true}, async ({page}) => {
      const dir = fs.mkdtempSync(path.join(os.tmpdir(), 'kal-shots-'));
      try {
        const cdp = await page.createCDPSession();
        await cdp.send('Browser.setDownloadBehavior', {behavior: 'allow', downloadPath: dir});
        // Well into the spin: past the fade, which no snapshot shows.
        await page.waitForFunction(() => window.kalTestPictures.length >= 20, {timeout: 30000});
        await page.click('#screenshot');
        let names = [];
        for (let i = 0; i < 100 && names.length === 0; ++i) {
          await new Promise((r) => setTimeout(r, 100));
          names = fs.readdirSync(dir).filter((n) => n.endsWith('.png'));
        }
        assert.deepEqual(names, ['cube-0001.png']);
        const png = PNG.sync.read(fs.readFileSync(path.join(dir, names[0])));
        assert.deepEqual([png.width, png.height], [320, 240]);
        const frames = [...(await turn).values()].filter((p) => p.width === 320);
        assert.ok(frames.some((f) => h.firstDifference(png.data, f.rgba, 320) === null),
                  'the screenshot is none of the frames of a whole turn');
        await checkCanvas(page);
      } finally {
        fs.rmSync(dir, {recursive: true, force: true});
      }
    });
  });

  test('the canvas at a whole multiple of the screen, in the page and full screen', async () => {
    await withPage('canvas scales', '?object=cube', {keys: 'a', pictures: true, viewport: {width: 1400, height: 1000}}, async ({page}) => {
      await page.waitForFunction(() => window.kalTestPictures.length >= 20, {timeout: 30000});
      const scales = [];
      for (const viewport of [{width: 1400, height: 1000}, {width: 900, height: 700}, {width: 500, height: 500}]) {
        await page.setViewport(viewport);
        await page.waitForFunction((w) => document.getElementById('screen').width === Math.round(document.getElementById('screen').clientWidth) && innerWidth === w, {}, viewport.width);
        await new Promise((r) => setTimeout(r, 100));
        scales.push((await checkCanvas(page)).scale);
      }
      assert.deepEqual(scales, [3, 2, 1]);
      await page.click('#fullscreen');
      await page.waitForFunction(() => document.fullscreenElement === document.getElementById('screen'));
      await new Promise((r) => setTimeout(r, 200));
      const full = await checkCanvas(page);
      assert.deepEqual([full.width, full.height], [500, 500]);
      assert.equal(await page.evaluate(() => document.activeElement.id), 'screen');
    });
  });
});

describe('use with the keyboard alone', () => {
  test('Tab reaches the labelled screen and every control; keys typed there reach the program', async () => {
    const want = h.native('objects/cube.K04', 'q', {snapshots: false});
    await withPage('keyboard only', '?object=cube', {}, async ({page, done}) => {
      await page.waitForFunction(() => performance.getEntriesByName('kal-first-screen').length > 0);
      const label = await page.$eval('#screen', (e) => [e.getAttribute('aria-label'), e.getAttribute('role'),
                                                      document.getElementById(e.getAttribute('aria-describedby')).textContent]);
      assert.equal(label[0], "KAL's screen");
      assert.equal(label[1], 'application');
      assert.match(label[2], /Tab moves on/);
      // The screen has the focus from the start and comes first; Tab goes
      // on to each control, and Shift+Tab back.
      assert.equal(await page.evaluate(() => document.activeElement.id), 'screen');
      const first = await page.evaluate(() => [...document.querySelectorAll('canvas, button, select, input')]
        .find((e) => e.tabIndex >= 0 && e.getClientRects().length > 0).id);
      assert.equal(first, 'screen');
      const order = [];
      for (let i = 0; i < 4; ++i) {
        await page.keyboard.press('Tab');
        order.push(await page.evaluate(() => document.activeElement.id));
      }
      assert.deepEqual(order, ['sample', 'open', 'screenshot', 'fullscreen']);
      for (const id of ['sample', 'open', 'screenshot', 'fullscreen']) {
        const name = await page.$eval(`#${id}`, (e) => (e.labels && e.labels.length ? e.labels[0].textContent : e.textContent).trim());
        assert.ok(name.length > 0, `${id} has a name`);
      }
      await page.keyboard.down('Shift');
      for (let i = 0; i < 4; ++i) await page.keyboard.press('Tab');
      await page.keyboard.up('Shift');
      assert.equal(await page.evaluate(() => document.activeElement.id), 'screen');
      // Waiting for a key (once the opening fades are over), the program
      // wakes for the cursor's blink and nothing else: it polls nothing.
      assert.ok(await h.comesToRest(page, 10), 'the program never comes to rest at the menu');
      await page.keyboard.press('q');
      const got = await done;
      assert.equal(got.trace, (await want).trace);
      assert.equal(await page.evaluate(() => document.activeElement.id), 'again');
    });
  });
});
