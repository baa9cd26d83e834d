// Performance input: the on-screen keyboard, the pitch and modulation wheels,
// the computer keys as a piano, and the four macro pads.
'use strict';

// ---- Notes

const NOTE_ON = 0x90, NOTE_OFF = 0x80, CONTROL = 0xB0, PITCH_BEND = 0xE0;

function noteOn(n, v) {
  if (inPlugin) SMMFUI(NOTE_ON, n, v); else localNote(n, true);
}

function noteOff(n) {
  if (inPlugin) SMMFUI(NOTE_OFF, n, 0); else localNote(n, false);
}

// ---- On-screen keyboard

const KB_W = 1366, KB_H = 140, BLACK_H = 86;
const LO = 24, HI = 96;
const WHITE_COUNT = 43;
const WK = KB_W / WHITE_COUNT;
const KB = [];                  // per key: {note, black, w (white keys left of it), el}
const keyLit = new Uint8Array(128);
const pointerNotes = new Map(); // pointer id -> note it holds

function isBlackNote(n) { return [1, 3, 6, 8, 10].includes(n % 12); }

function buildKeyboard() {
  const kb = $('#kb');
  let w = 0;
  for (let n = LO; n <= HI; n++) {
    const black = isBlackNote(n);
    const key = el('div', black ? 'key bk' : 'key wk');
    key.style.left = (black ? w * WK - 0.3 * WK : w * WK) + 'px';
    key.dataset.note = n;
    KB.push({ note: n, black, w, el: key });
    kb.append(key);
    if (n % 12 === 0) {
      const label = el('div', 'klabel mono');
      label.textContent = 'C' + (n / 12 - 1);
      label.style.left = w * WK + 6 + 'px';
      kb.append(label);
    }
    if (!black) w++;
  }
  kb.addEventListener('pointerdown', keyboardPress);
  kb.addEventListener('pointermove', keyboardMove);
  for (const type of ['pointerup', 'pointercancel', 'lostpointercapture']) {
    kb.addEventListener(type, e => releasePointerNote(e.pointerId));
  }
}

// The note under stage position (x, y) from the keyboard's top left, or null.
function keyAt(x, y) {
  if (!(x >= 0 && x < KB_W && y >= 0 && y <= KB_H)) return null;
  if (y < BLACK_H) {
    for (const k of KB) {
      if (k.black && x >= k.w * WK - 0.3 * WK && x < k.w * WK + 0.3 * WK) return k.note;
    }
  }
  const w = Math.floor(x / WK);
  const white = KB.find(k => !k.black && k.w === w);
  return white ? white.note : null;
}

function keyVelocity(y) { return clamp(Math.round(55 + y / KB_H * 72), 40, 127); }

// A pointer's position in stage pixels from the top left of element box.
function stagePoint(e, box) {
  const r = box.getBoundingClientRect();
  return [(e.clientX - r.left) / scale, (e.clientY - r.top) / scale];
}

function keyboardPress(e) {
  if (e.pointerType === 'mouse' && e.button !== 0) return;
  const kb = e.currentTarget;
  kb.setPointerCapture(e.pointerId);
  const [x, y] = stagePoint(e, kb);
  const n = keyAt(x, y);
  if (n === null) return;
  releasePointerNote(e.pointerId);
  pointerNotes.set(e.pointerId, n);
  noteOn(n, keyVelocity(y));
  paintKeys();
}

// Sliding plays a glissando; moving off the keys holds the last note.
function keyboardMove(e) {
  if (!pointerNotes.has(e.pointerId)) return;
  const [x, y] = stagePoint(e, e.currentTarget);
  const n = keyAt(x, y);
  const held = pointerNotes.get(e.pointerId);
  if (n === null || n === held) return;
  noteOff(held);
  pointerNotes.set(e.pointerId, n);
  noteOn(n, keyVelocity(y));
  paintKeys();
}

function releasePointerNote(id) {
  if (!pointerNotes.has(id)) return;
  const n = pointerNotes.get(id);
  pointerNotes.delete(id);
  noteOff(n);
  paintKeys();
}

function pluginHolds(n) {
  return n < 64 ? ((stats.lo >> BigInt(n)) & 1n) === 1n : ((stats.hi >> BigInt(n - 64)) & 1n) === 1n;
}

// Lights the keys held here or reported by the plugin; touches only keys that change.
function paintKeys() {
  const mine = new Set(pointerNotes.values());
  for (const n of computerNotes.values()) mine.add(n);
  for (const k of KB) {
    const lit = mine.has(k.note) || pluginHolds(k.note) ? 1 : 0;
    if (lit === keyLit[k.note]) continue;
    keyLit[k.note] = lit;
    k.el.classList.toggle('lit', lit === 1);
  }
}

// ---- Wheels

const WH_H = 140, WT_H = 26;
const WHEEL_TRAVEL = WH_H - WT_H - 2;
const DETENT = 0.04, SPRING = 0.35, SPRING_END = 0.01, WHEEL_NOTCH = 0.05;

function sendPitch(v) {
  if (!inPlugin) return;
  const b = Math.round(v * 16383);
  SMMFUI(PITCH_BEND, b & 127, b >> 7);
}

function sendMod(v) {
  if (inPlugin) SMMFUI(CONTROL, 1, Math.round(v * 127));
}

function drawWheel(wh) { wh.thumb.style.top = (1 - wh.v) * WHEEL_TRAVEL + 'px'; }

function setWheel(wh, v) {
  wh.v = v;
  drawWheel(wh);
  wh.send(v);
}

// A wheel at stage left `left`; centre makes it the springing pitch wheel.
function makeWheel(left, label, centre, send) {
  const box = el('div', 'wheel');
  box.style.left = left + 'px';
  const thumb = el('div', 'thumb');
  if (centre) box.append(el('div', 'centre'));
  box.append(thumb);
  const name = el('div', 'wlabel');
  name.textContent = label;
  box.append(name);
  $('#stage').append(box);
  const wh = { v: centre ? 0.5 : 0, centre, dragging: false, springing: false, box, thumb, send };
  const follow = e => {
    let v = clamp(1 - (trackY(e, box) - WT_H / 2) / (WH_H - WT_H), 0, 1);
    if (centre && Math.abs(v - 0.5) <= DETENT) v = 0.5;
    setWheel(wh, v);
  };
  box.addEventListener('pointerdown', e => {
    if (e.pointerType === 'mouse' && e.button !== 0) return;
    box.setPointerCapture(e.pointerId);
    wh.dragging = true;
    wh.springing = false;
    follow(e);
  });
  box.addEventListener('pointermove', e => { if (wh.dragging) follow(e); });
  const end = () => {
    if (!wh.dragging) return;
    wh.dragging = false;
    schedule();  // the next refresh follows the plugin's value again
    if (!centre) return;
    wh.springing = true;
    wakeFrames();
  };
  for (const type of ['pointerup', 'pointercancel', 'lostpointercapture']) box.addEventListener(type, end);
  box.addEventListener('wheel', e => {
    e.preventDefault();
    if (!e.deltaY) return;
    wh.springing = false;
    setWheel(wh, clamp(wh.v - Math.sign(e.deltaY) * WHEEL_NOTCH, 0, 1));
  }, { passive: false });
  drawWheel(wh);
  return wh;
}

let pitchWheel = null, modWheel = null;

// One step of the pitch wheel's glide back to the centre.
function springWheels() {
  const wh = pitchWheel;
  if (!wh || !wh.springing || wh.dragging) return;
  let v = wh.v + (0.5 - wh.v) * SPRING;
  if (Math.abs(0.5 - v) < SPRING_END) {
    v = 0.5;
    wh.springing = false;
    schedule();
  }
  setWheel(wh, v);
}

// A hardware wheel moves the on-screen wheels, once the plugin reports them;
// run with every refresh.
function followHostWheels() {
  if (stats.pb === undefined) return;
  if (!pitchWheel.dragging && !pitchWheel.springing) {
    const v = clamp(stats.pb / 16383, 0, 1);
    if (v !== pitchWheel.v) { pitchWheel.v = v; drawWheel(pitchWheel); }
  }
  if (!modWheel.dragging) {
    const v = clamp(stats.mw / 127, 0, 1);
    if (v !== modWheel.v) { modWheel.v = v; drawWheel(modWheel); }
  }
}

// ---- Computer keyboard

// Key code to semitones above the base note.
const CK = {
  KeyA: 0, KeyW: 1, KeyS: 2, KeyE: 3, KeyD: 4, KeyF: 5, KeyT: 6, KeyG: 7, KeyY: 8, KeyH: 9,
  KeyU: 10, KeyJ: 11, KeyK: 12, KeyO: 13, KeyL: 14, KeyP: 15, Semicolon: 16, Quote: 17,
};
const BASE_MIN = 0, BASE_MAX = 96;
let baseNote = 48;
const computerNotes = new Map(); // key code -> note it started

function releaseComputerKeys() {
  for (const n of computerNotes.values()) noteOff(n);
  computerNotes.clear();
  paintKeys();
}

function computerKeyDown(e) {
  if (e.ctrlKey || e.altKey || e.metaKey || isTextField(e.target)) return;
  if (e.code === 'KeyZ' || e.code === 'KeyX') {
    if (e.repeat) return;
    releaseComputerKeys();
    baseNote = clamp(baseNote + (e.code === 'KeyZ' ? -12 : 12), BASE_MIN, BASE_MAX);
    return;
  }
  if (!(e.code in CK) || e.repeat || computerNotes.has(e.code)) return;
  const n = baseNote + CK[e.code];
  if (n > 127) return;
  computerNotes.set(e.code, n);
  noteOn(n, 100);
  paintKeys();
}

// Key-up is never filtered: a note started before a modifier went down must end.
function computerKeyUp(e) {
  if (!computerNotes.has(e.code)) return;
  const n = computerNotes.get(e.code);
  computerNotes.delete(e.code);
  noteOff(n);
  paintKeys();
}

// Without focus no key-up or pointer-up arrives: end every note held here.
function releaseAllNotes() {
  releaseComputerKeys();
  for (const id of [...pointerNotes.keys()]) releasePointerNote(id);
}

// ---- Macro pads

const ZX = [296, 528, 760, 992];
const PADS = [];  // per macro: {m, xi, yi, mi, zone, handle, val, active, shown}

function padFlipped() { return Math.round(plain('st_padyflip')) === 1; }

function buildPads() {
  MAC.forEach((m, k) => {
    const Name = macroName(m);
    const zone = el('div', 'mzone perf');
    zone.style.left = ZX[k] + 'px';
    const handle = el('div', 'handle');
    zone.append(el('div', 'zframe'), handle);
    const val = el('div', 'mval perf');
    val.style.left = ZX[k] + 'px';
    const name = el('div', 'mname perf');
    name.style.left = ZX[k] + 'px';
    name.textContent = m;
    $('#stage').append(zone, val, name);
    const pad = {
      m, xi: IDX['pad_x_' + Name], yi: IDX['pad_y_' + Name + ' Y'], mi: IDX['mc_' + m],
      zone, handle, val, active: false, shown: '',
    };
    PADS.push(pad);
    zone.addEventListener('pointerdown', e => pressPad(pad, e));
    zone.addEventListener('pointermove', e => { if (pad.active) applyPad(pad, e); });
    for (const type of ['pointerup', 'pointercancel', 'lostpointercapture']) {
      zone.addEventListener(type, () => releasePad(pad));
    }
  });
}

function padTouched() {
  for (let i = 0; i < PADS.length; i++) if (PADS[i].active) return true;
  return false;
}

function pressPad(pad, e) {
  if (e.pointerType === 'mouse' && e.button !== 0) return;
  if (pad.active) return;
  pad.active = true;
  pad.zone.setPointerCapture(e.pointerId);
  pad.zone.classList.add('on');
  if (inPlugin) { BPCFUI(pad.xi); BPCFUI(pad.yi); }
  applyPad(pad, e);
}

// The next refresh puts the handle where the touch left it.
function releasePad(pad) {
  if (!pad.active) return;
  pad.active = false;
  pad.zone.classList.remove('on');
  if (inPlugin) { EPCFUI(pad.xi); EPCFUI(pad.yi); }
  schedule();
}

// Sends the pointer's place as X and Y (in hundredths) and predicts the macro
// amount the instrument will derive from them, without sending it.
function applyPad(pad, e) {
  const r = pad.zone.getBoundingClientRect();
  const fx = clamp((e.clientX - r.left) / r.width, 0, 1);
  const fy = clamp((e.clientY - r.top) / r.height, 0, 1);
  const flipped = padFlipped();
  const x = Math.round(fx * 100);
  const y = flipped ? Math.round(fy * 100) : Math.round((1 - fy) * 100);
  send(pad.xi, x / 100);
  send(pad.yi, y / 100);
  const h = flipped ? 100 - y : y;
  V[pad.mi] = toNorm(PARAMS[pad.mi], clamp(x + h - 50, 0, 100));
}

// Value texts and, for pads not being touched, the handles.
function refreshPads() {
  const flipped = padFlipped();
  for (const pad of PADS) {
    const amount = String(Math.round(toPlain(PARAMS[pad.mi], V[pad.mi])));
    if (amount !== pad.val.dataset.v) {
      pad.val.dataset.v = amount;
      pad.val.innerHTML = amount + '<small>%</small>';
    }
    if (pad.active) continue;
    const x = clamp(toPlain(PARAMS[pad.xi], V[pad.xi]), 0, 100);
    const y = clamp(toPlain(PARAMS[pad.yi], V[pad.yi]), 0, 100);
    const top = flipped ? y : 100 - y;
    const place = x + '%,' + top + '%';
    if (place === pad.shown) continue;
    pad.shown = place;
    pad.handle.style.left = x + '%';
    pad.handle.style.top = top + '%';
  }
}

// ---- Start

function buildPerform() {
  buildKeyboard();
  pitchWheel = makeWheel(30, 'Pitch', true, sendPitch);
  modWheel = makeWheel(86, 'Mod', false, sendMod);
  buildPads();
  window.addEventListener('keydown', computerKeyDown);
  window.addEventListener('keyup', computerKeyUp);
  window.addEventListener('blur', releaseAllNotes);
  document.addEventListener('visibilitychange', () => { if (document.hidden) releaseAllNotes(); });
  onRefresh(refreshPads);
  onRefresh(paintKeys);
  onRefresh(followHostWheels);
}
