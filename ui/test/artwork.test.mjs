// The artwork animation in the browser, on a fake clock: what one frame draws
// (counted per frame, never timed), the recolouring, the ridge, the level and
// touch followers, the capped time step and the canvas resolution.
import assert from 'node:assert/strict';
import { after, before, describe, test } from 'node:test';
import { launch, openEditor } from './support.mjs';

let browser;
before(async () => { browser = await launch(); });
after(async () => { await browser?.close(); });

const W = 865, H = 465;
const FRAME_MS = 16;
const PARTICLE_CAP = 70 + 360 + 220 + 30;

async function open(opts = {}) {
  const ed = await openEditor(browser, { width: 1536, height: 1024, clock: true, ...opts });
  await ed.page.waitForFunction(() => heroPixels !== null, null, { polling: 5 });
  await ed.tick(100);  // a first frame is drawn, the artwork recoloured
  await countCalls(ed);
  return ed;
}

// Wraps the canvas's drawing calls to count, per frame, the ribbons written as
// pixels, the bloom passes, the strokes (with their opacities) and the filled
// discs.
function countCalls(ed) {
  return ed.eval(() => {
    const g = waveCtx;
    window.__calls = { ribbons: 0, blooms: 0, strokes: [], fills: 0 };
    const drawImage = g.drawImage, putImageData = g.putImageData, stroke = g.stroke, fill = g.fill;
    g.putImageData = function (img, ...rest) {
      if (img === ribbonImage) __calls.ribbons++;
      return putImageData.call(this, img, ...rest);
    };
    g.drawImage = function (img, ...rest) {
      if (img === bloomNear || img === bloomWide) __calls.blooms++;
      return drawImage.call(this, img, ...rest);
    };
    g.stroke = function () { __calls.strokes.push(this.globalAlpha); return stroke.call(this); };
    g.fill = function () { __calls.fills++; return fill.call(this); };
  });
}

// Runs n drawn frames (at rest the artwork draws one every 83 ms, and none on
// another view) and returns the counts of the last one with the state after it.
async function frames(ed, n = 1) {
  for (let i = 0; i < n; i++) {
    await ed.eval(() => { __calls.ribbons = __calls.blooms = __calls.fills = 0; __calls.strokes = []; });
    for (let k = 0; k < 6; k++) {
      await ed.tick(FRAME_MS);
      if (await ed.eval(() => __calls.blooms > 0)) break;
    }
  }
  return ed.eval(() => ({ ...__calls, particles: particles.length, lvl, phase, glow }));
}

const setMacros = (ed, v) => ed.eval((x) => { for (const m of MAC) V[IDX['mc_' + m]] = x; }, v);
const setPeak = (ed, pk) => ed.samfd(3, { pk, lo: '0', hi: '0', pb: 8192, mw: 0 });

// Loads an artwork drawn in the page: black, with the given rectangles [x, y, w, h, css colour].
function loadArtwork(ed, rects) {
  return ed.eval((rs) => {
    const c = document.createElement('canvas');
    c.width = 865;
    c.height = 465;
    const g = c.getContext('2d');
    g.fillStyle = '#000';
    g.fillRect(0, 0, 865, 465);
    for (const [x, y, w, h, colour] of rs) { g.fillStyle = colour; g.fillRect(x, y, w, h); }
    window.__pixels = heroPixels;
    loadHero(c.toDataURL('image/png'));
  }, rects).then(() => ed.page.waitForFunction(() => heroPixels !== window.__pixels, null, { polling: 5 }));
}

describe('one frame', () => {
  test('at rest: the ribbon, the near bloom (the wide one is clear), about 70 particles, only the wide faint reticle', async () => {
    const ed = await open();
    const f = await frames(ed, 30);
    assert.equal(f.ribbons, 1);
    assert.equal(f.blooms, 1);
    assert.ok(f.particles >= 60 && f.particles <= 70, `particles ${f.particles}`);
    assert.equal(f.fills, f.particles, 'a disc per particle, no dust');
    // circle, cross-hair, ticks: no echo lines or strands
    assert.deepEqual(f.strokes.map((a) => Math.round(a * 1000) / 1000), [0.18, 0.108, 0.18]);
    await ed.close();
  });

  test('every macro at 1 and a loud peak: counts stay within their caps on every frame', async () => {
    const ed = await open();
    await setMacros(ed, 1);
    await setPeak(ed, 1);
    let most = 0;
    for (let i = 0; i < 90; i++) {
      const f = await frames(ed);
      assert.equal(f.ribbons, 1);
      assert.ok(f.particles <= PARTICLE_CAP, `particles ${f.particles}`);
      assert.ok(f.fills <= PARTICLE_CAP + 320);
      most = Math.max(most, f.particles);
      if (i === 89) {
        assert.ok(f.fills >= f.particles + 320, 'all dust motes drawn');
        assert.ok(f.strokes.length > 10 * 20, `strokes ${f.strokes.length}`);
      }
    }
    assert.ok(most > 600, `particles grew to ${most}`);
    await ed.close();
  });

  test('when the level falls the particles shrink to at most 30 over what is wanted', async () => {
    const ed = await open();
    await setMacros(ed, 1);
    await setPeak(ed, 1);
    await frames(ed, 60);
    await setMacros(ed, 0);
    await setPeak(ed, 0);
    const f = await frames(ed, 1);
    assert.ok(f.particles <= Math.round(70 + 220 * f.lvl) + 30, `particles ${f.particles}`);
    await ed.close();
  });
});

describe('followers', () => {
  test('a peak of 0.42 drives the level to 1 within a few frames, and it decays at the same rate', async () => {
    const ed = await open();
    await frames(ed, 1);  // the first sounding frame then follows a frame later, as all after it
    await setPeak(ed, 0.42);
    const up = await frames(ed, 12);
    assert.ok(up.lvl > 0.9, `lvl ${up.lvl}`);
    await setPeak(ed, 0);
    const down = await frames(ed, 12);
    // the same factor per frame both ways: down = up x (1 - up)
    assert.ok(Math.abs(down.lvl - up.lvl * (1 - up.lvl)) < 1e-3, `lvl ${up.lvl} then ${down.lvl}`);
    await ed.close();
  });

  test('a touched pad raises the glow and its release lets it fade', async () => {
    const ed = await open();
    await ed.page.mouse.move(400, 300);
    await ed.page.mouse.down();
    assert.ok((await frames(ed, 40)).glow > 0.95);
    await ed.page.mouse.up();
    assert.ok((await frames(ed, 40)).glow < 0.05);
    await ed.close();
  });

  // At rest the artwork draws 12 frames a second, with a pad touched 30: either
  // way the ribbon's phase and a particle's age follow the clock.
  for (const touched of [false, true]) {
    test(`the animation moves at the clock's speed ${touched ? 'while a pad is touched' : 'at rest'}`, async () => {
      const ed = await open();
      await ed.eval((t) => { PADS[0].active = t; }, touched);
      await frames(ed, 2);
      const at = () => ed.eval(() => ({ phase, t: lastFrame, ribbons: __calls.ribbons }));
      await ed.eval(() => {
        window.__mote = { x: 150, y: 505, vx: 0, vy: 0, life: 0, max: 100, r: 1, lime: false, smoke: false };
        particles.push(__mote);
        __calls.ribbons = 0;
      });
      const start = await at();
      await ed.tick(3000);
      const end = await at();
      const seconds = (end.t - start.t) / 1000;
      assert.ok(seconds > 2.9, `last frame ${seconds} s later`);
      const [lo, hi] = touched ? [89, 91] : [35, 37];
      assert.ok(end.ribbons >= lo && end.ribbons <= hi, `${end.ribbons} frames drawn in 3 s`);
      assert.ok(Math.abs(end.phase - start.phase - 0.5 * seconds) < 1e-9, `phase moved ${end.phase - start.phase} in ${seconds} s`);
      assert.ok(Math.abs(await ed.eval(() => __mote.life) - seconds) < 1e-9, 'the particle aged by the clock');
      await ed.close();
    });
  }

  test('a frame after a two-second stall advances the animation by 50 ms only', async () => {
    const ed = await open();
    const before = await frames(ed, 3);
    await ed.eval(() => { __calls.ribbons = 0; });
    await ed.page.clock.fastForward(2000);
    const after = await ed.eval(() => ({ phase, ribbons: __calls.ribbons }));
    assert.equal(after.ribbons, 1, 'one frame ran');
    assert.ok(Math.abs(after.phase - before.phase - 0.05 * 0.5) < 1e-9, `phase moved ${after.phase - before.phase}`);
    await ed.close();
  });

  test('nothing is drawn and nothing moves while another view shows', async () => {
    const ed = await open();
    await setPeak(ed, 0.42);
    await ed.page.click('#tabs .tab:nth-child(3)');
    const hidden = await frames(ed, 1);
    const later = await frames(ed, 20);
    assert.deepEqual([later.ribbons, later.particles, later.lvl, later.phase],
      [0, hidden.particles, hidden.lvl, hidden.phase]);
    await ed.page.click('#tabs .tab:nth-child(1)');
    const back = await frames(ed, 1);
    assert.equal(back.ribbons, 1);
    assert.ok(back.phase > later.phase && back.phase - later.phase < 0.05, 'resumes where it stood');
    await ed.close();
  });
});

describe('artwork', () => {
  test('accent Cyan turns the lime ribbon cyan by a 100-degree hue rotation; grey keeps its colour', async () => {
    const ed = await open();
    await loadArtwork(ed, [[0, 200, 865, 20, 'rgb(198,255,61)'], [100, 400, 50, 20, 'rgb(128,128,128)']]);
    await frames(ed, 1);
    const lime = await ed.eval(() => heroTint);
    await ed.spvfd(await ed.eval(() => IDX.st_accent), 0.25);
    await frames(ed, 1);
    const got = await ed.eval(() => {
      const px = (x, y) => [...heroTint.getContext('2d').getImageData(x, y, 1, 1).data];
      return { rib: px(400, 210), grey: px(120, 410), black: px(400, 100), rgb: accRgb,
        stamp: $('#stamp rect').getAttribute('stroke') };
    });
    assert.deepEqual(got.rib.slice(0, 3).map((c) => Math.round(c)), [69, 255, 255]);
    assert.deepEqual(got.grey, [128, 128, 128, 255]);
    assert.deepEqual(got.black, [0, 0, 0, 255]);
    assert.equal(got.rgb, '61,220,255');
    assert.equal(got.stamp, '#3DDCFF');
    assert.equal(await ed.eval((t) => heroTint !== t, lime), true);
    await ed.close();
  });

  test('the artwork is recoloured only when the accent changes', async () => {
    const ed = await open();
    await ed.eval(() => { window.__tint = heroTint; });
    await frames(ed, 5);
    assert.equal(await ed.eval(() => heroTint === __tint), true);
    await ed.spvfd(await ed.eval(() => IDX.st_accent), 0.5);
    await frames(ed, 1);
    assert.equal(await ed.eval(() => heroTint === __tint), false);
    assert.deepEqual(await ed.eval(() => [heroGlow.width, heroGlow.height]), [96, 52]);
    await ed.close();
  });

  test('the ridge of the real artwork runs between its two humps, its peak on the high one', async () => {
    const ed = await open();
    const r = await ed.eval(() => ({ rx0, rx1, peak, y21: crest(0.21 * W), y55: crest(0.55 * W) }));
    assert.ok(r.rx0 < 0.1 * W && r.rx1 > 0.9 * W, `span ${r.rx0}..${r.rx1}`);
    assert.ok(Math.abs(r.peak.x / W - 0.55) < 0.05 && Math.abs(r.peak.y / H - 0.31) < 0.05, JSON.stringify(r.peak));
    assert.ok(Math.abs(r.y21 / H - 0.66) < 0.06, `low hump at ${r.y21 / H}`);
    await ed.close();
  });

  test('an artwork with a straight bright band: the crest is its centre, gaps filled, ends held', async () => {
    const ed = await open();
    await loadArtwork(ed, [[100, 200, 300, 11, '#fff'], [500, 300, 200, 11, '#fff']]);
    const r = await ed.eval(() => ({ rx0, rx1, peak, at: [0, 150, 700, 864].map((x) => crest(x)) }));
    assert.deepEqual([r.rx0, r.rx1], [110, 689]);
    assert.deepEqual(r.peak, { x: 100, y: 205 });
    assert.ok(Math.abs(r.at[0] - 205) < 1e-9 && Math.abs(r.at[1] - 205) < 1e-9, `left ${r.at}`);
    assert.ok(Math.abs(r.at[2] - 305) < 1e-9 && Math.abs(r.at[3] - 305) < 1e-9, `right ${r.at}`);
    await ed.close();
  });

  test('each column of the ribbon shows its strip of the artwork, moved and stretched about its crest', async () => {
    const ed = await open();
    await setMacros(ed, 1);
    await loadArtwork(ed, [[0, 200, 865, 10, '#fff']]);
    await frames(ed, 10);
    const cols = await ed.eval(() => [31, 300, 301, 302, 640].map((xd) => {
      const x = Math.floor((xd + 0.5) / STRIP) * STRIP, r = stripCrest(x), s = sy(x, V[IDX.mc_motion]);
      // the band's middle: the mean row weighted by brightness
      let sum = 0, rows = 0, best = 0;
      for (let yd = 0; yd < $('#wave').height; yd++) {
        const v = ribbonPixels[yd * $('#wave').width + xd] & 255;
        sum += v;
        rows += v * (yd + 0.5);
        best = Math.max(best, v);
      }
      return { want: r + dy(x) + (205 - r) * s, at: rows / sum, best, height: sum / 255 / s };
    }));
    for (const c of cols) {
      assert.ok(Math.abs(c.at - c.want) < 0.5, JSON.stringify(c));
      assert.ok(c.best > 200 && Math.abs(c.height - 10 * 0.9) < 1, JSON.stringify(c));
    }
    await ed.close();
  });

  test('the ribbon written over the last frame equals one written afresh, however far it moved', async () => {
    const ed = await open();
    await frames(ed, 2);
    const bad = await ed.eval(() => {
      const g = waveCtx, out = [];
      for (const [ph, mo, level] of [[0.4, 0, 0], [2.9, 1, 1], [3.0, 1, 0.2], [6.1, 0.3, 0]]) {
        phase = ph;
        lvl = level;
        drawRibbon(g, ph, mo);
        const kept = ribbonPixels.slice();
        ribbonFor.tint = null;
        prepareRibbon(g);
        drawRibbon(g, ph, mo);
        out.push(kept.filter((p, i) => p !== ribbonPixels[i]).length);
      }
      return out;
    });
    assert.deepEqual(bad, [0, 0, 0, 0]);
    await ed.close();
  });

  test('an artwork with no bright column: the ribbon lies flat at 0.55 H and no figure is drawn', async () => {
    const ed = await open();
    await setMacros(ed, 1);
    await loadArtwork(ed, [[0, 0, 865, 465, 'rgb(40,40,40)']]);
    const f = await frames(ed, 1);
    assert.equal(await ed.eval(() => ridge), null);
    assert.equal(f.ribbons, 1);
    assert.deepEqual(f.strokes, []);
    assert.equal(f.fills, f.particles);
    const crests = await ed.eval(() => [0, 300, 864].map(stripCrest));
    assert.deepEqual(crests, [0.55 * H, 0.55 * H, 0.55 * H]);
    await ed.close();
  });
});

describe('on the page', () => {
  // #wave's pixels against the whole frame composed anew: the frame, the edge
  // fade, the stage's background screened under it. Returns the pixels that
  // differ by more than 2 and the share of the canvas last copied.
  const compare = (ed) => ed.eval(() => {
    const c = $('#wave'), w = c.width, h = c.height;
    const want = canvas2d(w, h), g = want.getContext('2d', { alpha: false });
    g.drawImage(waveCtx.canvas, 0, 0);
    g.drawImage(fadeCanvas, 0, 0);
    g.globalCompositeOperation = 'screen';
    g.drawImage(stageCanvas, 0, 0);
    const a = g.getImageData(0, 0, w, h).data, b = showCtx.getImageData(0, 0, w, h).data;
    let bad = 0;
    for (let i = 0; i < a.length; i++) if (Math.abs(a[i] - b[i]) > 2) bad++;
    return { bad, copied: __copied / (w * h) };
  });

  test('the page shows the whole frame though each frame copies only the part that changed', async () => {
    const ed = await open();
    await ed.eval(() => {
      window.__copied = 0;
      const draw = showCtx.drawImage;
      showCtx.drawImage = function (img, ...r) {
        if (img === waveCtx.canvas) __copied = r[2] * r[3];
        return draw.call(this, img, ...r);
      };
    });
    await frames(ed, 10);
    // a mote alone below the ribbon, away from everything else, for a few frames
    await ed.eval(() => particles.push({ x: 150, y: 505, vx: 0, vy: 0, life: 0, max: 0.1, r: 3, lime: false, smoke: false }));
    await frames(ed, 1);
    assert.equal((await compare(ed)).bad, 0, 'with the mote');
    await frames(ed, 4);
    const rest = await compare(ed);
    assert.equal(rest.bad, 0);
    assert.ok(rest.copied < 0.9, `copied ${rest.copied}`);
    // particles, strands and motes everywhere, then the level and glow falling
    await setMacros(ed, 1);
    await setPeak(ed, 1);
    await ed.eval(() => { PADS[0].active = true; });
    for (const n of [1, 20]) {
      await frames(ed, n);
      assert.equal((await compare(ed)).bad, 0, `loud after ${n}`);
    }
    await setMacros(ed, 0);
    await setPeak(ed, 0);
    await ed.eval(() => { PADS[0].active = false; });
    for (const n of [1, 5, 40]) {
      await frames(ed, n);
      assert.equal((await compare(ed)).bad, 0, `falling after ${n}`);
    }
    await ed.close();
  });

  test("the page follows the reticle's line as its end crosses the canvas top", async () => {
    const ed = await open();
    await ed.eval(() => { window.__copied = 0; });
    // the line reaches 166 units above the reticle's centre, about 6 above the peak
    for (const y of [150, 190, 150, 190, 185]) {
      await ed.eval((py) => { peak = { x: 300, y: py }; }, y);
      await frames(ed, 1);
      assert.equal((await compare(ed)).bad, 0, `peak at ${y}, the line's top at ${await ed.eval(() => focusLine.top)}`);
    }
    await ed.close();
  });

  test('the stage paints no background under the canvas, which draws its own', async () => {
    const ed = await open();
    await ed.eval(() => { $('#wave').style.visibility = 'hidden'; });
    const png = (await ed.page.screenshot({ type: 'png' })).toString('base64');
    const [under, beside] = await ed.eval(async (png) => {
      const img = new Image();
      img.src = 'data:image/png;base64,' + png;
      await img.decode();
      const g = canvas2d(img.width, img.height).getContext('2d');
      g.drawImage(img, 0, 0);
      // #wave: 288, 34, 940 x 581; the pads begin 94 px below its top
      return [[292, 40], [758, 80], [1224, 120], [760, 620]].map(([x, y]) => [...g.getImageData(x, y, 1, 1).data.slice(0, 3)]);
    }, png).then((px) => [px.slice(0, 3), px[3]]);
    assert.deepEqual(under, [[0, 0, 0], [0, 0, 0], [0, 0, 0]]);
    assert.ok(beside.some((v) => v > 0), `below the canvas ${beside}`);
    await ed.close();
  });

  test('the canvas edges meet the stage: its background matches the page around it', async () => {
    const ed = await open();
    // inside and outside the left, right and bottom edges (#wave: 288, 34, 940 x 581),
    // away from the artwork and the pads' texts
    const pairs = [[[290, 611], [285, 611]], [[1226, 611], [1231, 611]], [[760, 612], [760, 618]],
      [[290, 300], [285, 300]], [[1226, 200], [1231, 200]]];
    const edgesMatch = async (when) => {
      await frames(ed, 5);
      const png = (await ed.page.screenshot({ type: 'png' })).toString('base64');
      const px = await ed.eval(async ({ png, pairs }) => {
        const img = new Image();
        img.src = 'data:image/png;base64,' + png;
        await img.decode();
        const c = canvas2d(img.width, img.height), g = c.getContext('2d');
        g.drawImage(img, 0, 0);
        const at = ([x, y]) => [...g.getImageData(x, y, 1, 1).data.slice(0, 3)];
        return pairs.map(([a, b]) => [at(a), at(b)]);
      }, { png, pairs });
      for (const [i, [inside, outside]] of px.entries()) {
        assert.ok(inside.every((v, k) => Math.abs(v - outside[k]) <= 2), `${when}, ${pairs[i]}: ${inside} vs ${outside}`);
      }
    };
    await edgesMatch('as opened');
    // the window resized while another view hides the canvas
    const size = ed.page.viewportSize();
    await ed.page.click('#tabs .tab:nth-child(2)');
    await ed.page.setViewportSize({ width: 900, height: 600 });
    await ed.page.setViewportSize(size);
    await ed.tick(100);
    await ed.page.click('#tabs .tab:nth-child(1)');
    await ed.page.mouse.move(5, 5);
    await edgesMatch('after a resize on another view');
    await ed.close();
  });
});

describe('canvas', () => {
  const SIZES = [
    { what: 'the design size', width: 1536, height: 1024, want: [865, 535] },
    { what: 'half the design size', width: 768, height: 512, want: [433, 268] },
    { what: 'twice the design size', width: 3072, height: 2048, want: [1730, 1070] },
    { what: 'beyond twice the design size, capped at 2', width: 3600, height: 2400, want: [1730, 1070] },
  ];
  test('the drawing buffer follows the window: min(2, pixel ratio x scale)', async () => {
    const ed = await open();
    for (const c of SIZES) {
      await ed.resize(c.width, c.height);
      assert.deepEqual(await ed.eval(() => [$('#wave').width, $('#wave').height]), c.want, c.what);
    }
    await ed.close();
  });
});

describe('screenshots', () => {
  test('the perform view in preview mode at rest and with every macro at 1', async () => {
    const ed = await open({ plugin: false, width: 1200, height: 800 });
    await frames(ed, 60);
    await ed.shot('perform-rest');
    await setMacros(ed, 1);
    await ed.page.keyboard.down('KeyA');
    await ed.page.keyboard.down('KeyG');
    const [x, y] = [296 + 0.7 * 232, 128 + 0.3 * 450].map((v) => v * 1200 / 1536);
    await ed.page.mouse.move(x, y + (800 - 1024 * 1200 / 1536) / 2);
    await ed.page.mouse.down();
    await frames(ed, 90);
    await ed.shot('perform-macros-1');
    assert.deepEqual(ed.errors, []);
    await ed.close();
  });
});
