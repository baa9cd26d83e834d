'use strict';
// Tabs, controls, the engine/effects/globals pages, engine sidebar, preset card,
// arrow keys and the refresh that redraws everything from V.

const TABS = ['perform', 'engine', 'fx', 'globals'];
let tab = 'perform';
let ctls = [];          // refresh list: {el, update, i (its parameter), shown (the value drawn)}
let engBuilt = -1;      // engine whose page is built; -1 = none or rebuild
let curProg = -1;       // program marked in the preset card
let navZone = 'pre';    // list the arrow keys step: 'eng' or 'pre'

const ENGP = {
  2: ['sb_wave', 'sb_detune', 'sb_mix', 'sb_sub', 'sb_cutoff', 'sb_reso', 'sb_envamt', 'sb_keytrk',
    'sb_attack', 'sb_decay', 'sb_sustain', 'sb_release'],
  1: ['pk_bright', 'pk_decay', 'pk_pos', 'pk_pick', 'pk_release'],
  0: ['fm_ratio', 'fm_depth', 'fm_fb', 'fm_decay', 'fm_release'],
  3: ['sm_sample', 'sm_start', 'sm_end', 'sm_mode', 'sm_reverse', 'sm_keymode', 'sm_root', 'sm_tune',
    'sm_attack', 'sm_release', 'sm_cutoff', 'sm_reso'],
  4: ['ds_wave', 'ds_bits', 'ds_rate', 'ds_crackle', 'ds_wobble', 'ds_tone', 'ds_attack', 'ds_release'],
  5: ['vd_spread', 'vd_air', 'vd_shimmer', 'vd_tone', 'vd_move', 'vd_rate', 'vd_attack', 'vd_release'],
  6: ['pl_width', 'pl_pwm', 'pl_pwmrate', 'pl_detune', 'pl_sub', 'pl_cutoff', 'pl_reso', 'pl_envamt',
    'pl_attack', 'pl_decay', 'pl_sustain', 'pl_release'],
  7: ['or_partials', 'or_bright', 'or_stretch', 'or_spread', 'or_depth', 'or_rate', 'or_attack', 'or_release'],
};

const FX = [
  ['Filter', 'flt_on', ['flt_type', 'flt_cutoff', 'flt_reso', 'flt_lfo', 'flt_lforate']],
  ['Chorus', 'ch_on', ['ch_rate', 'ch_depth', 'ch_delay', 'ch_fb', 'ch_mix']],
  ['Delay', 'dl_on', ['dl_time', 'dl_fb', 'dl_tone', 'dl_spread', 'dl_mix']],
  ['Reverb', 'rv_on', ['rv_size', 'rv_damp', 'rv_pre', 'rv_mix']],
  ['Gate', 'gt_on', ['gt_thresh', 'gt_attack', 'gt_hold', 'gt_release', 'gt_range']],
  ['Compressor', 'cp_on', ['cp_thresh', 'cp_ratio', 'cp_attack', 'cp_release', 'cp_makeup', 'cp_mix']],
  ['Tape delay', null, ['tp_time', 'tp_fb', 'tp_tone', 'tp_drive', 'tp_wow', 'tp_flutter', 'tp_mix']],
];

const GLOBALS = [
  ['Output', ['volume', 'velsens', 'bend', 'st_transpose', 'st_velcurve', 'st_outtrim']],
  ['Voices', ['st_pan', 'st_monoout', 'st_glide', 'st_voices', 'st_monomode', 'st_attarget']],
  ['Control', ['st_ccmacros', 'st_padyflip', 'st_accent']],
];

const KNOB_C = 38, KNOB_R = 30;

function svgNode(tag, attrs) {
  const e = document.createElementNS(SVG_NS, tag);
  for (const k in attrs) e.setAttribute(k, attrs[k]);
  return e;
}

function paramOf(id) { return PARAMS[IDX[id]]; }
function curEngine() { return Math.round(plain('engine')); }
function engRow(e) { return ENG.find(r => r[0] === e); }

// A pointer's height over the top of box, in stage pixels.
function trackY(e, box) { return (e.clientY - box.getBoundingClientRect().top) / scale; }

// ---- control cards ----

function ctlCard(p, label, cls) {
  const c = el('div', 'ctl ' + cls);
  const name = el('div', 'nm');
  name.textContent = label || p.name;
  c.append(name);
  return c;
}

// A control redraws only when its value has changed since it last drew.
function addCtl(elm, update, i) {
  ctls.push({ el: elm, update, i, shown: NaN });
  return elm;
}

function arcPath(a0, a1) {
  const pt = a => {
    const r = a * Math.PI / 180;
    return (KNOB_C + KNOB_R * Math.cos(r)).toFixed(2) + ' ' + (KNOB_C + KNOB_R * Math.sin(r)).toFixed(2);
  };
  return `M${pt(a0)}A${KNOB_R} ${KNOB_R} 0 ${a1 - a0 > 180 ? 1 : 0} 1 ${pt(a1)}`;
}

function knobDrag(box, p) {
  const range = p.kind === 0 ? 170 : 120;
  let y0 = null, s = 0;
  box.addEventListener('pointerdown', e => {
    if (e.button !== 0) return;
    box.setPointerCapture(e.pointerId);
    y0 = e.clientY;
    s = V[p.i];
    send(p.i, s, 'begin');
  });
  box.addEventListener('pointermove', e => {
    if (y0 === null) return;
    let n = s - ((e.clientY - y0) / scale) / range * (e.shiftKey ? 0.25 : 1);
    if (p.kind !== 0) n = toNorm(p, toPlain(p, n));
    send(p.i, clamp(n, 0, 1), 'move');
  });
  const end = () => {
    if (y0 === null) return;
    y0 = null;
    send(p.i, V[p.i], 'end');
  };
  box.addEventListener('pointerup', end);
  box.addEventListener('pointercancel', end);
}

function knob(id, label) {
  const p = paramOf(id);
  const c = ctlCard(p, label, 'knob');
  const box = svgNode('svg', { viewBox: '0 0 76 76', width: 76, height: 76, class: 'kn' });
  box.append(
    svgNode('path', { d: arcPath(135, 405), class: 'ktrack' }),
    svgNode('path', { class: 'kval' }),
    svgNode('circle', { cx: KNOB_C, cy: KNOB_C, r: 21, class: 'kdisc' }),
    svgNode('line', { class: 'kptr' }));
  const [, val, , ptr] = box.children;
  const txt = el('div', 'val mono');
  c.prepend(box, txt);
  knobDrag(box, p);
  box.addEventListener('dblclick', () => send(p.i, toNorm(p, p.def)));
  c.addEventListener('wheel', e => {
    if (!e.altKey || !e.deltaY) return;
    e.preventDefault();
    const step = p.kind === 0 ? 0.02 : 1 / Math.max(1, p.max - p.min);
    let n = clamp(V[p.i] - Math.sign(e.deltaY) * step, 0, 1);
    if (p.kind !== 0) n = toNorm(p, toPlain(p, n));
    send(p.i, n);
  }, { passive: false });
  return addCtl(c, () => {
    const n = clamp(V[p.i], 0, 1), a = 135 + 270 * n, r = a * Math.PI / 180;
    if (n < 0.004) val.removeAttribute('d'); else val.setAttribute('d', arcPath(135, a));
    ptr.setAttribute('x1', KNOB_C + 9 * Math.cos(r));
    ptr.setAttribute('y1', KNOB_C + 9 * Math.sin(r));
    ptr.setAttribute('x2', KNOB_C + 19 * Math.cos(r));
    ptr.setAttribute('y2', KNOB_C + 19 * Math.sin(r));
    txt.textContent = text(id);
  }, p.i);
}

function stepChoice(p, d, count) {
  const c = Math.round(toPlain(p, V[p.i]));
  send(p.i, toNorm(p, ((c + d) % count + count) % count));
}

function choice(id, label) {
  const p = paramOf(id);
  const offered = (p.ch || []).filter(t => t !== '-');
  const count = offered.length ? Math.min(p.n, offered.length) : p.n;
  const c = ctlCard(p, label, 'choice');
  if (count <= 5) {
    const seg = el('div', 'seg');
    for (let k = 0; k < count; k++) {
      const b = el('button', 'sbtn');
      b.textContent = offered[k] !== undefined ? offered[k] : String(k);
      b.addEventListener('click', () => send(p.i, toNorm(p, k)));
      seg.append(b);
    }
    // long label sets wrap so they stay inside the card
    if (count > 3) seg.classList.add('grid');
    else if (offered.join('').length > 14) seg.classList.add('stack');
    c.prepend(seg);
    return addCtl(c, () => {
      const on = Math.round(plain(id));
      [...seg.children].forEach((b, k) => b.classList.toggle('on', k === on));
    }, p.i);
  }
  const row = el('div', 'step');
  const prev = el('button', 'arr', '\u2039'), next = el('button', 'arr', '\u203a');
  const txt = el('div', 'val mono');
  prev.addEventListener('click', () => stepChoice(p, -1, count));
  next.addEventListener('click', () => stepChoice(p, 1, count));
  row.append(prev, txt, next);
  c.prepend(row);
  return addCtl(c, () => { txt.textContent = text(id); }, p.i);
}

function switchPill(p) {
  const sw = el('button', 'sw', '<i></i>');
  sw.addEventListener('click', () => send(p.i, V[p.i] >= 0.5 ? 0 : 1));
  return sw;
}

function toggle(id, label) {
  const p = paramOf(id);
  const c = ctlCard(p, label, 'toggle');
  const sw = switchPill(p), txt = el('div', 'val mono');
  c.prepend(sw, txt);
  return addCtl(c, () => {
    sw.classList.toggle('on', V[p.i] >= 0.5);
    txt.textContent = text(id);
  }, p.i);
}

function control(id, label) {
  const p = paramOf(id);
  if (p.kind !== 3) return knob(id, label);
  return p.n === 2 ? toggle(id, label) : choice(id, label);
}

// ---- pages ----

function secHead(title, extra) {
  const s = el('div', 'sec');
  const t = el('span', 'st');
  t.textContent = title;
  s.append(t, el('span', 'rule'));
  if (extra) s.append(extra);
  return s;
}

function pageEl(name) {
  let pg = $('#pg-' + name);
  if (!pg) {
    pg = el('div', 'page');
    pg.id = 'pg-' + name;
    $('#stage').append(pg);
  }
  return pg;
}

function buildEnginePage() {
  const e = curEngine();
  if (e === engBuilt) return;
  engBuilt = e;
  const pg = pageEl('engine');
  pg.replaceChildren();
  ctls = ctls.filter(c => c.el.isConnected);
  pg.append(secHead(engRow(e)[1] + ' engine'));
  for (const id of ENGP[e]) pg.append(control(id));
  if (e === 3) pg.append(samplerBox());
  refreshAll();
}

function samplerBox() {
  const box = el('div', 'info',
    'Your own sounds: put up to 8 <b>WAV</b> files (max 12 s each) in');
  const path = el('div', 'mono');
  path.id = 'smpath';
  const open = el('button', 'btn'), reload = el('button', 'btn');
  open.id = 'smOpen';
  open.textContent = 'Open folder';
  reload.id = 'smReload';
  reload.textContent = 'Reload samples';
  open.addEventListener('click', () => { if (inPlugin) SAMFUI(7, 0, 0); });
  reload.addEventListener('click', () => {
    if (inPlugin) SAMFUI(6, 0, 0);
    reload.textContent = 'Reloading...';
    setTimeout(() => { reload.textContent = 'Reload samples'; }, 1200);
  });
  const btns = el('div', 'btns');
  btns.append(open, reload);
  box.append(path, btns);
  return box;
}

function buildFxPage() {
  const pg = pageEl('fx');
  for (const [title, on, ids] of FX) {
    let sw = null;
    if (on) {
      const p = paramOf(on);
      sw = switchPill(p);
      addCtl(sw, () => sw.classList.toggle('on', V[p.i] >= 0.5), p.i);
    }
    pg.append(secHead(title, sw));
    for (const id of ids) pg.append(control(id));
  }
}

function buildGlobalsPage() {
  const pg = pageEl('globals');
  for (const [title, ids] of GLOBALS) {
    pg.append(secHead(title));
    for (const id of ids) pg.append(control(id));
  }
}

// ---- tabs ----

function buildTabs() {
  const bar = $('#tabs');
  for (const id of TABS) {
    const t = el('button', 'tab');
    t.textContent = id === 'globals' ? 'Globals' : id;
    t.addEventListener('click', () => { tab = id; showTab(); });
    bar.append(t);
  }
}

function showTab() {
  for (const t of $('#tabs').children) t.classList.toggle('on', t.textContent.toLowerCase() === tab);
  $('#stage').dataset.tab = tab;
  for (const pg of document.querySelectorAll('.page')) pg.classList.toggle('on', pg.id === 'pg-' + tab);
  if (tab === 'engine') buildEnginePage();
  refreshAll();
  callIf('wakeFrames');
}

// ---- engine sidebar ----

function buildSidebar() {
  const side = $('#engines');
  for (const row of ENG) {
    const r = el('div', 'eng');
    r.append(engIcon(row[4], 30, 30));
    const name = el('span');
    name.textContent = row[1];
    r.append(name);
    r.dataset.eng = row[0];
    r.addEventListener('click', () => { navZone = 'eng'; selectEngine(row[0]); });
    side.append(r);
  }
  side.addEventListener('pointerenter', () => { navZone = 'eng'; });
}

function selectEngine(value) {
  send(IDX.engine, toNorm(paramOf('engine'), value));
  refreshAll();
}

// ---- preset card ----

let cardEng = -1;       // engine the card shows
let cardNames = null;   // program names its list was built from, joined

function engPrograms(tag) {
  const out = [];
  programs.forEach((name, i) => {
    const s = String(name), k = s.indexOf(' - ');
    if (k >= 0 && s.slice(0, k) === tag) out.push([s.slice(k + 3), i]);
  });
  return out;
}

function buildPresetList(row) {
  const list = $('#plist');
  list.replaceChildren();
  const progs = engPrograms(row[2]);
  for (const [name, i] of progs) {
    const r = el('div', 'prow');
    r.textContent = name;
    r.dataset.prog = i;
    r.addEventListener('click', () => selectProg(i));
    list.append(r);
  }
  if (!progs.length) {
    const r = el('div', 'prow none');
    r.textContent = 'No presets (' + programs.length + ')';
    list.append(r);
  }
  list.scrollTop = 0;
}

function refreshCard() {
  const e = curEngine(), row = engRow(e), names = programs.join('\n');
  if (e !== cardEng) {
    cardEng = e;
    cardNames = null;
    $('#cEng').textContent = row[1];
    const icon = engIcon(row[4], 150, 60);
    icon.setAttribute('preserveAspectRatio', 'xMinYMid meet');
    $('#cGl').replaceChildren(icon);
    $('#cD').textContent = row[1] + ' engine';
    $('#cD2').textContent = row[3];
  }
  if (names !== cardNames) {
    cardNames = names;
    buildPresetList(row);
  }
  markProg();
  updateScrollbar();
}

function markProg() {
  let marked = null;
  for (const r of $('#plist').children) {
    const on = r.dataset.prog !== undefined && +r.dataset.prog === curProg;
    r.classList.toggle('on', on);
    if (on) marked = r;
  }
  return marked;
}

function selectProg(i) {
  curProg = i;
  if (inPlugin) SAMFUI(1, i, 0);
  const r = markProg();
  if (!r) return;
  const list = $('#plist');
  if (r.offsetTop < list.scrollTop) list.scrollTop = r.offsetTop;
  else if (r.offsetTop + r.offsetHeight > list.scrollTop + list.clientHeight)
    list.scrollTop = r.offsetTop + r.offsetHeight - list.clientHeight;
}

// ---- preset scrollbar ----

function thumbSize(list) {
  const h = list.clientHeight, sh = list.scrollHeight;
  return { h, sh, th: Math.max(26, h * h / sh) };
}

let scrollbarShown = '';  // the place last given to the scrollbar

function updateScrollbar() {
  const list = $('#plist'), sb = $('#psb');
  const { h, sh, th } = thumbSize(list);
  const off = sh <= h + 1;
  const place = off ? 'off' : [list.offsetTop, h, th, list.scrollTop / (sh - h) * (h - th)].join();
  if (place === scrollbarShown) return;
  scrollbarShown = place;
  sb.classList.toggle('off', off);
  if (off) return;
  sb.style.top = list.offsetTop + 'px';
  sb.style.height = h + 'px';
  const thumb = sb.firstElementChild;
  thumb.style.height = th + 'px';
  thumb.style.top = list.scrollTop / (sh - h) * (h - th) + 'px';
}

// The card's own scrollbar: a track click or drag scrolls the list.
function buildCard() {
  const list = $('#plist'), sb = $('#psb');
  sb.replaceChildren(el('i'));
  let grab = null;
  const follow = e => {
    const { h, sh, th } = thumbSize(list);
    const k = clamp((trackY(e, sb) - grab) / Math.max(1, sb.clientHeight - th), 0, 1);
    list.scrollTop = k * (sh - h);
  };
  sb.addEventListener('pointerdown', e => {
    sb.setPointerCapture(e.pointerId);
    const thumb = sb.firstElementChild, th = thumb.offsetHeight;
    const y = trackY(e, sb), top = thumb.offsetTop;
    grab = y >= top && y <= top + th ? y - top : th / 2;
    follow(e);
  });
  sb.addEventListener('pointermove', e => { if (grab !== null) follow(e); });
  const end = () => { grab = null; };
  sb.addEventListener('pointerup', end);
  sb.addEventListener('pointercancel', end);
  list.addEventListener('scroll', updateScrollbar);
  $('#card').addEventListener('pointerenter', () => { navZone = 'pre'; });
}

// ---- arrow keys ----

function arrowStep(dir) {
  if (navZone === 'eng') {
    const k = ENG.findIndex(r => r[0] === curEngine());
    const j = clamp(k + dir, 0, ENG.length - 1);
    if (j !== k) selectEngine(ENG[j][0]);
    return;
  }
  const rows = [...$('#plist').children].filter(r => r.dataset.prog !== undefined);
  if (!rows.length) return;
  const k = rows.findIndex(r => +r.dataset.prog === curProg);
  const j = k < 0 ? (dir > 0 ? 0 : rows.length - 1) : clamp(k + dir, 0, rows.length - 1);
  if (j !== k) selectProg(+rows[j].dataset.prog);
}

function isTextField(t) {
  return t && (t.isContentEditable || /^(INPUT|TEXTAREA|SELECT)$/.test(t.tagName));
}

function arrowKey(e) {
  const down = e.key === 'ArrowDown' || e.keyCode === 40;
  const up = e.key === 'ArrowUp' || e.keyCode === 38;
  if (!(down || up) || e.metaKey || e.ctrlKey || e.altKey || isTextField(e.target)) return;
  e.preventDefault();
  e.stopPropagation();
  arrowStep(down ? 1 : -1);
}

// ---- refresh and start ----

// Sidebar mark, every control, the engine page and the card, from V.
function refreshPages() {
  const e = curEngine();
  for (const r of $('#engines').children) r.classList.toggle('on', +r.dataset.eng === e);
  for (const c of ctls) {
    if (V[c.i] === c.shown) continue;
    c.shown = V[c.i];
    c.update();
  }
  if (tab === 'engine') buildEnginePage();
  refreshCard();
}

function buildPages() {
  buildSidebar();
  buildFxPage();
  buildGlobalsPage();
  pageEl('engine');
  buildTabs();
  buildCard();
  window.addEventListener('keydown', arrowKey, true);
  onRefresh(refreshPages);
}
