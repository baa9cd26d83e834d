// The document's copy of the parameter table and of the value mapping,
// checked against the instrument's C++ table over every parameter.
import assert from 'node:assert/strict';
import { readFileSync } from 'node:fs';
import { after, before, describe, test } from 'node:test';
import { EDITOR_HTML, cppTable, launch, openEditor } from './support.mjs';

const cpp = cppTable();

// PARAMS as the embedded document writes it: a JSON array after "const PARAMS = ".
function embeddedParams() {
  const html = readFileSync(EDITOR_HTML, 'utf8');
  const start = html.indexOf('const PARAMS = [');
  assert.ok(start >= 0, 'PARAMS in the embedded document');
  const from = html.indexOf('[', start);
  const to = html.indexOf('\n];', from);
  return JSON.parse(html.slice(from, to + 2));
}

describe('PARAMS', () => {
  const params = embeddedParams();

  test('has one record per instrument parameter, in index order', () => {
    assert.equal(params.length, 156);
    assert.equal(params.length, cpp.params.length);
    params.forEach((p, i) => assert.equal(p.i, i));
  });

  test('every record equals the instrument table', () => {
    for (const [i, want] of cpp.params.entries()) {
      const got = { ...params[i] };
      // Floats are written as their short decimal; compare the float values.
      for (const key of ['min', 'max', 'def', 'sk']) got[key] = Math.fround(got[key]);
      const expected = { ...want };
      for (const key of ['min', 'max', 'def', 'sk']) expected[key] = Math.fround(want[key]);
      if (want.id === 'preset_name') delete expected.ch;  // filled at run time
      assert.deepEqual(got, expected, want.id);
    }
  });

  test('the two run-time records hold their start texts', () => {
    const byId = Object.fromEntries(params.map((p) => [p.id, p]));
    assert.deepEqual(byId.sm_sample.ch, ['Built-in', '-', '-', '-', '-', '-', '-', '-']);
    assert.equal(byId.preset_name.n, 78);
    assert.equal('ch' in byId.preset_name, false);
  });
});

describe('value mapping', () => {
  let browser, ed, js;
  before(async () => {
    browser = await launch();
    ed = await openEditor(browser, { clock: true });
    // The document's results for every C++ sample, computed in the page. The
    // samples go in and the results come out as JSON text (Playwright's own
    // transfer of so many values takes seconds), numbers as their exact texts.
    const out = await ed.eval((text) => JSON.stringify(JSON.parse(text).map((m) => {
      const p = PARAMS[m.i];
      return {
        toPlain: m.toPlain.map(([n]) => String(toPlain(p, Math.fround(n)))),
        display: m.display.map(([v]) => fmtPlain(p, Math.fround(v))),
        toNorm: m.toNorm.map(([v]) => String(toNorm(p, Math.fround(v)))),
      };
    })), JSON.stringify(cpp.maps));
    js = JSON.parse(out).map((r) => ({ ...r, toPlain: r.toPlain.map(Number), toNorm: r.toNorm.map(Number) }));
  });
  after(async () => { await ed?.close(); await browser?.close(); });

  // The instrument works in single precision: allow for its rounding over the range.
  const near = (a, b, p = { min: 0, max: 0 }) =>
    Math.abs(a - b) <= 1e-6 * Math.max(1, Math.abs(b), Math.abs(p.min), Math.abs(p.max));

  test('toPlain matches the instrument away from rounding ties', () => {
    for (const [k, m] of cpp.maps.entries()) {
      m.toPlain.forEach(([n, want, tie], j) => {
        if (!tie) assert.ok(near(js[k].toPlain[j], want, cpp.params[k]), `${cpp.params[k].id} at ${n}: ${js[k].toPlain[j]} vs ${want}`);
      });
    }
  });

  test('toNorm matches the instrument', () => {
    for (const [k, m] of cpp.maps.entries()) {
      m.toNorm.forEach(([v, want], j) => {
        assert.ok(near(js[k].toNorm[j], want), `${cpp.params[k].id} at ${v}: ${js[k].toNorm[j]} vs ${want}`);
      });
    }
  });

  test('display texts match the instrument away from ties', () => {
    for (const [k, m] of cpp.maps.entries()) {
      const p = cpp.params[k];
      m.display.forEach(([v, want, tie], j) => {
        if (tie || p.id === 'preset_name') return;
        assert.equal(js[k].display[j], want, `${p.id} at ${v}`);
      });
    }
  });

  // Where the document rounds on purpose otherwise than the instrument.
  const cases = [
    // id, normalised or plain, value, expected text, what the instrument shows
    ['st_transpose', 'n', 0.46875, '-1', '-2: halves round up, not away from zero'],
    ['st_transpose', 'n', 0.53125, '2', 'the same as the instrument'],
    ['sm_mode', 'n', 0.25, 'One-Shot', 'index 0.5 rounds up'],
    ['fm_ratio', 'v', 2.5, '2', 'the text at index 3'],
    ['fm_ratio', 'v', -3, '0.5', 'the text at index 0'],
    ['preset_name', 'v', 5, '5', 'no text: the index'],
    ['volume', 'v', -0.04, '0.0', 'no negative zero'],
    ['volume', 'v', -0.06, '-0.1', ''],
    ['volume', 'v', 0.25, '0.3', 'an exact tie rounds up (the instrument shows 0.2)'],
    ['st_outtrim', 'v', -0.75, '-0.8', 'an exact negative tie rounds away from zero'],
    ['sm_root', 'v', 60.5, '61', ''],
    ['sm_root', 'v', -1.5, '-1', ''],
    ['bend', 'n', 0.5, '12', ''],
    ['sm_reverse', 'v', 0.5, 'On', ''],
  ];
  test('rounding cases', async () => {
    const got = await ed.eval((cs) => cs.map(([id, how, x]) => {
      const p = PARAMS[IDX[id]];
      return fmtPlain(p, how === 'n' ? toPlain(p, Math.fround(x)) : x);
    }), cases);
    assert.deepEqual(got, cases.map((c) => c[3]));
  });

  // Records of kinds and spreads the instrument's table does not use.
  const rec = (o) => ({ i: 0, id: 'x', name: 'X', kind: 0, min: 0, max: 1, def: 0, unit: '', n: 0, sk: 1, lg: 0, dec: 2, ...o });
  const TOGGLE = rec({ kind: 2 });
  const LOG = rec({ min: 20, max: 4000, lg: 1 });
  const SKEW = rec({ min: 0, max: 100, sk: 2 });
  const FLAT = rec({ min: 3, max: 3 });
  const REVERSED = rec({ min: 10, max: 0 });
  const LOG_FROM_ZERO = rec({ min: 0, max: 100, lg: 1 });
  const ONE_CHOICE = rec({ kind: 3, n: 1, ch: ['Only'] });
  const model = [
    // record, function, argument, expected
    [TOGGLE, 'toPlain', 0.5, 1], [TOGGLE, 'toPlain', 0.4999, 0],
    [TOGGLE, 'toNorm', 0.5, 1], [TOGGLE, 'toNorm', 0.2, 0],
    [TOGGLE, 'fmtPlain', 0.5, 'On'], [TOGGLE, 'fmtPlain', 0.4999, 'Off'],
    [LOG, 'toPlain', 0, 20], [LOG, 'toPlain', 1, 4000], [LOG, 'toPlain', 0.5, Math.sqrt(80000)],
    [LOG, 'toNorm', Math.sqrt(80000), 0.5],
    [SKEW, 'toPlain', 0.25, 50], [SKEW, 'toNorm', 50, 0.25],
    [FLAT, 'toPlain', 0.7, 3], [FLAT, 'toNorm', 3, 0],
    [REVERSED, 'toNorm', 2, 0.8], [REVERSED, 'toNorm', 12, 0], [REVERSED, 'toNorm', -5, 1],
    [LOG_FROM_ZERO, 'toPlain', 0.5, 50], [LOG_FROM_ZERO, 'toNorm', 25, 0.25],
    [ONE_CHOICE, 'toPlain', 0.9, 0], [ONE_CHOICE, 'toNorm', 3, 0], [ONE_CHOICE, 'fmtPlain', 0, 'Only'],
    [rec({}), 'toPlain', 1.7, 1], [rec({}), 'toPlain', -0.5, 0], [rec({}), 'toPlain', NaN, 0],
  ];
  test('kinds and spreads outside the table follow the same rules', async () => {
    const got = await ed.eval((cs) => cs.map(([p, fn, x]) => ({ toPlain, toNorm, fmtPlain })[fn](p, x)), model);
    model.forEach(([p, fn, x, want], k) => {
      const ok = typeof want === 'string' ? got[k] === want : Math.abs(got[k] - want) < 1e-9;
      assert.ok(ok, `${fn}(${JSON.stringify(p)}, ${x}) = ${got[k]}, want ${want}`);
    });
  });

  test('text adds the unit except for choices, plain reads V', async () => {
    const got = await ed.eval(() => {
      V[IDX.volume] = toNorm(PARAMS[IDX.volume], -6);
      V[IDX.fm_ratio] = toNorm(PARAMS[IDX.fm_ratio], 3);
      V[IDX.sm_root] = toNorm(PARAMS[IDX.sm_root], 60);
      return [text('volume'), text('fm_ratio'), text('sm_root'), plain('sm_root')];
    });
    assert.deepEqual(got, ['-6.0 dB', '2', '60', 60]);
  });

  test('V starts at every default', async () => {
    const got = await ed.eval(() => Array.from(V));
    cpp.params.forEach((p, i) => {
      const want = cpp.maps[i].toNorm.find(([v]) => v === p.def)[1];
      assert.ok(near(got[i], want), `${p.id}: ${got[i]} vs ${want}`);
    });
  });
});
