// Keys typed on the canvas (real key events from the browser's keyboard)
// reach the program as the PC's keys: the trace of a typed session is the
// native viewer's trace of the same keys as a script. The page neither
// scrolls nor loses the focus on the keys the program takes, and a click on
// the screen gives it the focus.
import assert from 'node:assert/strict';
import {after, before, describe, test} from 'node:test';

import * as h from './harness.mjs';

// What is typed, and the same keys as a key script. None of them lands in
// a spin, where how many key tests pass before it depends on the time.
const sessions = [
  {
    name: 'menu choices and a distance typed with Backspace',
    type: ['d', ...'305', 'Backspace', '0', 'Enter', 'l', ...'2 1 -3', 'Enter', 'q'],
    script: String.raw`d305\b0\nl2 1 -3\nq`,
  },
  {
    name: 'an arrow and a function key taken whole at the menu',
    type: ['ArrowUp', 'ArrowLeft', 'F1', 'F10', 'q'],
    script: '{up}{left}{f1}{f10}q',
  },
  {
    name: 'Escape and a space at the menu and in a prompt',
    type: ['Escape', ' ', 'd', 'Escape', 'ArrowDown', ...'12', 'Enter', 'q'],
    script: String.raw`\e d\e{down}12\nq`,
  },
];

describe('keys typed on the canvas', {concurrency: true}, () => {
  let server;
  before(async () => {
    server = await h.serve();
  });
  after(() => server?.close());

  for (const s of sessions) {
    test(s.name, async () => {
      const browser = await h.launch();
      const expected = h.native('objects/cube.K04', s.script, {snapshots: false});
      // A small window, so that the page could scroll if the keys let it.
      const {page, done, problems} = await h.openPage(browser, server, '?object=cube', {viewport: {width: 640, height: 420}});
      try {
        await page.waitForFunction(() => performance.getEntriesByName('kal-first-screen').length > 0);
        await page.evaluate(() => (document.body.style.minHeight = '300vh'));
        assert.equal(await page.evaluate(() => document.activeElement.id), 'screen');
        // A click on the screen gives it the focus back.
        await page.focus('#sample');
        await page.click('#screen');
        assert.equal(await page.evaluate(() => document.activeElement.id), 'screen');
        for (const key of s.type) {
          await page.keyboard.press(key);
          const where = await page.evaluate(() => [window.scrollX, window.scrollY, document.activeElement.id]);
          assert.deepEqual(where, [0, 0, 'screen'], `after ${key}`);
        }
        const got = await done;
        const want = await expected;
        assert.deepEqual(problems, []);
        assert.equal(got.status, want.status);
        assert.equal(got.trace, want.trace);
      } catch (e) {
        await h.keep(`keys ${s.name}`, page);
        throw e;
      } finally {
        await browser.close();
      }
    });
  }
});
