// Pages and controls in the browser: knobs, choices, switches, pages,
// engine sidebar, preset card, arrow keys and the refresh; on a fake clock,
// so animation frames run only when a test ticks.
import { test, before, after } from 'node:test';
import assert from 'node:assert/strict';
import { launch, openEditor } from './support.mjs';

let browser;
before(async () => { browser = await launch(); });
after(async () => { await browser?.close(); });

const TABS = ['perform', 'engine', 'fx', 'globals'];

// The editor at its design size (scale 1) unless a size is given; inside the
// application the tab named in the query is clicked, in preview mode the query
// selects it. Returns the page, with the harness's editor as page.ed.
async function open({ plugin = true, query = '', width = 1536, height = 1024 } = {}) {
  const ed = await openEditor(browser, { plugin, width, height, query: plugin ? '' : '?' + query, clock: true });
  const page = ed.page;
  page.ed = ed;
  const tab = new URLSearchParams(query).get('tab');
  if (plugin && tab) await page.click(`#tabs .tab:nth-child(${TABS.indexOf(tab) + 1})`);
  return page;
}

const MONO = ['Mono - Init Sub', 'Mono - Fat Bass', 'Mono - Sub Bass', 'Mono - Warm Pad',
  'Mono - Pluck Lead', 'Mono - Acid', 'Mono - Tape Pad', 'Mono - Mono Glow', 'Mono - Sweep Pad'];
const PROGS = ['Glass - Init FM', ...MONO, 'Orbit - Orbit Pad', 'Grain - <b>Kit</b>'];

// Parameter index and helpers inside the page.
const idx = (page, id) => page.evaluate(i => IDX[i], id);
const norm = (page, i) => page.evaluate(k => V[k], i);
const setNorm = (page, i, v) => page.evaluate(([k, x]) => { SPVFD(k, x); refreshAll(); }, [i, v]);
const frame = page => page.ed.tick(16);
const sent = page => page.evaluate(() => window.__posted.splice(0));
const b64 = obj => Buffer.from(JSON.stringify(obj)).toString('base64');
const samfd = (page, tag, obj) => page.evaluate(([t, s]) => { SAMFD(t, s.length + 1, s); refreshAll(); }, [tag, b64(obj)]);

async function showTab(page, name) {
  await page.click(`#tabs .tab:nth-child(${TABS.indexOf(name) + 1})`);
}
async function cardOf(page, id) {
  const name = await page.evaluate(i => PARAMS[IDX[i]].name, id);
  return page.locator('.page.on .ctl', { has: page.locator('.nm', { hasText: new RegExp(`^${name}$`, 'i') }) });
}
async function centre(loc) {
  const b = await loc.boundingBox();
  return [b.x + b.width / 2, b.y + b.height / 2];
}
async function drag(page, loc, dy, { shift = false, steps = 10 } = {}) {
  const [x, y] = await centre(loc);
  await page.mouse.move(x, y);
  await page.mouse.down();
  if (shift) await page.keyboard.down('Shift');
  await page.mouse.move(x, y + dy, { steps });
  if (shift) await page.keyboard.up('Shift');
  await page.mouse.up();
}

// Sets a knob to from, forgets the messages so far, and drags it by dy window pixels.
async function dragKnob(page, id, from, dy, opts) {
  const i = await idx(page, id);
  await setNorm(page, i, from);
  await sent(page);
  await drag(page, (await cardOf(page, id)).locator('svg'), dy, opts);
  return i;
}

// ---- knobs ----

const KNOB_DRAGS = [
  { what: 'Float 170 px up from 0 reaches 1', id: 'ch_mix', from: 0, dy: -170, want: 1 },
  { what: 'Float 170 px up with Shift reaches 0.25', id: 'ch_mix', from: 0, dy: -170, shift: true, want: 0.25 },
  { what: 'Float 85 window px up at half scale reaches 1', id: 'ch_mix', from: 0, dy: -85, want: 1, half: true },
  { what: 'Float drag down past the end stops at 0', id: 'ch_mix', from: 0.5, dy: 300, want: 0 },
  { what: 'Int 60 px up from 0 reaches the middle step', id: 'bend', tab: 'globals', from: 0, dy: -60, want: 0.5 },
  { what: 'Int 65 px up from 0 snaps to a whole step', id: 'bend', tab: 'globals', from: 0, dy: -65, want: 13 / 24 },
];

for (const c of KNOB_DRAGS) {
  test(`knob drag: ${c.what}`, async () => {
    const size = c.half ? { width: 768, height: 512 } : {};
    const page = await open({ query: 'tab=' + (c.tab || 'fx'), ...size });
    const i = await dragKnob(page, c.id, c.from, c.dy, { shift: c.shift });
    assert.ok(Math.abs(await norm(page, i) - c.want) < 1e-6, `got ${await norm(page, i)}`);
    await page.ed.close();
  });
}

test('knob drag: every value an Int knob sends is a whole step', async () => {
  const page = await open({ query: 'tab=globals' });
  await dragKnob(page, 'st_voices', 0, -100, { steps: 25 });
  const values = (await sent(page)).filter(m => m.msg === 'SPVFUI').map(m => m.value * 7);
  assert.ok(values.length > 3);
  for (const v of values) assert.ok(Math.abs(v - Math.round(v)) < 1e-4, `voice count ${v}`);
  assert.ok(values.at(-1) > 1);
  await page.ed.close();
});

test('knob drag: begin with the start value, begin/value/end per move, end then the final value', async () => {
  const page = await open({ query: 'tab=fx' });
  const i = await dragKnob(page, 'ch_mix', 0.5, -34, { steps: 2 });
  const msgs = await sent(page);
  const kinds = msgs.map(m => m.msg);
  assert.deepEqual(kinds, ['BPCFUI', 'SPVFUI', 'BPCFUI', 'SPVFUI', 'EPCFUI', 'BPCFUI', 'SPVFUI', 'EPCFUI',
    'EPCFUI', 'SPVFUI']);
  assert.ok(msgs.every(m => m.paramIdx === i));
  assert.equal(msgs[1].value, 0.5);
  assert.ok(Math.abs(msgs[6].value - 0.7) < 1e-6);
  assert.ok(Math.abs(msgs[9].value - 0.7) < 1e-6);
  await page.ed.close();
});

test('knob: a double click sends the default', async () => {
  const page = await open({ query: 'tab=fx' });
  const i = await idx(page, 'dl_fb');
  await setNorm(page, i, 0.9);
  await sent(page);
  await (await cardOf(page, 'dl_fb')).locator('svg').dblclick();
  const def = await page.evaluate(k => toNorm(PARAMS[k], PARAMS[k].def), i);
  assert.ok(Math.abs(await norm(page, i) - def) < 1e-6);
  const last = (await sent(page)).slice(-3);
  assert.deepEqual(last.map(m => m.msg), ['BPCFUI', 'SPVFUI', 'EPCFUI']);
  assert.ok(Math.abs(last[1].value - def) < 1e-6);
  await page.ed.close();
});

const WHEELS = [
  { what: 'Alt and a notch up raises st_voices by one', alt: true, dy: -100, from: 4, want: 5 },
  { what: 'Alt and a notch down lowers st_voices by one', alt: true, dy: 100, from: 4, want: 3 },
  { what: 'Alt and a notch up at the top stays at 8', alt: true, dy: -100, from: 8, want: 8 },
  { what: 'without Alt the value stays and the page scrolls', alt: false, dy: 100, from: 4, want: 4, scrolls: true },
];

for (const c of WHEELS) {
  test(`knob wheel: ${c.what}`, async () => {
    const page = await open({ query: 'tab=globals' });
    const i = await idx(page, 'st_voices');
    await setNorm(page, i, (c.from - 1) / 7);
    const [x, y] = await centre((await cardOf(page, 'st_voices')).locator('svg'));
    await page.mouse.move(x, y);
    if (c.alt) await page.keyboard.down('Alt');
    await page.mouse.wheel(0, c.dy);
    if (c.alt) await page.keyboard.up('Alt');
    // the page scrolls on its own time: wait for it rather than for a frame
    if (c.scrolls) await page.waitForFunction(() => $('#pg-globals').scrollTop > 0, null, { polling: 5 });
    else await frame(page);
    assert.equal(await page.evaluate(() => plain('st_voices')), c.want);
    if (!c.scrolls) assert.equal(await page.evaluate(() => $('#pg-globals').scrollTop), 0);
    await page.ed.close();
  });
}

test('knob: the value arc is left out below 0.004 and drawn above', async () => {
  const page = await open({ query: 'tab=fx' });
  const i = await idx(page, 'ch_mix');
  const arc = (await cardOf(page, 'ch_mix')).locator('.kval');
  await setNorm(page, i, 0.003);
  assert.equal(await arc.getAttribute('d'), null);
  await setNorm(page, i, 0.5);
  assert.match(await arc.getAttribute('d'), /^M.*A30 30 0 0 1/);
  await setNorm(page, i, 1);
  assert.match(await arc.getAttribute('d'), /A30 30 0 1 1/);
  assert.equal(await (await cardOf(page, 'ch_mix')).locator('.val').textContent(), '100 %');
  await page.ed.close();
});

// ---- choices and switches ----

test('st_accent offers four buttons, and a click sends its index', async () => {
  const page = await open({ query: 'tab=globals' });
  const c = await cardOf(page, 'st_accent');
  assert.deepEqual(await c.locator('.sbtn').allTextContents(), ['Lime', 'Cyan', 'Amber', 'Magenta']);
  await sent(page);
  await c.locator('.sbtn', { hasText: 'Amber' }).click();
  const m = (await sent(page)).find(x => x.msg === 'SPVFUI');
  assert.equal(m.value, 0.5);
  await frame(page);
  assert.equal(await c.locator('.sbtn.on').textContent(), 'Amber');
  assert.equal(await page.evaluate(() => getComputedStyle(document.documentElement).getPropertyValue('--acc').trim()), '#FFB23D');
  await page.ed.close();
});

const SAMPLES = [
  { what: 'eight samples show the arrows and the value text', smp: ['01 Kick', '02 Snare', '03 Hat', '04 Bass',
    '05 Pad Loop', '06 Chime', 'Vox', 'Pluck Long Name Here'], arrows: true, text: 'Kick' },
  { what: 'six samples show the arrows and cycle through six', smp: ['01 Kick', '02 Snare', '03 Hat', '04 Bass',
    '05 Pad Loop', '06 Chime'], arrows: true, text: 'Kick', cycle: ['Snare', 'Hat', 'Bass', 'Pad Loop', 'Chime', 'Kick'] },
  { what: 'the built-in sample alone is one button', smp: ['Built-in'], buttons: ['Built-in'] },
];

for (const c of SAMPLES) {
  test(`sm_sample: ${c.what}`, async () => {
    const page = await open({ query: 'tab=engine' });
    await page.click('#engines .eng:nth-child(3)');
    await samfd(page, 2, { ver: '1.0.0', data: '/home/u/Data', progs: [], smp: c.smp });
    const card = await cardOf(page, 'sm_sample');
    if (c.arrows) {
      assert.deepEqual(await card.locator('.arr').allTextContents(), ['\u2039', '\u203a']);
      assert.equal(await card.locator('.val').textContent(), c.text);
    } else {
      assert.equal(await card.locator('.arr').count(), 0);
      assert.deepEqual(await card.locator('.sbtn').allTextContents(), c.buttons);
    }
    for (const want of c.cycle || []) {
      await card.locator('.arr', { hasText: '\u203a' }).click();
      await frame(page);
      assert.equal(await card.locator('.val').textContent(), want);
    }
    await page.ed.close();
  });
}

const STEPS = [
  { what: '› at the last index wraps to 0', from: 7, arrow: '\u203a', want: 0 },
  { what: '‹ at index 0 wraps to the last', from: 0, arrow: '\u2039', want: 7 },
  { what: '› in the middle steps by one', from: 3, arrow: '\u203a', want: 4 },
];

for (const c of STEPS) {
  test(`segmented choice: ${c.what}`, async () => {
    const page = await open({ query: 'tab=engine' });
    await page.click('#engines .eng:nth-child(6)');  // Glass: fm_ratio has eight choices
    const i = await idx(page, 'fm_ratio');
    await setNorm(page, i, c.from / 7);
    await (await cardOf(page, 'fm_ratio')).locator('.arr', { hasText: c.arrow }).click();
    assert.equal(await page.evaluate(() => plain('fm_ratio')), c.want);
    await page.ed.close();
  });
}

test('a two-choice switch flips between 0 and 1; the effect on-switches sit in their headers', async () => {
  const page = await open({ query: 'tab=fx' });
  const heads = page.locator('#pg-fx .sec');
  assert.deepEqual(await heads.locator('.st').allTextContents(),
    ['Filter', 'Chorus', 'Delay', 'Reverb', 'Gate', 'Compressor', 'Tape delay']);
  assert.equal(await heads.locator('.sw').count(), 6);
  assert.equal(await heads.nth(6).locator('.sw').count(), 0);
  const sw = heads.nth(3).locator('.sw');
  await sw.click();
  assert.equal(await page.evaluate(() => plain('rv_on')), 1);
  await frame(page);
  assert.ok(await sw.evaluate(e => e.classList.contains('on')));
  await sw.click();
  assert.equal(await page.evaluate(() => plain('rv_on')), 0);
  await page.ed.close();
});

// ---- pages ----

test('pages: the parameters kept off every view appear on none', async () => {
  const page = await open({});
  const shown = await page.evaluate(() => {
    const names = new Set();
    for (const e of Object.keys(ENGP)) for (const id of ENGP[e]) names.add(id);
    for (const [, on, ids] of FX) { if (on) names.add(on); ids.forEach(id => names.add(id)); }
    for (const [, ids] of GLOBALS) ids.forEach(id => names.add(id));
    return [...names];
  });
  const hidden = ['preset', 'preset_step', 'engine_pos', 'preset_prev', 'preset_next', 'st_panic', 'nav_mode',
    'st_logomode', 'sweep_x', 'sweep_y', 'preset_name', 'engine'];
  for (const id of hidden) assert.ok(!shown.includes(id), id);
  assert.equal(await page.locator('#pg-fx .ctl').count(), 37);
  assert.equal(await page.locator('#pg-globals .ctl').count(), 15);
  assert.deepEqual(await page.locator('#pg-globals .sec .st').allTextContents(), ['Output', 'Voices', 'Control']);
  await page.ed.close();
});

test('pages: repeated engine switches keep effects, globals and one engine page in the refresh list', async () => {
  const page = await open({ query: 'tab=engine' });
  for (const n of [2, 3, 8, 1, 3, 5, 3]) {
    await page.click(`#engines .eng:nth-child(${n})`);
    const [len, own] = await page.evaluate(() => [ctls.length, ENGP[Math.round(plain('engine'))].length]);
    assert.equal(len, 43 + 15 + own);
  }
  assert.equal(await page.locator('#pg-engine .sec .st').textContent(), 'Grain engine');
  await page.ed.close();
});

test('pages: the sampler box shows the folder and its buttons send tags 7 and 6', async () => {
  const page = await open({ query: 'tab=engine' });
  await page.click('#engines .eng:nth-child(3)');
  await samfd(page, 2, { ver: '1.2.3', data: '/home/a\\b/Data', progs: [], smp: ['Built-in'] });
  assert.equal(await page.locator('#smpath').textContent(), '/home/a\\b/Data/Content/Samples');
  assert.match(await page.locator('.info').textContent(), /^Your own sounds: put up to 8 WAV files \(max 12 s each\) in/);
  assert.equal(await page.locator('#ver').textContent(), 'Ver 1.2.3');
  await sent(page);
  await page.click('#smOpen');
  await page.click('#smReload');
  assert.equal(await page.locator('#smReload').textContent(), 'Reloading...');
  const tags = (await sent(page)).map(m => [m.msg, m.msgTag, m.ctrlTag]);
  assert.deepEqual(tags, [['SAMFUI', 7, 0], ['SAMFUI', 6, 0]]);
  await page.ed.close();
});

test('pages: a relabelling of the samples rebuilds the engine page once', async () => {
  const page = await open({ query: 'tab=engine' });
  await page.click('#engines .eng:nth-child(3)');
  const info = { ver: '1.0.0', data: '/d', progs: [], smp: ['01 Kick', '02 Snare'] };
  await samfd(page, 2, info);
  await page.evaluate(() => { window.__first = document.querySelector('#pg-engine .ctl'); });
  await samfd(page, 2, info);
  assert.ok(await page.evaluate(() => window.__first === document.querySelector('#pg-engine .ctl')));
  assert.deepEqual(await (await cardOf(page, 'sm_sample')).locator('.sbtn').allTextContents(), ['Kick', 'Snare']);
  await page.ed.close();
});

test('tabs: perform shows artwork and card; other tabs show their page only', async () => {
  const page = await open({});
  assert.deepEqual(await page.locator('#tabs .tab').allTextContents(), ['perform', 'engine', 'fx', 'Globals']);
  assert.ok(await page.locator('#card').isVisible());
  assert.ok(await page.locator('#wave').isVisible());
  for (const name of ['engine', 'fx', 'globals']) {
    await showTab(page, name);
    assert.equal(await page.locator('#tabs .tab.on').count(), 1);
    assert.equal((await page.locator('#tabs .tab.on').textContent()).toLowerCase(), name);
    assert.ok(await page.locator('#pg-' + name).isVisible());
    assert.ok(!(await page.locator('#card').isVisible()));
    assert.ok(!(await page.locator('#wave').isVisible()));
    assert.equal(await page.locator('.page:visible').count(), 1);
  }
  await showTab(page, 'perform');
  assert.equal(await page.locator('.page:visible').count(), 0);
  assert.ok(await page.locator('#card').isVisible());
  await page.ed.close();
});

test('tabs: a page scrolled under the right-hand slogan never draws over it', async () => {
  const page = await open({});
  for (const name of ['fx', 'globals']) {
    await showTab(page, name);
    const [clip, end] = await page.evaluate((n) => {
      const r = $('#slogR').getBoundingClientRect(), pg = $('#pg-' + n);
      return [{ x: r.left, y: r.top, width: r.width, height: r.height }, pg.scrollHeight - pg.clientHeight];
    }, name);
    let first;
    // Steps shorter than a card, so that every card passes the slogan.
    for (let y = 0; y <= end + 40; y += 40) {
      await page.evaluate(([n, top]) => { $('#pg-' + n).scrollTop = top; }, [name, y]);
      await frame(page);
      const shot = await page.screenshot({ clip });
      first ??= shot;
      assert.ok(shot.equals(first), `${name} scrolled to ${y}`);
    }
  }
  await page.ed.close();
});

// ---- sidebar and preset card ----

test('sidebar: eight rows, a click selects the engine and moves the mark', async () => {
  const page = await open({});
  assert.deepEqual(await page.locator('#engines .eng').allTextContents(),
    ['Monochrome', 'Drift', 'Grain', 'Orbit', 'Pulse', 'Glass', 'Dust', 'Void']);
  assert.equal(await page.locator('#engines .eng.on').textContent(), 'Monochrome');
  await sent(page);
  await page.click('#engines .eng:nth-child(4)');
  const msgs = await sent(page);
  assert.deepEqual(msgs.map(m => m.msg), ['BPCFUI', 'SPVFUI', 'EPCFUI']);
  assert.equal(msgs[1].paramIdx, 1);
  assert.equal(msgs[1].value, 1);
  assert.equal(await page.locator('#engines .eng.on').textContent(), 'Orbit');
  assert.equal(await page.locator('#cEng').textContent(), 'Orbit');
  assert.equal(await page.locator('#cD').textContent(), 'Orbit engine');
  assert.equal(await page.locator('#cD2').textContent(), 'Additive. Slow, moving partials.');
  await page.ed.close();
});

test('card: "No presets (0)" before the names arrive', async () => {
  const page = await open({});
  assert.deepEqual(await page.locator('#plist .prow').allTextContents(), ['No presets (0)']);
  await sent(page);
  await page.click('#plist .prow');
  assert.deepEqual(await sent(page), []);
  await page.ed.close();
});

test('card: the Sub engine lists its programs and a click sends tag 1 with the program index', async () => {
  const page = await open({});
  await samfd(page, 4, PROGS);
  assert.deepEqual(await page.locator('#plist .prow').allTextContents(), MONO.map(n => n.slice(7)));
  await sent(page);
  await page.locator('#plist .prow', { hasText: 'Sub Bass' }).click();
  assert.deepEqual(await sent(page), [{ msg: 'SAMFUI', msgTag: 1, ctrlTag: 3, data: 0 }]);
  assert.equal(await page.locator('#plist .prow.on').textContent(), 'Sub Bass');
  assert.equal(await page.evaluate(() => curProg), 3);
  await page.ed.close();
});

test('card: a name goes in as text and an engine without programs counts them all', async () => {
  const page = await open({});
  await samfd(page, 4, PROGS);
  await page.click('#engines .eng:nth-child(3)');
  assert.deepEqual(await page.locator('#plist .prow').allTextContents(), ['<b>Kit</b>']);
  await page.click('#engines .eng:nth-child(2)');
  assert.deepEqual(await page.locator('#plist .prow').allTextContents(), [`No presets (${PROGS.length})`]);
  await page.ed.close();
});

test('card: a long list shows the scrollbar and a track click centres the thumb on it', async () => {
  const page = await open({});
  await samfd(page, 4, PROGS);
  const sb = page.locator('#psb');
  assert.ok(await sb.isVisible());
  const th = await page.evaluate(() => document.querySelector('#psb i').offsetHeight);
  assert.ok(Math.abs(th - Math.max(26, 150 * 150 / (MONO.length * 28))) <= 1, `thumb ${th}`);
  const box = await sb.boundingBox();
  const y = box.y + box.height * 0.6;
  await page.mouse.click(box.x + 3, y);
  await frame(page);
  const thumb = await page.locator('#psb i').boundingBox();
  assert.ok(Math.abs(thumb.y + thumb.height / 2 - y) <= 1.5, `thumb centre ${thumb.y + thumb.height / 2} vs ${y}`);
  assert.ok(await page.evaluate(() => document.querySelector('#plist').scrollTop) > 0);
  await page.ed.close();
});

test('card: dragging the thumb moves it with the pointer from where it was grabbed', async () => {
  const page = await open({});
  await samfd(page, 4, PROGS);
  const thumb = page.locator('#psb i');
  const before = await thumb.boundingBox();
  const x = before.x + 3, y = before.y + 10;
  await page.mouse.move(x, y);
  await page.mouse.down();
  await page.mouse.move(x, y + 20, { steps: 4 });
  await page.mouse.up();
  await frame(page);
  const after = await thumb.boundingBox();
  assert.ok(Math.abs(after.y - before.y - 20) <= 1, `thumb moved ${after.y - before.y}`);
  await page.ed.close();
});

test('card: a short list hides the scrollbar', async () => {
  const page = await open({});
  await samfd(page, 4, ['Mono - A', 'Mono - B']);
  assert.ok(!(await page.locator('#psb').isVisible()));
  await page.ed.close();
});

// ---- arrow keys ----

const ARROWS = [
  { what: 'Up on the first engine changes nothing', zone: '#engines', start: 1, keys: ['ArrowUp'], eng: 'Monochrome', silent: true },
  { what: 'Down on the last engine changes nothing', zone: '#engines', start: 8, keys: ['ArrowDown'], eng: 'Void', silent: true },
  { what: 'Down twice from the first engine reaches the third', zone: '#engines', start: 1, keys: ['ArrowDown', 'ArrowDown'], eng: 'Grain' },
  { what: 'Down with no marked preset selects the first', zone: '#card', keys: ['ArrowDown'], prog: 'Init Sub' },
  { what: 'Up with no marked preset selects the last', zone: '#card', keys: ['ArrowUp'], prog: 'Sweep Pad' },
  { what: 'Down at the last preset stays there', zone: '#card', keys: ['ArrowUp', 'ArrowDown'], prog: 'Sweep Pad', sends: 1 },
  { what: 'Up at the first preset stays there', zone: '#card', keys: ['ArrowDown', 'ArrowUp', 'ArrowUp'], prog: 'Init Sub', sends: 1 },
];

for (const c of ARROWS) {
  test(`arrow keys: ${c.what}`, async () => {
    const page = await open({});
    await samfd(page, 4, PROGS);
    if (c.start) await page.click(`#engines .eng:nth-child(${c.start})`);
    await page.hover(c.zone);
    await sent(page);
    for (const k of c.keys) await page.keyboard.press(k);
    const msgs = await sent(page);
    if (c.eng) assert.equal(await page.locator('#engines .eng.on').textContent(), c.eng);
    if (c.silent) assert.deepEqual(msgs, []);
    if (c.prog) {
      assert.equal(await page.locator('#plist .prow.on').textContent(), c.prog);
      const inView = await page.evaluate(() => {
        const l = $('#plist').getBoundingClientRect(), r = $('#plist .prow.on').getBoundingClientRect();
        return r.top >= l.top - 0.5 && r.bottom <= l.bottom + 0.5;
      });
      assert.ok(inView, 'the marked row is scrolled into view');
      assert.equal(msgs.filter(m => m.msgTag === 1).length, c.sends ?? c.keys.length);
    }
    await page.ed.close();
  });
}

test('arrow keys: with Control held the key is left alone', async () => {
  const page = await open({});
  await page.hover('#engines');
  await page.keyboard.press('Control+ArrowDown');
  assert.equal(await page.locator('#engines .eng.on').textContent(), 'Monochrome');
  await page.ed.close();
});

// ---- refresh ----

test('refresh: 156 value calls in one evaluation give exactly one refresh', async () => {
  const page = await open({});
  await page.evaluate(() => {
    window.__refreshes = 0;
    const real = refreshAll;
    window.refreshAll = () => { window.__refreshes++; real(); };
    for (let i = 0; i < 156; i++) SPVFD(i, 0.5);
  });
  for (let k = 0; k < 3; k++) await frame(page);
  const count = await page.evaluate(() => window.__refreshes);
  assert.equal(count, 1);
  assert.equal(await page.locator('#engines .eng.on').textContent(), 'Dust');  // engine 0.5 is index 4
  await page.ed.close();
});

// ---- outside the application ----

test('preview: nothing is posted and the controls still move their values', async () => {
  const page = await open({ plugin: false, query: 'tab=fx' });
  assert.equal(await page.evaluate(() => inPlugin), false);
  const i = await dragKnob(page, 'ch_mix', 0, -85);
  assert.ok(Math.abs(await norm(page, i) - 0.5) < 1e-6);
  assert.deepEqual(await sent(page), []);
  await page.ed.close();
});

// One screenshot per tab, to look at.
for (const t of ['perform', 'engine', 'fx', 'globals']) {
  test(`screenshot of the ${t} tab`, async () => {
    const page = await open({ plugin: false, query: `tab=${t}` });
    await frame(page);
    await page.ed.shot(`pages-${t}`);
    assert.deepEqual(page.ed.errors, []);
    await page.ed.close();
  });
}
