// Harness for the editor's browser tests: Debian's chromium through
// playwright-core, the built document with a stub bridge that records every
// message the page posts, and helpers to call the page as the plugin does.
import { execFileSync } from 'node:child_process';
import { mkdirSync } from 'node:fs';
import { fileURLToPath, pathToFileURL } from 'node:url';
import { chromium } from 'playwright-core';

const here = (rel) => fileURLToPath(new URL(rel, import.meta.url));

// The inlined document and the table printer, as the build writes them.
export const EDITOR_HTML = process.env.ZANDREL_EDITOR_HTML ?? here('../../build/ui/editor.html');
export const PARAM_TABLE_JSON =
  process.env.ZANDREL_PARAM_TABLE_JSON ?? here('../../build/ui/param_table_json');
export const ARTIFACTS = here('../test-artifacts/');

const CHROMIUM_ARGS = ['--no-sandbox', '--disable-gpu', '--disable-quic', '--no-first-run',
  '--disable-background-networking', '--disable-component-update', '--disable-sync'];

// Debian's headless shell of chromium (the same engine without the browser
// around it) with a fresh profile: a new window costs a third of chromium's.
export function launch() {
  return chromium.launch({ executablePath: '/usr/lib/chromium/chromium-headless-shell', headless: true, args: CHROMIUM_ARGS });
}

// The instrument's table and mapping samples, from the C++ side.
export function cppTable() {
  return JSON.parse(execFileSync(PARAM_TABLE_JSON, { encoding: 'utf8', maxBuffer: 64 << 20 }));
}

// Runs before the document's script: records what the page posts to the
// native handler "callback", and inside the application (plugin true) defines
// IPlugSendMsg as the web-view layer does.
function stubBridge(plugin) {
  window.__posted = [];
  const post = (m) => window.__posted.push(JSON.parse(JSON.stringify(m)));
  window.__resizes = 0;
  window.addEventListener('resize', () => { window.__resizes++; });
  window.webkit = { messageHandlers: { callback: { postMessage: post } } };
  if (plugin) window.IPlugSendMsg = (m) => window.webkit.messageHandlers.callback.postMessage(m);
}

export class Editor {
  constructor(context, page, clock, release) {
    this.context = context;
    this.page = page;
    this.clock = clock;
    this.errors = [];    // uncaught script errors
    this.requests = [];  // every URL the page asked for
    this.onError = (e) => this.errors.push(e);
    this.onRequest = (r) => this.requests.push(r.url());
    this.release = release;
    page.on('pageerror', this.onError);
    page.on('request', this.onRequest);
  }

  // Every message the page has posted so far, in order.
  sent() { return this.page.evaluate(() => window.__posted); }
  clearSent() { return this.page.evaluate(() => { window.__posted.length = 0; }); }

  // Runs a function (or expression text) in the page.
  eval(fn, arg) { return this.page.evaluate(fn, arg); }

  // The plugin's calls, formatted as the web-view layer formats them.
  spvfd(i, v) { return this.eval(`SPVFD(${i}, ${v.toFixed(6)})`); }
  samfdRaw(tag, b64) { return this.eval(`SAMFD(${tag}, ${b64.length + 1}, '${b64}')`); }
  // payload: an object or array sent as JSON, a text as it is, a Buffer as its bytes.
  samfd(tag, payload) {
    const bytes = Buffer.isBuffer(payload) ? payload
      : Buffer.from(typeof payload === 'string' ? payload : JSON.stringify(payload), 'utf8');
    return this.samfdRaw(tag, bytes.toString('base64'));
  }

  // Lets the scheduled refresh run.
  async settle() {
    if (this.clock) await this.page.clock.runFor(50);
    else await this.eval(() => new Promise((r) => requestAnimationFrame(() => setTimeout(r, 0))));
  }

  // Moves the fake clock on (open the editor with clock: true).
  tick(ms) { return this.page.clock.runFor(ms); }

  // Resizes the window and waits until the page has handled the resize event.
  async resize(width, height) {
    const [seen, w0, h0] = await this.eval(() => [window.__resizes, innerWidth, innerHeight]);
    if (w0 === width && h0 === height) return;
    await this.page.setViewportSize({ width, height });
    await this.page.waitForFunction(([n, w, h]) =>
      window.__resizes > n && window.innerWidth === w && window.innerHeight === h,
    [seen, width, height], { polling: 5 });
  }

  // Writes a PNG of the window into ui/test-artifacts/ and returns its path.
  async shot(name) {
    mkdirSync(ARTIFACTS, { recursive: true });
    const path = ARTIFACTS + name + '.png';
    await this.page.screenshot({ path });
    return path;
  }

  // Unloads the document and leaves the window for the next editor.
  async close() {
    const release = this.release;
    if (!release) return;
    this.release = null;
    this.page.off('pageerror', this.onError);
    this.page.off('request', this.onRequest);
    await this.page.goto('about:blank');
    release();
  }
}

// Opening a window costs more than loading the document, so each browser
// keeps its closed editor windows, one per kind (fake clock or not, inside
// the application or not), each in a context of its own.
const spareWindows = new WeakMap();

// The fake clock's log of earlier documents in the window is dropped before a
// new document replays it, so every document starts on a clock of its own.
function forgetClockLog() {
  if (globalThis.__pwClock) globalThis.__pwClock.controller._log.length = 0;
}

// Opens the document in a new window of the given size. plugin: as inside the
// application (IPlugSendMsg defined) or in preview mode; query: the address's
// query text ("?tab=fx"); clock: a fake clock that only moves with tick().
export async function openEditor(browser, {
  width = 1200, height = 800, plugin = true, query = '', clock = false, html = EDITOR_HTML,
} = {}) {
  if (!spareWindows.has(browser)) spareWindows.set(browser, new Map());
  const spare = spareWindows.get(browser);
  const kind = `${clock} ${plugin}`;
  let win = spare.get(kind);
  spare.delete(kind);
  if (win) {
    // The mouse starts at the corner, as in a new window.
    await win.page.mouse.move(0, 0);
    await win.page.setViewportSize({ width, height });
  } else {
    const context = await browser.newContext({ viewport: { width, height } });
    win = { context, page: await context.newPage() };
    await win.page.addInitScript(stubBridge, plugin);
  }
  const { context, page } = win;
  const editor = new Editor(context, page, clock, () => { if (!spare.has(kind)) spare.set(kind, win); });
  if (clock) {
    // Paused before the document loads; the pause lies ahead of the clock's
    // start by more than the install can take.
    // Added on every open, not once per window: each install adds the clock's
    // script again, and with only the first copy a reused window's document
    // starts on a clock that replays the earlier documents' log.
    await context.addInitScript(forgetClockLog);
    await page.clock.install({ time: 0 });
    await page.clock.pauseAt(10_000);
  }
  await page.goto(pathToFileURL(html).href + query);
  await page.evaluate(() => document.fonts.ready);
  return editor;
}
