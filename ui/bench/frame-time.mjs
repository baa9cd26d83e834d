// Reports the perform view's frame time with every macro at 1, a loud peak and
// a pad held, in headless chromium (software canvas). Not a test: it prints.
//   node bench/frame-time.mjs [frames]
import { launch, openEditor } from '../test/support.mjs';

const FRAMES = Number(process.argv[2] ?? 600);
const SIZES = [[1200, 800], [1536, 1024], [3072, 2048]];

function stats(ms) {
  const s = [...ms].sort((a, b) => a - b);
  const at = (q) => s[Math.min(s.length - 1, Math.floor(q * s.length))];
  return { mean: s.reduce((a, b) => a + b, 0) / s.length, median: at(0.5), p95: at(0.95), max: s.at(-1) };
}

const fmt = (x) => x.toFixed(2).padStart(7);

const browser = await launch();
console.log(`perform view, every macro at 1, peak 0.5, pad 1 held; ${FRAMES} frames each`);
console.log('window        buffer      particles  frame() ms: mean  median     p95     max   interval ms');
for (const [width, height] of SIZES) {
  const ed = await openEditor(browser, { width, height, plugin: false });
  await ed.page.waitForFunction(() => heroPixels !== null);
  await ed.eval(() => {
    for (const m of MAC) V[IDX['mc_' + m]] = 1;
    setInterval(() => { stats.pk = 0.5; }, 10);
    PADS[1].active = true;
  });
  const r = await ed.eval((n) => new Promise((done) => {
    const times = [], starts = [];
    const step = frame;
    // Times every call of the frame loop; the loop requests itself as before.
    frame = (now) => {
      const t0 = performance.now();
      step(now);
      times.push(performance.now() - t0);
      starts.push(now);
      if (times.length === n) done({ times, starts, particles: particles.length,
        buffer: `${$('#wave').width}x${$('#wave').height}` });
    };
  }), FRAMES + 60);
  const t = stats(r.times.slice(60));
  const gaps = r.starts.slice(61).map((s, i) => s - r.starts[60 + i]);
  console.log(`${(width + 'x' + height).padEnd(13)} ${r.buffer.padEnd(11)} ${String(r.particles).padStart(9)}` +
    `           ${fmt(t.mean)} ${fmt(t.median)} ${fmt(t.p95)} ${fmt(t.max)}   ${fmt(stats(gaps).mean)}`);
  await ed.close();
}
await browser.close();
