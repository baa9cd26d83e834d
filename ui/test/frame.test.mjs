// The editor's frame: start-up, the static stage, the bridge client, the
// stage fit and window snapping, focus, and preview mode; on a fake clock.
import assert from 'node:assert/strict';
import { after, before, describe, test } from 'node:test';
import { fileURLToPath } from 'node:url';
import { launch, openEditor } from './support.mjs';

const SOURCE_HTML = fileURLToPath(new URL('../editor.html', import.meta.url));

let browser;
before(async () => { browser = await launch(); });
after(async () => { await browser?.close(); });

// The editor on a fake clock: timers and animation frames run only as a test
// settles or ticks.
const open = (opts = {}) => openEditor(browser, { clock: true, ...opts });

describe('start-up', () => {
  test('inside the application the ready message is posted once', async () => {
    const ed = await open();
    await ed.settle();
    const ready = (await ed.sent()).filter((m) => m.msg === 'SAMFUI' && m.msgTag === 0);
    assert.deepEqual(ready, [{ msg: 'SAMFUI', msgTag: 0, ctrlTag: -1, data: 0 }]);
    assert.deepEqual(ed.errors, []);
    await ed.close();
  });

  test('the static stage shows its texts', async () => {
    const ed = await open();
    await ed.settle();
    const texts = await ed.eval(() => ({
      word: $('#word').textContent,
      kind: $('#kind').innerText,
      tag: $('#tag').textContent,
      left: $('#slogL').innerText.split('\n'),
      right: $('#slogR').innerText.split('\n'),
      ver: $('#ver').textContent,
      stamp: $('#stamp svg') !== null,
      title: document.title,
    }));
    assert.deepEqual(texts, {
      word: 'ZANDREL', kind: 'DIGITAL INSTRUMENT', tag: 'ENGINES',
      left: ['SOUND', 'BEYOND', 'FORM'], right: ['SIMPLE', 'SOUNDS', 'DEEPER'],
      ver: 'Ver 1.0.0', stamp: true, title: 'ZANDREL',
    });
    await ed.shot('frame-1200x800');
    await ed.close();
  });
});

describe('bridge client', () => {
  test('send posts by gesture and stores the value', async () => {
    const ed = await open();
    const cases = [
      ['begin', ['BPCFUI', 'SPVFUI']],
      ['end', ['EPCFUI', 'SPVFUI']],
      ['move', ['BPCFUI', 'SPVFUI', 'EPCFUI']],
      [undefined, ['BPCFUI', 'SPVFUI', 'EPCFUI']],
    ];
    for (const [gesture, order] of cases) {
      await ed.clearSent();
      const v = await ed.eval(([g]) => { send(5, 0.25, g); return V[5]; }, [gesture]);
      assert.equal(v, 0.25);
      const sent = await ed.sent();
      assert.deepEqual(sent.map((m) => m.msg), order, String(gesture));
      assert.deepEqual(sent.find((m) => m.msg === 'SPVFUI'), { msg: 'SPVFUI', paramIdx: 5, value: 0.25 });
      assert.ok(sent.every((m) => m.paramIdx === 5));
    }
    await ed.close();
  });

  test('message functions post the protocol objects', async () => {
    const ed = await open();
    await ed.clearSent();
    await ed.eval(() => {
      SPVFUI(7.9, 0.5); BPCFUI(-1); EPCFUI(-3); SAMFUI(7); SAMFUI(1, 12);
      SMMFUI(0x90, 60, 100);
    });
    assert.deepEqual(await ed.sent(), [
      { msg: 'SPVFUI', paramIdx: 7, value: 0.5 },
      { msg: 'SAMFUI', msgTag: 7, ctrlTag: -1, data: 0 },
      { msg: 'SAMFUI', msgTag: 1, ctrlTag: 12, data: 0 },
      { msg: 'SMMFUI', statusByte: 144, dataByte1: 60, dataByte2: 100 },
    ]);
    await ed.close();
  });

  test('a value from the plugin is stored and not echoed', async () => {
    const ed = await open();
    await ed.settle();
    await ed.clearSent();
    await ed.spvfd(45, 0.739130);
    await ed.spvfd(999, 0.5);
    await ed.settle();
    assert.equal(await ed.eval(() => V[45]), Math.fround(0.73913));
    assert.deepEqual(await ed.sent(), []);
    assert.deepEqual(ed.errors, []);
    await ed.close();
  });

  test('the accent follows st_accent', async () => {
    const ed = await open();
    const accent = () => ed.eval(() => [
      getComputedStyle(document.documentElement).getPropertyValue('--acc').trim(),
      $('#stamp rect').getAttribute('stroke')]);
    for (const [k, colour] of [[1, '#3DDCFF'], [4, '#FF3DD8'], [0, '#C6FF3D']]) {
      await ed.spvfd(145, k / 4);
      await ed.settle();
      assert.deepEqual(await accent(), [colour, colour], `accent ${k}`);
    }
    await ed.close();
  });
});

describe('messages from the plugin', () => {
  const state = (ed) => ed.eval(() => ({
    info, programs, samples: PARAMS[IDX.sm_sample].ch,
    stats: { ...stats, lo: String(stats.lo), hi: String(stats.hi) },
    engBuilt: typeof engBuilt === 'undefined' ? undefined : engBuilt,
  }));
  // The pages' engine mark, or a stand-in while there are no pages.
  const markEngine = (ed) => ed.eval(
    "typeof engBuilt === 'undefined' ? (globalThis.engBuilt = 2) : (engBuilt = 2)");
  const INFO = { ver: '1.0.0', data: '/home/me', progs: ['Mono - Init Sub', 'Glass - Bell'], smp: ['01 Kick', '02 Snare'] };

  test('info replaces the info and programs and relabels the samples once', async () => {
    const ed = await open();
    await markEngine(ed);
    await ed.samfd(2, INFO);
    let s = await state(ed);
    assert.deepEqual(s.info, INFO);
    assert.deepEqual(s.programs, INFO.progs);
    assert.deepEqual(s.samples, ['Kick', 'Snare', '-', '-', '-', '-', '-', '-']);
    assert.equal(s.engBuilt, -1);
    await markEngine(ed);
    await ed.samfd(2, { ...INFO, progs: [] });
    s = await state(ed);
    assert.equal(s.engBuilt, 2, 'the same samples do not rebuild the engine page');
    assert.deepEqual(s.programs, INFO.progs, 'an empty list keeps the programs');
    await ed.samfd(2, { ...INFO, smp: ['A very long sample name', '7 Up', '  03 x', 'Ünïcødé ½ long name'] });
    s = await state(ed);
    assert.deepEqual(s.samples, ['A very long ', 'Up', '  03 x', 'Ünïcødé ½ lo', '-', '-', '-', '-']);
    assert.equal(s.engBuilt, -1);
    await ed.close();
  });

  test('stats take the meters, the wheels only when sent', async () => {
    const ed = await open();
    await ed.samfd(3, { pk: 0.5, lo: '1', hi: '8000000000000000', pb: 8192, mw: 3 });
    assert.deepEqual((await state(ed)).stats,
      { pk: 0.5, lo: '1', hi: String(2n ** 63n), pb: 8192, mw: 3 });
    await ed.samfd(3, { pk: 0, lo: 'ff', hi: '0' });
    assert.deepEqual((await state(ed)).stats, { pk: 0, lo: '255', hi: '0', pb: 8192, mw: 3 });
    await ed.close();
  });

  // Payloads that must leave the state as it was: [tag, payload, why].
  const ignored = [
    [2, [1, 2], 'info that is an array'],
    [2, 'null', 'info that is null'],
    [2, '"text"', 'info that is a text'],
    [4, { a: 1 }, 'programs that are an object'],
    [4, ['Mono - A', 3], 'programs with a number'],
    [3, { pk: '1', lo: 'zz', hi: -1, pb: 'x', mw: 2 }, 'stats of the wrong types'],
    [3, { pk: 1e999, lo: '1'.repeat(40) }, 'an infinite peak and a mask too long'],
    [3, { pk: null, lo: 255, hi: ['1'], pb: 1 }, 'masks that are not texts, pb without mw'],
    [-1, { id: 'params', params: [] }, "the kit's parameter list"],
    [7, INFO, 'a tag the document does not take'],
  ];
  test('payloads of the wrong shape change nothing', async () => {
    const ed = await open();
    await ed.samfd(2, INFO);
    await ed.samfd(3, { pk: 0.25, lo: '10', hi: '0', pb: 100, mw: 1 });
    const before = await state(ed);
    for (const [tag, payload, why] of ignored) {
      await ed.samfd(tag, payload);
      assert.deepEqual(await state(ed), before, why);
    }
    await ed.samfdRaw(2, '@@not base64@@');
    await assert.rejects(ed.samfd(2, '{"ver": '), /JSON/);
    await assert.rejects(ed.samfdRaw(2, ''), /JSON/);
    assert.deepEqual(await state(ed), before, 'bad Base64 and bad JSON');
    await ed.close();
  });

  test('a payload that is not UTF-8 is read as it arrived', async () => {
    const ed = await open();
    await ed.samfd(2, Buffer.concat([Buffer.from('{"ver":"caf'), Buffer.from([0xe9]), Buffer.from('"}')]));
    assert.equal((await state(ed)).info.ver, 'caf\u00e9');
    await ed.close();
  });

  test('outside text is shown as text, never as HTML', async () => {
    const ed = await open();
    const evil = '<img src=x onerror="window.__pwned=1">';
    await ed.samfd(4, ['Glass - ' + evil]);
    await ed.samfd(2, { ver: evil, data: evil, progs: ['Mono - ' + evil, 'Grain - ' + evil], smp: [evil] });
    await ed.settle();
    // With the pages present: the Mono card, then the Grain engine page with its sample labels and folder.
    await ed.eval(() => {
      if (typeof showTab !== 'function' || typeof tab === 'undefined') return;
      V[IDX.engine] = toNorm(PARAMS[IDX.engine], 3);
      tab = 'engine';
      showTab();
    });
    await ed.settle();
    const got = await ed.eval(() => ({
      ver: $('#ver').textContent, images: document.querySelectorAll('img').length,
      pwned: window.__pwned,
    }));
    assert.deepEqual(got, { ver: 'Ver ' + evil, images: 0, pwned: undefined });
    await ed.close();
  });
});

describe('stage fit and window shape', () => {
  const placement = (ed) => ed.eval(() => {
    const r = $('#stage').getBoundingClientRect();
    return { scale, left: r.left, top: r.top, width: r.width, height: r.height };
  });
  const snaps = async (ed) => (await ed.sent()).filter((m) => m.msg === 'SAMFUI' && m.msgTag === 5);

  // [width, height, scale, left, top]
  const sizes = [
    [1200, 800, 0.78125, 0, 0],
    [1536, 1024, 1, 0, 0],
    [1000, 1000, 1000 / 1536, 0, (1000 - 1024 * 1000 / 1536) / 2],
    [1920, 1080, 1080 / 1024, (1920 - 1536 * 1080 / 1024) / 2, 0],
    [400, 266, 266 / 1024, (400 - 1536 * 266 / 1024) / 2, 0],
  ];
  test('the stage is scaled to fit and centred', async () => {
    const ed = await open();
    for (const [w, h, s, left, top] of sizes) {
      await ed.resize(w, h);
      const p = await placement(ed);
      assert.ok(Math.abs(p.scale - s) < 1e-9, `${w} x ${h}: scale ${p.scale}`);
      assert.ok(Math.abs(p.left - left) < 0.5 && Math.abs(p.top - top) < 0.5, `${w} x ${h}: ${p.left}, ${p.top}`);
      assert.ok(Math.abs(p.width - 1536 * s) < 0.5 && Math.abs(p.height - 1024 * s) < 0.5);
    }
    await ed.close();
  });

  test('a window off 3:2 asks for a snap 350 ms after the last resize, three times at most', async () => {
    const ed = await open();
    await ed.tick(1000);
    assert.equal((await snaps(ed)).length, 0, 'none at 1200 x 800');
    await ed.resize(1230, 800);
    await ed.tick(349);
    assert.equal((await snaps(ed)).length, 0, 'not before 350 ms');
    await ed.tick(1);
    assert.deepEqual(await snaps(ed), [{ msg: 'SAMFUI', msgTag: 5, ctrlTag: 0, data: 0 }]);
    for (const w of [1240, 1250, 1260]) { await ed.resize(w, 800); await ed.tick(400); }
    assert.equal((await snaps(ed)).length, 3, 'three tries in a row');
    await ed.resize(1206, 800);  // within 1.5% of 3:2
    await ed.tick(400);
    await ed.resize(1300, 800);
    await ed.tick(400);
    assert.equal((await snaps(ed)).length, 4, 'a 3:2 window resets the count');
    await ed.close();
  });
});

describe('focus', () => {
  test('the body takes the focus at load, 300 ms after start and on every press', async () => {
    const ed = await open();
    const focused = () => ed.eval(() => document.activeElement === document.body && document.body.tabIndex === -1);
    const focusField = () => ed.eval(() => {
      const f = document.body.appendChild(document.createElement('input'));
      f.style.position = 'absolute';
      f.focus();
      return document.activeElement === f;
    });
    assert.ok(await focused(), 'after load');
    assert.ok(await focusField());
    await ed.tick(300);
    assert.ok(await focused(), '300 ms after start');
    assert.ok(await focusField());
    await ed.page.mouse.click(600, 400);
    assert.ok(await focused(), 'after a press');
    await ed.close();
  });
});

describe('preview mode', () => {
  test('nothing is posted, the demo programs and macros are set', async () => {
    const ed = await open({ plugin: false });
    await ed.eval(() => {
      send(5, 0.5, 'begin'); send(5, 0.6); SAMFUI(0, -1, 0); SMMFUI(0x90, 60, 1); IPlugSendMsg({});
    });
    await ed.settle();
    const got = await ed.eval(() => ({
      inPlugin, programs, v5: V[5],
      macros: MAC.map((m) => V[IDX['mc_' + m]]),
      pads: ['Texture', 'Space', 'Motion', 'Focus'].map((m) => V[IDX['pad_x_' + m]]),
    }));
    assert.deepEqual(await ed.sent(), []);
    assert.deepEqual(got, {
      inPlugin: false, v5: 0.6000000238418579,
      programs: ['Mono - Init Sub', 'Mono - Fat Bass', 'Mono - Sub Bass', 'Glass - Init FM', 'Glass - E-Piano', 'Glass - Bell'],
      macros: [0.68, 0.72, 0.45, 0.33].map(Math.fround),
      pads: [0.68, 0.72, 0.45, 0.33].map(Math.fround),
    });
    assert.deepEqual(ed.errors, []);
    await ed.close();
  });

  // [query, accent index, engine value]
  const queries = [
    ['?acc=2&eng=3', 2, 3],
    ['?acc=3', 3, 2],
    ['?acc=9&eng=x', 0, 2],
    ['?acc=-1&eng=8', 0, 2],
    ['?eng=0&acc=1.5', 0, 0],
  ];
  test('the query sets the start tab when there are pages', async () => {
    for (const [query, want] of [['?tab=fx', 'fx'], ['?tab=nonsense', 'perform']]) {
      const ed = await open({ plugin: false, query });
      const got = await ed.eval(() => (typeof TABS === 'undefined' ? null : tab));
      if (got !== null) assert.equal(got, want, query);
      await ed.close();
    }
  });

  test('the query sets the start accent and engine', async () => {
    for (const [query, a, e] of queries) {
      const ed = await open({ plugin: false, query });
      await ed.settle();
      const got = await ed.eval(() => [plain('st_accent'), plain('engine'),
        getComputedStyle(document.documentElement).getPropertyValue('--acc').trim()]);
      assert.deepEqual(got, [a, e, ['#C6FF3D', '#3DDCFF', '#FFB23D', '#FF3DD8'][a]], query);
      await ed.close();
    }
  });

  test('local notes light the masks and the peak decays while none is held', async () => {
    const ed = await open({ plugin: false });
    const meters = () => ed.eval(() => [stats.pk, String(stats.lo), String(stats.hi)]);
    await ed.eval(() => { localNote(60, true); localNote(100, true); });
    await ed.tick(200);
    assert.deepEqual(await meters(), [0.22, String(1n << 60n), String(1n << 36n)]);
    await ed.eval(() => localNote(100, false));
    await ed.tick(200);
    assert.deepEqual(await meters(), [0.22, String(1n << 60n), '0']);
    await ed.eval(() => localNote(60, false));
    await ed.tick(33);
    const [pk1] = await meters();
    assert.ok(Math.abs(pk1 - 0.22 * 0.93) < 1e-12, String(pk1));
    await ed.tick(66);
    const [pk3, lo, hi] = await meters();
    assert.ok(Math.abs(pk3 - 0.22 * 0.93 ** 3) < 1e-12, String(pk3));
    assert.deepEqual([lo, hi], ['0', '0']);
    await ed.close();
  });
});

describe('assets', () => {
  test('the embedded document is one style and one script around the stage', async () => {
    const ed = await open();
    const got = await ed.eval(() => ({
      styles: document.querySelectorAll('style').length,
      links: document.querySelectorAll('link').length,
      scripts: [...document.scripts].map((s) => s.src),
      body: [...document.body.children].filter((e) => e.tagName !== 'SCRIPT').map((e) => e.id),
      viewport: document.querySelector('meta[name=viewport]').content,
      charset: document.characterSet,
      strict: document.scripts[0].text.trimStart().split('\n').find((l) => !l.startsWith('//')),
    }));
    assert.deepEqual(got, {
      styles: 1, links: 0, scripts: [''], body: ['stage'],
      viewport: 'width=device-width,initial-scale=1,user-scalable=no', charset: 'UTF-8',
      strict: "'use strict';",
    });
    await ed.close();
  });

  test('the source document opens in a browser as a preview', async () => {
    const ed = await open({ html: SOURCE_HTML, plugin: false });
    await ed.settle();
    const got = await ed.eval(() => [inPlugin, programs.length, $('#word').textContent]);
    assert.deepEqual(got, [false, 6, 'ZANDREL']);
    assert.deepEqual(ed.errors, []);
    assert.deepEqual(await ed.sent(), []);
    await ed.close();
  });

  test('the document needs nothing from disk or network', async () => {
    const ed = await open();
    await ed.settle();
    const outside = ed.requests.filter((u) => !u.startsWith('data:'));
    assert.equal(outside.length, 1, outside.join('\n'));  // the document itself
    await ed.close();
  });

  test('the five font faces load from the document', async () => {
    const ed = await open();
    const faces = await ed.eval(async () => {
      const all = [...document.fonts];
      await Promise.all(all.map((f) => f.load()));
      return all.map((f) => [f.family.replace(/"/g, ''), f.weight, f.status]);
    });
    assert.deepEqual(faces, [
      ['Inter', '300', 'loaded'], ['Inter', '400', 'loaded'], ['Inter', '500', 'loaded'],
      ['Inter', '700', 'loaded'], ['JetBrains Mono', '400 500', 'loaded'],
    ]);
    await ed.close();
  });

  test('the artwork is 865 x 465 with its crests on the two humps', async () => {
    const ed = await open();
    // Per column, the crest row weighted by brightness cubed (as the animation finds it).
    const art = await ed.eval(async () => {
      const img = new Image();
      img.src = HERO_PNG;
      await img.decode();
      const c = document.createElement('canvas');
      c.width = img.width;
      c.height = img.height;
      const g = c.getContext('2d');
      g.drawImage(img, 0, 0);
      const px = g.getImageData(0, 0, c.width, c.height).data;
      const crest = [];
      for (let x = 0; x < c.width; x++) {
        let sw = 0, sy = 0;
        for (let y = 0; y < c.height; y++) {
          const o = (y * c.width + x) * 4;
          const l = Math.max(px[o], px[o + 1], px[o + 2]) / 255;
          sw += l ** 3;
          sy += l ** 3 * y;
        }
        crest.push(sw > 2.5 ? sy / sw / c.height : null);
      }
      return { w: img.width, h: img.height, crest };
    });
    assert.deepEqual([art.w, art.h], [865, 465]);
    const at = (u) => art.crest[Math.round(u * art.w)];
    const highest = (from, to) => {
      let best = from;
      for (let x = from; x < to; x++) if (art.crest[x] < art.crest[best]) best = x;
      return [best / art.w, art.crest[best]];
    };
    const [bx, by] = highest(Math.round(0.4 * art.w), Math.round(0.7 * art.w));
    const [ax, ay] = highest(Math.round(0.1 * art.w), Math.round(0.3 * art.w));
    assert.ok(Math.abs(bx - 0.55) < 0.04 && Math.abs(by - 0.31) < 0.04, `high hump at ${bx}, ${by}`);
    assert.ok(Math.abs(ax - 0.21) < 0.04 && Math.abs(ay - 0.66) < 0.04, `low hump at ${ax}, ${ay}`);
    assert.ok(at(0.36) > ay + 0.05, 'a valley between the humps');
    assert.ok(art.crest.slice(20, -20).every((y) => y !== null), 'a crest in every inner column');
    await ed.close();
  });
});

describe('screenshots', () => {
  // [name, width, height, options]
  const views = [
    ['plugin-1200x800', 1200, 800, {}],
    ['plugin-1000x1000', 1000, 1000, {}],
    ['preview-1600x900-cyan', 1600, 900, { plugin: false, query: '?acc=1' }],
  ];
  test('the stage renders at several sizes', async () => {
    for (const [name, width, height, options] of views) {
      const ed = await open({ width, height, ...options });
      await ed.settle();
      await ed.shot(name);
      assert.deepEqual(ed.errors, [], name);
      await ed.close();
    }
  });
});
