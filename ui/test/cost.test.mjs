// What the document costs while nothing happens, on a fake clock: animation
// frames requested, artwork frames drawn and changes made to the page, counted
// over seconds of fake time (never timed); and what the artwork's frames make.
import assert from 'node:assert/strict';
import { after, before, describe, test } from 'node:test';
import { launch, openEditor } from './support.mjs';

let browser;
before(async () => { browser = await launch(); });
after(async () => { await browser?.close(); });

const TABS = ['perform', 'engine', 'fx', 'globals'];

// The editor on a fake clock, showing tab, with counters in place.
async function open(tab = 'perform') {
  const ed = await openEditor(browser, { clock: true });
  await ed.page.waitForFunction(() => heroPixels !== null, null, { polling: 5 });
  if (tab !== 'perform') await ed.page.click(`#tabs .tab:nth-child(${TABS.indexOf(tab) + 1})`);
  await ed.page.mouse.move(5, 5);
  await ed.tick(1000);
  // Counts requested frames, drawn artwork frames, refreshes and changes to the page.
  await ed.eval(() => {
    window.__n = { frames: 0, draws: 0, refreshes: 0, mutations: 0 };
    const raf = window.requestAnimationFrame.bind(window);
    window.requestAnimationFrame = (fn) => { __n.frames++; return raf(fn); };
    const draw = drawWave, refresh = refreshAll;
    drawWave = (...a) => { __n.draws++; return draw(...a); };
    refreshAll = () => { __n.refreshes++; return refresh(); };
    new MutationObserver((list) => { __n.mutations += list.length; })
      .observe(document, { subtree: true, childList: true, attributes: true, characterData: true });
  });
  return ed;
}

// The counts over ms of fake time.
async function countOver(ed, ms) {
  await ed.eval(() => { for (const k in __n) __n[k] = 0; });
  await ed.tick(ms);
  return ed.eval(() => ({ ...__n }));
}

const stats = (ed, pk, lo = '0') => ed.samfd(3, { pk, lo, hi: '0', pb: 8192, mw: 0 });

describe('idle', () => {
  for (const tab of ['engine', 'fx', 'globals']) {
    test(`the ${tab} page requests no frames and changes nothing`, async () => {
      const ed = await open(tab);
      assert.deepEqual(await countOver(ed, 3000), { frames: 0, draws: 0, refreshes: 0, mutations: 0 });
      await ed.close();
    });
  }

  test('the perform view draws 12 frames a second at rest and 30 while it sounds', async () => {
    const ed = await open();
    const rest = await countOver(ed, 2000);
    assert.ok(rest.draws >= 24 && rest.draws <= 26, `draws at rest ${rest.draws} in 2 s`);
    assert.equal(rest.mutations, 0);
    await stats(ed, 0.3);
    const sounding = await countOver(ed, 2000);
    assert.ok(sounding.draws >= 59 && sounding.draws <= 61, `draws while sounding ${sounding.draws} in 2 s`);
    // a timer draws them: WebKit's timed collections give up while an animation frame is requested
    assert.deepEqual([rest.frames, sounding.frames], [0, 0], 'animation frames requested');
    await ed.close();
  });

  test('a hidden page draws nothing, and draws again when it shows', async () => {
    const ed = await open();
    await stats(ed, 0.3);
    const setHidden = (hidden) => ed.eval((h) => {
      Object.defineProperty(document, 'hidden', { configurable: true, get: () => h });
      document.dispatchEvent(new Event('visibilitychange'));
    }, hidden);
    await setHidden(true);
    await ed.eval(() => {
      window.__timers = 0;
      const set = window.setTimeout;
      window.setTimeout = (...a) => { __timers++; return set(...a); };
    });
    const hidden = await countOver(ed, 2000);
    assert.deepEqual([hidden.frames, hidden.draws, await ed.eval(() => __timers)], [0, 0, 0],
      'animation frames, drawn frames and timers while hidden');
    await setHidden(false);
    assert.ok((await countOver(ed, 1000)).draws >= 29);
    await ed.close();
  });

  test('stats refresh the page only when the held notes or the wheels change', async () => {
    const ed = await open('fx');
    await stats(ed, 0, '1');
    await ed.settle();
    const countAfter = async (send) => {
      await ed.eval(() => { for (const k in __n) __n[k] = 0; });
      await send();
      return countOver(ed, 100);
    };
    const nothing = { frames: 0, draws: 0, refreshes: 0, mutations: 0 };
    assert.deepEqual(await countAfter(async () => { for (let k = 0; k < 5; k++) await stats(ed, 0, '1'); }),
      nothing, 'the same payload again');
    assert.deepEqual(await countAfter(async () => { for (const pk of [0.2, 0.3, 0.25]) await stats(ed, pk, '1'); }),
      nothing, 'a new peak every time, as while sound plays');
    assert.equal((await countAfter(() => stats(ed, 0.25, '3'))).refreshes, 1, 'another note held');
    await ed.close();
  });

  test('the pitch wheel springs back on a static page and the frames stop when it rests', async () => {
    const ed = await open('fx');
    const box = await ed.page.locator('.wheel').first().boundingBox();
    await ed.page.mouse.move(box.x + box.width / 2, box.y + 4);
    await ed.page.mouse.down();
    await ed.page.mouse.up();
    await ed.page.mouse.move(5, 5);
    const springing = await countOver(ed, 1000);
    assert.ok(springing.frames > 5, `frames ${springing.frames}`);
    assert.equal(await ed.eval(() => pitchWheel.v), 0.5);
    assert.deepEqual(await countOver(ed, 1000), { frames: 0, draws: 0, refreshes: 0, mutations: 0 });
    await ed.close();
  });
});

// Counts every call that makes a drawing object the page keeps until a
// collection: gradients, patterns, pixel buffers, canvases, images, paths and
// matrices, by kind.
function spyOnMakers() {
  window.__made = {};
  const count = (kind) => { __made[kind] = (__made[kind] ?? 0) + 1; };
  const wrap = (proto, names) => {
    for (const name of names) {
      const f = proto[name];
      proto[name] = function (...a) { count(name); return f.apply(this, a); };
    }
  };
  wrap(CanvasRenderingContext2D.prototype, ['createLinearGradient', 'createRadialGradient',
    'createConicGradient', 'createPattern', 'createImageData', 'getImageData', 'getTransform',
    'measureText', 'getLineDash']);
  wrap(HTMLCanvasElement.prototype, ['getContext', 'toDataURL', 'toBlob']);
  wrap(Document.prototype, ['createElement']);
  wrap(window, ['createImageBitmap']);
  for (const name of ['Path2D', 'ImageData', 'Image', 'OffscreenCanvas', 'DOMMatrix']) {
    window[name] = new Proxy(window[name], {
      construct(target, args, newTarget) { count(name); return Reflect.construct(target, args, newTarget); },
    });
  }
}

describe('what a frame makes', () => {
  const states = [
    ['at rest', null],
    ['while it sounds, every macro at 1 and a pad touched', { pk: 0.5 }],
  ];
  for (const [name, sound] of states) {
    test(`${name}: no new drawing object and no new particle`, async () => {
      const ed = await open();
      if (sound) {
        await ed.eval(() => {
          for (const m of MAC) V[IDX['mc_' + m]] = 1;
          PADS[1].active = true;
        });
        await stats(ed, sound.pk);
      }
      await ed.tick(2000);  // the level, the glow and the particles settle
      await ed.eval(spyOnMakers);
      await ed.eval(() => {
        window.__known = new Set([...particles, ...spareParticles]);
        window.__smoke = 0;
        const draw = drawWave;
        drawWave = (...a) => { __smoke += particles.filter((p) => p.smoke).length; return draw(...a); };
      });
      const counts = await countOver(ed, 3000);
      const made = await ed.eval(() => ({
        made: __made, newParticles: particles.filter((p) => !__known.has(p)).length, smoke: __smoke,
      }));
      assert.ok(counts.draws >= (sound ? 90 : 36), `draws ${counts.draws}`);
      assert.ok(made.smoke > 0, 'smoke puffs drawn');
      assert.deepEqual(made.made, {});
      assert.equal(made.newParticles, 0);
      await ed.close();
    });
  }
});
