// Writes pictures of the perform view at a fixed clock and a seeded random, at
// rest and with every macro at 1, a peak and a pad held, to compare the artwork
// before and after a change. Not a test: it writes files.
//   node bench/shoot-perform.mjs OUTDIR [editor.html]
import { launch, openEditor } from '../test/support.mjs';

const out = process.argv[2] ?? '.';
const html = process.argv[3];

// A small fixed-seed generator in place of Math.random.
function seedRandom() {
  let s = 12345;
  Math.random = () => {
    s = (s + 0x6D2B79F5) | 0;
    let t = Math.imul(s ^ (s >>> 15), 1 | s);
    t = (t + Math.imul(t ^ (t >>> 7), 61 | t)) ^ t;
    return ((t ^ (t >>> 14)) >>> 0) / 4294967296;
  };
}

const browser = await launch();
for (const [name, loud] of [['rest', false], ['macros', true]]) {
  const ed = await openEditor(browser, { width: 1200, height: 800, clock: true, ...(html ? { html } : {}) });
  await ed.page.addInitScript(seedRandom);
  await ed.page.reload();
  await ed.page.waitForFunction(() => heroPixels !== null, null, { polling: 5 });
  if (loud) {
    await ed.eval(() => {
      for (const m of MAC) V[IDX['mc_' + m]] = 1;
      PADS[1].active = true;
    });
    await ed.samfd(3, { pk: 0.3, lo: '0', hi: '0', pb: 8192, mw: 0 });
  }
  for (let i = 0; i < 120; i++) await ed.tick(16);
  await ed.page.screenshot({ path: `${out}/${name}.png`, clip: { x: 200, y: 0, width: 800, height: 520 } });
  await ed.close();
}
await browser.close();
