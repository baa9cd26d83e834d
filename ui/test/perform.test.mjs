// Performance input in the browser: the on-screen keyboard, the computer keys,
// key lighting, the pitch and modulation wheels and the macro pads. The editor
// runs at its design size (one window pixel per stage pixel) on a fake clock,
// so animation frames run only when a test ticks.
import assert from 'node:assert/strict';
import { after, before, describe, test } from 'node:test';
import { launch, openEditor } from './support.mjs';

let browser;
before(async () => { browser = await launch(); });
after(async () => { await browser?.close(); });

const KBX = 146, KB_TOP = 812, WK = 1366 / 43;
const FRAME_MS = 16;
const ON = 0x90, OFF = 0x80, CC = 0xB0, BEND = 0xE0;

async function open(opts = {}) {
  const ed = await openEditor(browser, { width: 1536, height: 1024, clock: true, ...opts });
  await ed.settle();
  await ed.clearSent();
  return ed;
}

// The MIDI messages posted since the last call, as [status, data 1, data 2].
async function midi(ed) {
  const out = (await ed.sent()).filter((m) => m.msg === 'SMMFUI')
    .map((m) => [m.statusByte, m.dataByte1, m.dataByte2]);
  await ed.clearSent();
  return out;
}

async function frames(ed, n) {
  for (let i = 0; i < n; i++) await ed.tick(FRAME_MS);
}

// ---- on-screen keyboard

// x and y in stage pixels from the keyboard's top left.
const KEY_PRESSES = [
  { what: 'top edge of a white key plays velocity 55', x: 0.3 * WK, y: 0, note: 24, vel: 55 },
  { what: 'bottom edge of a white key plays velocity 127', x: 0.3 * WK, y: 139.5, note: 24, vel: 127 },
  { what: 'x 1365 plays the last white key, 96', x: 1365, y: 100, note: 96, vel: 106 },
  { what: 'just left of a white-key border below the black keys plays the left key', x: WK - 0.5, y: 120, note: 24, vel: 117 },
  { what: 'just right of it plays the right key', x: WK + 0.5, y: 120, note: 26, vel: 117 },
  { what: 'the same border above the black keys\' depth plays the black key', x: WK, y: 40, note: 25, vel: 76 },
  { what: 'the last black key, A#6', x: 41 * WK + 0.29 * WK, y: 85, note: 94, vel: 99 },
];

describe('on-screen keyboard', () => {
  for (const c of KEY_PRESSES) {
    test(`press: ${c.what}`, async () => {
      const ed = await open();
      await ed.page.mouse.move(KBX + c.x, KB_TOP + c.y);
      await ed.page.mouse.down();
      await ed.page.mouse.up();
      assert.deepEqual(await midi(ed), [[ON, c.note, c.vel], [OFF, c.note, 0]]);
      await ed.close();
    });
  }

  test('sliding plays a glissando; moving off the keys holds the last note', async () => {
    const ed = await open();
    const m = ed.page.mouse;
    await m.move(KBX + 0.5 * WK, KB_TOP + 120);
    await m.down();
    await m.move(KBX + 2.5 * WK, KB_TOP + 120, { steps: 8 });
    await m.move(KBX + 2.5 * WK, KB_TOP - 60, { steps: 4 });
    await m.move(KBX + 6.5 * WK, KB_TOP - 60, { steps: 4 });
    assert.deepEqual(await midi(ed), [[ON, 24, 117], [OFF, 24, 0], [ON, 26, 117], [OFF, 26, 0], [ON, 28, 117]]);
    await m.up();
    assert.deepEqual(await midi(ed), [[OFF, 28, 0]]);
    await ed.close();
  });

  test('two touches play and end independently', async () => {
    const ed = await open();
    const cdp = await ed.context.newCDPSession(ed.page);
    const c = { x: KBX + 0.5 * WK, y: KB_TOP + 120, id: 1 }, g = { x: KBX + 4.5 * WK, y: KB_TOP + 120, id: 2 };
    await cdp.send('Input.dispatchTouchEvent', { type: 'touchStart', touchPoints: [c, g] });
    // touchEnd lists the points that are lifted
    await cdp.send('Input.dispatchTouchEvent', { type: 'touchEnd', touchPoints: [g] });
    assert.deepEqual(await midi(ed), [[ON, 24, 117], [ON, 31, 117], [OFF, 31, 0]]);
    await cdp.send('Input.dispatchTouchEvent', { type: 'touchEnd', touchPoints: [c] });
    assert.deepEqual(await midi(ed), [[OFF, 24, 0]]);
    await ed.close();
  });

  const ENDINGS = [
    { what: 'a cancelled touch', touch: true },
    { what: 'a lost pointer capture', lose: () => $('#kb').dispatchEvent(new PointerEvent('lostpointercapture', { pointerId: 1 })) },
  ];
  for (const c of ENDINGS) {
    test(`${c.what} ends the note, once`, async () => {
      const ed = await open();
      const x = KBX + 0.5 * WK, y = KB_TOP + 120;
      if (c.touch) {
        const cdp = await ed.context.newCDPSession(ed.page);
        await cdp.send('Input.dispatchTouchEvent', { type: 'touchStart', touchPoints: [{ x, y, id: 1 }] });
        await cdp.send('Input.dispatchTouchEvent', { type: 'touchCancel', touchPoints: [] });
      } else {
        await ed.page.mouse.move(x, y);
        await ed.page.mouse.down();
        await ed.eval(c.lose);
        await ed.page.mouse.up();
      }
      assert.deepEqual(await midi(ed), [[ON, 24, 117], [OFF, 24, 0]]);
      await ed.close();
    });
  }

  test('"C1" to "C7" stand under the Cs', async () => {
    const ed = await open();
    const labels = await ed.eval(() => [...document.querySelectorAll('#kb .klabel')].map((l) => {
      const r = l.getBoundingClientRect();
      return [l.textContent, Math.round(r.left * 10) / 10, r.top];
    }));
    assert.deepEqual(labels.map((l) => l[0]), ['C1', 'C2', 'C3', 'C4', 'C5', 'C6', 'C7']);
    labels.forEach(([, left, top], k) => {
      assert.ok(Math.abs(left - (KBX + 7 * k * WK + 6)) < 0.2, `left ${left}`);
      assert.equal(top, 958);
    });
    await ed.close();
  });
});

// ---- computer keys

const press = (key) => [['down', key], ['up', key]];
const raise = (times) => Array.from({ length: times }, () => press('KeyX')).flat();

const COMPUTER_KEYS = [
  { what: 'KeyA plays the base note 48 at velocity 100 until key-up',
    keys: press('KeyA'), want: [[ON, 48, 100], [OFF, 48, 0]] },
  { what: 'auto-repeat sends nothing',
    keys: [['down', 'KeyA'], ['down', 'KeyA'], ['down', 'KeyA'], ['up', 'KeyA']], want: [[ON, 48, 100], [OFF, 48, 0]] },
  { what: 'Semicolon plays base + 16',
    keys: press('Semicolon'), want: [[ON, 64, 100], [OFF, 64, 0]] },
  { what: 'with the base at 96, KeyA plays 96 and Quote 113',
    keys: [...raise(4), ['down', 'KeyA'], ['down', 'Quote'], ['up', 'KeyA'], ['up', 'Quote']],
    want: [[ON, 96, 100], [ON, 113, 100], [OFF, 96, 0], [OFF, 113, 0]] },
  { what: 'a further KeyX leaves the base at 96',
    keys: [...raise(5), ...press('KeyA')], want: [[ON, 96, 100], [OFF, 96, 0]] },
  { what: 'KeyZ stops at base 0',
    keys: [...Array.from({ length: 5 }, () => press('KeyZ')).flat(), ...press('KeyA')], want: [[ON, 0, 100], [OFF, 0, 0]] },
  { what: 'KeyX while KeyA is held releases 48 and moves to 60; KeyA\'s key-up sends nothing',
    keys: [['down', 'KeyA'], ...press('KeyX'), ['up', 'KeyA'], ...press('KeyA')],
    want: [[ON, 48, 100], [OFF, 48, 0], [ON, 60, 100], [OFF, 60, 0]] },
  { what: 'a key released while Control is held still ends its note',
    keys: [['down', 'KeyA'], ['down', 'Control'], ['up', 'KeyA'], ['up', 'Control']],
    want: [[ON, 48, 100], [OFF, 48, 0]] },
  { what: 'a key released while Alt is held still ends its note',
    keys: [['down', 'KeyS'], ['down', 'Alt'], ['up', 'KeyS'], ['up', 'Alt']],
    want: [[ON, 50, 100], [OFF, 50, 0]] },
  { what: 'key-down with Control, Alt or Meta held plays nothing',
    keys: ['Control', 'Alt', 'Meta'].flatMap((mod) => [['down', mod], ...press('KeyA'), ['up', mod]]), want: [] },
  { what: 'KeyX with Control held leaves the base alone',
    keys: [['down', 'Control'], ...press('KeyX'), ['up', 'Control'], ...press('KeyA')], want: [[ON, 48, 100], [OFF, 48, 0]] },
  { what: 'a key outside the map plays nothing', keys: press('KeyQ'), want: [] },
];

describe('computer keys', () => {
  for (const c of COMPUTER_KEYS) {
    test(c.what, async () => {
      const ed = await open();
      for (const [how, key] of c.keys) await ed.page.keyboard[how](key);
      assert.deepEqual(await midi(ed), c.want);
      await ed.close();
    });
  }

  test('key-down in a text field plays nothing; key-up there still ends a held note', async () => {
    const ed = await open();
    await ed.eval(() => { const t = document.createElement('input'); t.id = 'tf'; document.body.append(t); });
    await ed.page.keyboard.down('KeyA');
    await ed.page.focus('#tf');
    await ed.page.keyboard.down('KeyS');
    await ed.page.keyboard.up('KeyS');
    await ed.page.keyboard.up('KeyA');
    assert.deepEqual(await midi(ed), [[ON, 48, 100], [OFF, 48, 0]]);
    await ed.close();
  });

  const LOSSES = [
    { what: 'the window loses the focus', lose: () => window.dispatchEvent(new Event('blur')) },
    { what: 'the page is hidden', lose: () => {
      Object.defineProperty(document, 'hidden', { value: true, configurable: true });
      document.dispatchEvent(new Event('visibilitychange'));
    } },
  ];
  for (const c of LOSSES) {
    test(`every note held here ends when ${c.what}`, async () => {
      const ed = await open();
      await ed.page.keyboard.down('KeyA');
      await ed.page.mouse.move(KBX + 15.5 * WK, KB_TOP + 120);
      await ed.page.mouse.down();
      await ed.eval(c.lose);
      assert.deepEqual(await midi(ed), [[ON, 48, 100], [ON, 50, 117], [OFF, 48, 0], [OFF, 50, 0]]);
      await ed.page.keyboard.up('KeyA');
      await ed.page.mouse.up();
      assert.deepEqual(await midi(ed), []);
      await ed.close();
    });
  }
});

// ---- key lighting

const litNotes = (ed) => ed.eval(() => [...document.querySelectorAll('#kb .key.lit')].map((k) => +k.dataset.note));
const statsPayload = (lo, hi) => ({ pk: 0, lo, hi, pb: 8192, mw: 0 });

describe('key lighting', () => {
  test('a computer-key note lights its key at once, before the plugin reports it', async () => {
    const ed = await open();
    await ed.page.keyboard.down('KeyA');
    assert.deepEqual(await litNotes(ed), [48]);
    await ed.page.keyboard.up('KeyA');
    assert.deepEqual(await litNotes(ed), []);
    await ed.close();
  });

  test('a pointer note lights its key at once', async () => {
    const ed = await open();
    await ed.page.mouse.move(KBX + WK, KB_TOP + 40);
    await ed.page.mouse.down();
    assert.deepEqual(await litNotes(ed), [25]);
    await ed.page.mouse.up();
    assert.deepEqual(await litNotes(ed), []);
    await ed.close();
  });

  const MASKS = [
    { what: 'notes 60, 64 and 96 from the masks', lo: '1000000000000000', hi: '100000001', want: [60, 64, 96] },
    { what: 'the lowest and highest keys', lo: '1000000', hi: '100000000', want: [24, 96] },
    { what: 'notes outside the keyboard light nothing', lo: 'ffffff', hi: 'fffffffe00000000', want: [] },
    { what: 'empty masks light nothing', lo: '0', hi: '0', want: [] },
  ];
  for (const c of MASKS) {
    test(`plugin report: ${c.what}`, async () => {
      const ed = await open();
      await ed.samfd(3, statsPayload(c.lo, c.hi));
      await frames(ed, 1);
      assert.deepEqual(await litNotes(ed), c.want);
      await ed.close();
    });
  }

  test('a key stays lit while the plugin reports it after the local release', async () => {
    const ed = await open();
    await ed.page.keyboard.down('KeyA');
    await ed.samfd(3, statsPayload((1n << 48n).toString(16), '0'));
    await ed.page.keyboard.up('KeyA');
    await frames(ed, 1);
    assert.deepEqual(await litNotes(ed), [48]);
    await ed.samfd(3, statsPayload('0', '0'));
    await frames(ed, 1);
    assert.deepEqual(await litNotes(ed), []);
    await ed.close();
  });
});

// ---- wheels

const PITCH_X = 55, MOD_X = 111;
const wheelY = (v) => KB_TOP + 13 + (1 - v) * 114;  // where the thumb's centre sits at v
const bend = (b) => [BEND, b & 127, b >> 7];
const thumbTops = (ed) => ed.eval(() => [pitchWheel.thumb.style.top, modWheel.thumb.style.top]);

async function wheelPress(ed, x, v) {
  await ed.page.mouse.move(x, wheelY(v));
  await ed.page.mouse.down();
}

describe('wheels', () => {
  test('the pitch wheel released at the top springs back in about ten frames, ending at exactly 8192', async () => {
    const ed = await open();
    await wheelPress(ed, PITCH_X, 1);
    await ed.page.mouse.up();
    assert.deepEqual(await midi(ed), [bend(16383)]);
    const steps = [];
    for (let i = 0; i < 20; i++) {
      await frames(ed, 1);
      steps.push(...await midi(ed));
    }
    const want = [];
    for (let k = 1, v = 1; ; k++) {
      v += (0.5 - v) * 0.35;
      if (Math.abs(0.5 - v) < 0.01) { want.push(bend(8192)); break; }
      want.push(bend(Math.round(v * 16383)));
    }
    assert.deepEqual(steps, want);
    assert.equal(steps.length, 10);
    assert.deepEqual(steps.at(-1), [BEND, 0, 64]);
    assert.deepEqual(await thumbTops(ed), ['56px', '112px']);
    await ed.close();
  });

  const PITCH_PRESSES = [
    { what: 'a press within 0.04 of the centre sends 8192', v: 0.53, want: bend(8192) },
    { what: 'below the centre within 0.04 too', v: 0.465, want: bend(8192) },
    { what: 'a press at 0.55 is outside the detent', v: 0.55, want: bend(9011) },
    { what: 'a press at the bottom sends 0', v: 0, want: bend(0) },
  ];
  for (const c of PITCH_PRESSES) {
    test(`pitch wheel: ${c.what}`, async () => {
      const ed = await open();
      await wheelPress(ed, PITCH_X, c.v);
      assert.deepEqual(await midi(ed), [c.want]);
      await ed.close();
    });
  }

  test('a new press ends the spring', async () => {
    const ed = await open();
    await wheelPress(ed, PITCH_X, 1);
    await ed.page.mouse.up();
    await frames(ed, 2);
    await wheelPress(ed, PITCH_X, 0.9);
    await midi(ed);
    await frames(ed, 5);
    assert.deepEqual(await midi(ed), []);
    await ed.close();
  });

  test('the mouse wheel moves a wheel by 0.05, up raises, and the pitch wheel stays', async () => {
    const ed = await open();
    await ed.page.mouse.move(PITCH_X, wheelY(0.5));
    await ed.page.mouse.wheel(0, -100);
    await ed.page.mouse.move(MOD_X, wheelY(0));
    await ed.page.mouse.wheel(0, -100);
    await ed.page.mouse.wheel(0, -100);
    await ed.page.mouse.wheel(0, 100);
    await frames(ed, 10);
    assert.deepEqual(await midi(ed), [bend(9011), [CC, 1, 6], [CC, 1, 13], [CC, 1, 6]]);
    await ed.close();
  });

  test('the modulation wheel sends controller 1 and stays where it is left', async () => {
    const ed = await open();
    await wheelPress(ed, MOD_X, 0.5);
    await ed.page.mouse.move(MOD_X, wheelY(1), { steps: 2 });
    await ed.page.mouse.move(MOD_X, wheelY(1) - 30);
    await ed.page.mouse.up();
    await frames(ed, 10);
    assert.deepEqual(await midi(ed), [[CC, 1, 64], [CC, 1, 95], [CC, 1, 127], [CC, 1, 127]]);
    assert.deepEqual(await thumbTops(ed), ['56px', '0px']);
    await ed.close();
  });

  test('the wheels follow the plugin\'s values unless dragged or springing', async () => {
    const ed = await open();
    await ed.samfd(3, { pk: 0, lo: '0', hi: '0', pb: 16383, mw: 127 });
    await frames(ed, 1);
    assert.deepEqual(await thumbTops(ed), ['0px', '0px']);
    await wheelPress(ed, MOD_X, 0);
    await ed.samfd(3, { pk: 0, lo: '0', hi: '0', pb: 0, mw: 127 });
    await frames(ed, 1);
    assert.deepEqual(await thumbTops(ed), ['112px', '112px']);
    await ed.page.mouse.up();
    await wheelPress(ed, PITCH_X, 1);
    await ed.page.mouse.up();
    await frames(ed, 1);
    const springing = await thumbTops(ed);
    assert.ok(parseFloat(springing[0]) > 0 && parseFloat(springing[0]) < 56, springing[0]);
    assert.equal(springing[1], '0px');
    await ed.close();
  });

  test('outside the application the wheels move and send nothing', async () => {
    const ed = await open({ plugin: false });
    await wheelPress(ed, MOD_X, 1);
    await ed.page.mouse.up();
    assert.deepEqual(await ed.sent(), []);
    assert.deepEqual(await thumbTops(ed), ['56px', '0px']);
    await ed.close();
  });
});

// ---- macro pads

const ZX = [296, 528, 760, 992];
const padPoint = (k, fx, fy) => [ZX[k] + fx * 232, 128 + fy * 450];
const idx = (ed, id) => ed.eval((i) => IDX[i], id);
// A handle's place as numbers, percent of the pad from the left and the top.
const handleAt = (ed, k) => ed.eval((j) => [PADS[j].handle.style.left, PADS[j].handle.style.top]
  .map((t) => Math.round(parseFloat(t) * 1000) / 1000), k);

async function padPress(ed, k, fx, fy) {
  const [x, y] = padPoint(k, fx, fy);
  await ed.page.mouse.move(x, y);
  await ed.page.mouse.down();
}

const PAD_TOUCHES = [
  { what: '"Up": 10% from the top-left sends X 10 and Y 90 and predicts 50', flip: 0, fx: 0.1, fy: 0.1, x: 10, y: 90, amount: 50 },
  { what: '"Down": the same touch sends Y 10 and still predicts 50', flip: 1, fx: 0.1, fy: 0.1, x: 10, y: 10, amount: 50 },
  { what: 'top right predicts the clamped 100', flip: 0, fx: 0.9, fy: 0.1, x: 90, y: 90, amount: 100 },
  { what: 'bottom left predicts the clamped 0', flip: 0, fx: 0.1, fy: 0.9, x: 10, y: 10, amount: 0 },
];

describe('macro pads', () => {
  for (const c of PAD_TOUCHES) {
    test(`touch: ${c.what}`, async () => {
      const ed = await open();
      await ed.spvfd(await idx(ed, 'st_padyflip'), c.flip);
      const [xi, yi, mi] = await Promise.all(['pad_x_Space', 'pad_y_Space Y', 'mc_space'].map((id) => idx(ed, id)));
      await ed.clearSent();
      await padPress(ed, 1, c.fx, c.fy);
      const msgs = await ed.sent();
      await ed.clearSent();
      assert.deepEqual(msgs, [
        { msg: 'BPCFUI', paramIdx: xi }, { msg: 'BPCFUI', paramIdx: yi },
        { msg: 'BPCFUI', paramIdx: xi }, { msg: 'SPVFUI', paramIdx: xi, value: c.x / 100 }, { msg: 'EPCFUI', paramIdx: xi },
        { msg: 'BPCFUI', paramIdx: yi }, { msg: 'SPVFUI', paramIdx: yi, value: c.y / 100 }, { msg: 'EPCFUI', paramIdx: yi },
      ]);
      assert.ok(Math.abs(await ed.eval((i) => V[i], mi) - c.amount / 100) < 1e-6);
      await frames(ed, 1);
      assert.equal(await ed.eval(() => PADS[1].val.textContent), c.amount + '%');
      await ed.page.mouse.up();
      assert.deepEqual(await ed.sent(), [{ msg: 'EPCFUI', paramIdx: xi }, { msg: 'EPCFUI', paramIdx: yi }]);
      await ed.close();
    });
  }

  test('the handle holds still while the pad is touched and is placed by the next refresh after', async () => {
    const ed = await open();
    const handle = () => handleAt(ed, 0);
    const before = await handle();
    await padPress(ed, 0, 0.25, 0.25);
    const [x, y] = padPoint(0, 0.8, 0.6);
    await ed.page.mouse.move(x, y, { steps: 3 });
    await frames(ed, 2);
    assert.deepEqual(await handle(), before);
    assert.equal(await ed.eval(() => $('.mzone').classList.contains('on')), true);
    await ed.page.mouse.up();
    await frames(ed, 1);
    assert.deepEqual(await handle(), [80, 60]);
    assert.equal(await ed.eval(() => $('.mzone').classList.contains('on')), false);
    await ed.close();
  });

  const HANDLES = [
    { what: '"Up" puts Y 80 near the top', flip: 0, x: 0.3, y: 0.8, want: [30, 20] },
    { what: '"Down" puts Y 80 near the bottom', flip: 1, x: 0.3, y: 0.8, want: [30, 80] },
  ];
  for (const c of HANDLES) {
    test(`handle: ${c.what}`, async () => {
      const ed = await open();
      await ed.spvfd(await idx(ed, 'st_padyflip'), c.flip);
      await ed.spvfd(await idx(ed, 'pad_x_Focus'), c.x);
      await ed.spvfd(await idx(ed, 'pad_y_Focus Y'), c.y);
      await frames(ed, 1);
      assert.deepEqual(await handleAt(ed, 3), c.want);
      await ed.close();
    });
  }

  test('value texts show the rounded macro amounts and the labels the macro names', async () => {
    const ed = await open();
    for (const [id, v] of [['mc_texture', 0.684], ['mc_space', 0.725], ['mc_motion', 0], ['mc_focus', 1]]) {
      await ed.spvfd(await idx(ed, id), v);
    }
    await frames(ed, 1);
    const shown = await ed.eval(() => [...document.querySelectorAll('.mval')].map((e) => e.textContent));
    assert.deepEqual(shown, ['68%', '73%', '0%', '100%']);
    const names = await ed.eval(() => [...document.querySelectorAll('.mname')].map((e) => e.innerText));
    assert.deepEqual(names, ['TEXTURE', 'SPACE', 'MOTION', 'FOCUS']);
    await ed.close();
  });

  test('outside the application a touch moves the values and posts nothing', async () => {
    const ed = await open({ plugin: false });
    await padPress(ed, 2, 0.5, 0.5);
    await ed.page.mouse.up();
    assert.deepEqual(await ed.sent(), []);
    assert.equal(await ed.eval(() => V[IDX.pad_x_Motion]), 0.5);
    await ed.close();
  });
});
