// Artwork animation: the recoloured ribbon cut into undulating strips, its
// bloom, particles, the macro figures, and the frame loop that drives them.
'use strict';

const W = 865, H = 465, PAD = 70;
const TWO_PI = 6.283;
const HUE_TURN = [0, 100, -52, 220];  // degrees, by accent index
const STRIP = 3;
const MOTES = 320;
const PARTICLE_BASE = 70, PARTICLE_TEXTURE = 360, PARTICLE_LEVEL = 220, PARTICLE_SPARE = 30;
// Particle emitters in artwork fractions: place, spread, and whether it smokes.
const EMIT = [
  { x: 0.21, y: 0.66, sx: 0.09, sy: 0.09, smoke: false },
  { x: 0.55, y: 0.31, sx: 0.08, sy: 0.07, smoke: false },
  { x: 0.76, y: 0.46, sx: 0.05, sy: 0.1, smoke: true },
];

let waveCtx = null;      // the frame is drawn here, off the page
let showCtx = null;      // #wave's: takes the part of the frame that changed
let heroImage = null;    // the decoded artwork, once loaded
let heroPixels = null;   // its pixels, W x H
let heroTint = null;     // recoloured to the accent
let heroGlow = null;     // heroTint at a ninth of the size
// Made again when the canvas size or heroTint changes: heroTint at the
// canvas's scale as pixels, the frame's pixels, and heroGlow stretched for each
// bloom pass. ribbonFor: the canvas size, pixel ratio and heroTint they were made for.
const ribbonFor = { w: 0, h: 0, dpr: 0, tint: null };
let tintPixels = null;   // Int32Array, one row of the canvas width per row
let tintRows = 0;
let ribbonImage = null;  // ImageData, the canvas's size
let ribbonPixels = null; // its data as Int32Array
// Per canvas column, the rows [bandLo, bandHi) of ribbonPixels the last frame
// wrote the ribbon to; every other row there is black.
let bandLo = null, bandHi = null;
let bloomNear = null, bloomWide = null;
// Per column of tintPixels, the first and last row that is not black (first >
// last without any), and the box the bloom passes can light.
let tintTop = null, tintBottom = null;
let bloomBox = null;
let tintIndex = -1;      // accent index of heroTint
let accRgb = '198,255,61';
let accFill = 'rgb(198,255,61)';  // the accent as a colour text, made once per accent
// The ribbon's crest per column, or null without a ridge.
let ridge = null;
let rx0 = 0, rx1 = W;
let peak = { x: 0.55 * W, y: 0.3 * H };
const particles = [];
const spareParticles = [];  // ended particles, taken again by addParticle
const dust = [];
let lvl = 0, phase = 0, glow = 0;
let lastFrame = null;    // time of the last drawn frame, ms; null while paused
// This frame's ribbon motion, read by dy().
let waveAmp = 0, waveBreathe = 0;
const LINE_STEP = 6;
let line = new Float64Array(0);  // the ribbon's line this frame, see traceLine()

function G(x, m, s) { return Math.exp(-(x - m) * (x - m) / (2 * s * s)); }

function canvas2d(w, h) {
  const c = document.createElement('canvas');
  c.width = w;
  c.height = h;
  return c;
}

// ---- The ridge: the ribbon's crest line, found once per image

function findRidge() {
  const c = canvas2d(W, H), g = c.getContext('2d', { willReadFrequently: true });
  g.drawImage(heroImage, 0, 0, W, H);
  heroPixels = g.getImageData(0, 0, W, H);
  const px = heroPixels.data;
  const R = new Float64Array(W).fill(NaN);
  for (let x = 0; x < W; x++) {
    let sum = 0, rows = 0;
    for (let y = 0; y < H; y++) {
      const i = (y * W + x) * 4;
      const l = Math.max(px[i], px[i + 1], px[i + 2]) / 255;
      const w = l * l * l;
      sum += w;
      rows += w * y;
    }
    if (sum > 2.5) R[x] = rows / sum;
  }
  let f = 0, l = W - 1;
  while (f < W && Number.isNaN(R[f])) f++;
  while (l >= 0 && Number.isNaN(R[l])) l--;
  ridge = null;
  rx0 = 0; rx1 = W;
  peak = { x: 0.55 * W, y: 0.3 * H };
  if (f >= W || l <= f) return;
  fillGaps(R, f, l);
  const M = medianFilter(R, f, l, 12);
  for (let pass = 0; pass < 12; pass++) {
    for (let x = f + 1; x < l; x++) M[x] = (M[x - 1] + 2 * M[x] + M[x + 1]) / 4;
  }
  M.fill(M[f], 0, f);
  M.fill(M[l], l + 1);
  ridge = M;
  rx0 = f + 10;
  rx1 = l - 10;
  let best = f;
  for (let x = f + 1; x <= l; x++) if (M[x] < M[best]) best = x;
  peak = { x: best, y: M[best] };
}

// Straight lines across the columns without a crest.
function fillGaps(R, f, l) {
  let a = f;
  for (let x = f + 1; x <= l; x++) {
    if (Number.isNaN(R[x])) continue;
    for (let g = a + 1; g < x; g++) R[g] = R[a] + (R[x] - R[a]) * (g - a) / (x - a);
    a = x;
  }
}

function medianFilter(R, f, l, half) {
  const out = Float64Array.from(R);
  const win = new Float64Array(2 * half + 1);
  for (let x = f; x <= l; x++) {
    for (let k = -half; k <= half; k++) win[k + half] = R[clamp(x + k, f, l)];
    win.sort();
    out[x] = win[half];
  }
  return out;
}

function crest(x) { return ridge ? ridge[clamp(Math.round(x), 0, W - 1)] : 0.6 * H; }

// ---- Recolouring to the accent

// The hue rotation matrix of the W3C filter effects (luminance 0.213, 0.715, 0.072).
function hueMatrix(deg) {
  const a = deg * Math.PI / 180, c = Math.cos(a), s = Math.sin(a);
  return [
    0.213 + c * 0.787 - s * 0.213, 0.715 - c * 0.715 - s * 0.715, 0.072 - c * 0.072 + s * 0.928,
    0.213 - c * 0.213 + s * 0.143, 0.715 + c * 0.285 + s * 0.140, 0.072 - c * 0.072 - s * 0.283,
    0.213 - c * 0.213 - s * 0.787, 0.715 - c * 0.715 + s * 0.715, 0.072 + c * 0.928 + s * 0.072,
  ];
}

function tintHero() {
  const k = accentIndex();
  if (!heroPixels || (heroTint && k === tintIndex)) return;
  tintIndex = k;
  const hex = ACC[k];
  accRgb = [1, 3, 5].map(i => parseInt(hex.slice(i, i + 2), 16)).join(',');
  accFill = 'rgb(' + accRgb + ')';
  const m = hueMatrix(HUE_TURN[k]);
  const src = heroPixels.data;
  const out = new ImageData(W, H);
  const dst = out.data;
  for (let i = 0; i < src.length; i += 4) {
    const r = src[i], g = src[i + 1], b = src[i + 2];
    dst[i] = m[0] * r + m[1] * g + m[2] * b;      // the array clamps to 0..255
    dst[i + 1] = m[3] * r + m[4] * g + m[5] * b;
    dst[i + 2] = m[6] * r + m[7] * g + m[8] * b;
    dst[i + 3] = src[i + 3];
  }
  heroTint = canvas2d(W, H);
  heroTint.getContext('2d').putImageData(out, 0, 0);
  heroGlow = canvas2d(Math.round(W / 9), Math.round(H / 9));
  const g = heroGlow.getContext('2d');
  g.imageSmoothingEnabled = true;
  g.imageSmoothingQuality = 'high';
  g.drawImage(heroTint, 0, 0, heroGlow.width, heroGlow.height);
}

// Loads an artwork: the ridge is found and the recoloured copies made anew.
function loadHero(src) {
  const img = new Image();
  img.onload = () => {
    heroImage = img;
    heroTint = heroGlow = null;
    findRidge();
  };
  img.src = src;
}

// ---- Drawing a frame

// The ribbon's vertical shift and stretch at drawing position x.
function dy(x) {
  const u = x / W;
  return (0.55 * Math.sin(6.2 * u - 1.1 * phase) + 0.22 * Math.sin(11.5 * u - 1.7 * phase + 1.3) +
    0.4 * Math.sin(2.6 * u + 0.6 * phase)) * waveAmp * (0.3 + 0.7 * G(u, 0.5, 0.4)) +
    waveBreathe * (1 - 0.5 * u);
}

function sy(x, mo) {
  const u = x / W;
  return 1 + (0.5 * Math.sin(8.5 * u - 1.35 * phase) + 0.5 * Math.sin(3.7 * u + 0.8 * phase)) *
    (0.07 + 0.1 * mo + 0.06 * lvl) * (0.4 + 0.6 * G(u, 0.5, 0.35));
}

// The crest a strip at x is stretched about.
function stripCrest(x) { return ridge ? crest(x + STRIP / 2) : 0.55 * H; }

// Prepares, for this canvas size and accent, what every frame copies from.
function prepareRibbon(g) {
  const cw = g.canvas.width, ch = g.canvas.height, dpr = waveDpr();
  const f = ribbonFor;
  if (f.w === cw && f.h === ch && f.dpr === dpr && f.tint === heroTint) return;
  f.w = cw;
  f.h = ch;
  f.dpr = dpr;
  f.tint = heroTint;
  tintRows = Math.max(1, Math.round(H * dpr));
  const c = canvas2d(cw, tintRows), t = c.getContext('2d', { willReadFrequently: true });
  t.imageSmoothingEnabled = true;
  t.imageSmoothingQuality = 'high';
  t.drawImage(heroTint, 0, 0, cw, tintRows);
  tintPixels = new Int32Array(t.getImageData(0, 0, cw, tintRows).data.buffer);
  ({ top: tintTop, bottom: tintBottom } = litRows(tintPixels, cw, tintRows));
  ribbonImage = g.createImageData(cw, ch);
  ribbonPixels = new Int32Array(ribbonImage.data.buffer).fill(OPAQUE_BLACK);
  bandLo = new Int32Array(cw);
  bandHi = new Int32Array(cw);
  const stretched = (x, y, w, h) => {
    const b = canvas2d(cw, ch), bg = b.getContext('2d');
    bg.imageSmoothingEnabled = true;
    bg.setTransform(dpr, 0, 0, dpr, 0, 0);
    bg.drawImage(heroGlow, x, y, w, h);
    return b;
  };
  bloomNear = stretched(0, 0, W, H);
  bloomWide = stretched(-10, -8, W + 20, H + 16);
  bloomBox = litBox(bloomNear, litBox(bloomWide, emptyBox()));
  newFrame = true;
}

// Pixels are read and written as signed 32-bit numbers: the engines keep
// those as integers, where unsigned ones above 2^31 become doubles.
const OPAQUE_BLACK = 0xff000000 | 0;

// The artwork cut into strips STRIP wide, each moved and stretched about its
// crest, written as the frame's pixels over black: each canvas column reads its
// strip's column of the artwork, rows blended linearly. Only the rows that can
// read the column's lit rows are worked out; the rest stay or turn black.
function drawRibbon(g, tm, mo) {
  waveAmp = 12 + 26 * mo + 18 * lvl;
  waveBreathe = 3 * Math.sin(0.9 * tm);
  const alpha = clamp(0.9 + 0.1 * lvl + 0.1 * glow, 0, 1);
  const cw = g.canvas.width, ch = g.canvas.height, dpr = waveDpr();
  const src = tintPixels, out = ribbonPixels, rows = tintRows;
  let strip = -1, top = 0, step = 1;
  for (let xd = 0; xd < cw; xd++) {
    const x = Math.floor((xd + 0.5) / dpr / STRIP) * STRIP;
    if (x !== strip) {
      strip = x;
      const r = stripCrest(x), s = sy(x, mo);
      top = (r + dy(x) - r * s) * dpr;  // the strip's top edge in canvas rows
      step = 1 / s;                     // artwork rows per canvas row
    }
    // Row yd reads artwork row v = (yd + 0.5 - top) * step - 0.5 and the one
    // below; it can be lit only for v in [tintTop - 1, tintBottom + 1).
    let lo = 0, hi = 0;
    if (tintTop[xd] <= tintBottom[xd]) {
      growPx(xd, top + (tintTop[xd] - 1) / step, xd + 1, top + (tintBottom[xd] + 2) / step);
      lo = clamp(Math.floor(top + (tintTop[xd] - 0.5) / step - 0.5) - 1, 0, ch);
      hi = clamp(Math.ceil(top + (tintBottom[xd] + 1.5) / step - 0.5) + 1, lo, ch);
    }
    for (let yd = bandLo[xd], o = yd * cw + xd; yd < bandHi[xd]; yd++, o += cw) {
      if (yd < lo || yd >= hi) out[o] = OPAQUE_BLACK;
    }
    bandLo[xd] = lo;
    bandHi[xd] = hi;
    let o = lo * cw + xd;
    for (let yd = lo; yd < hi; yd++, o += cw) {
      const v = (yd + 0.5 - top) * step - 0.5;
      if (v <= -1 || v >= rows) { out[o] = OPAQUE_BLACK; continue; }
      const i = Math.floor(v), f = v - i;
      const p = i >= 0 ? src[i * cw + xd] : 0, q = i + 1 < rows ? src[(i + 1) * cw + xd] : 0;
      const a = alpha * (1 - f), b = alpha * f;
      out[o] = (OPAQUE_BLACK |
        (((p >>> 16 & 255) * a + (q >>> 16 & 255) * b + 0.5) << 16) |
        (((p >>> 8 & 255) * a + (q >>> 8 & 255) * b + 0.5) << 8) |
        ((p & 255) * a + (q & 255) * b + 0.5));
    }
  }
  g.putImageData(ribbonImage, 0, 0);
}

// The ribbon's glow: heroGlow stretched over the artwork, and wider with sound or touch.
let bloomNearShown = -1, bloomWideShown = -1;  // the bloom passes' opacities in the last frame

function drawBloom(g, sp) {
  g.setTransform(1, 0, 0, 1, 0, 0);
  g.globalCompositeOperation = 'lighter';
  const near = clamp(0.06 + 0.22 * sp + 0.5 * lvl + 0.2 * glow, 0, 1);
  const wide = clamp(0.5 * lvl + 0.25 * glow, 0, 1) * 0.5;
  if (near !== bloomNearShown || wide !== bloomWideShown) {
    bloomNearShown = near;
    bloomWideShown = wide;
    growPx(bloomBox[0], bloomBox[1], bloomBox[2], bloomBox[3]);
  }
  // black adds nothing: only the box that either pass lights is drawn
  const x0 = bloomBox[0], y0 = bloomBox[1], w = bloomBox[2] - x0, h = bloomBox[3] - y0;
  if (w > 0 && h > 0) {
    g.globalAlpha = near;
    g.drawImage(bloomNear, x0, y0, w, h, x0, y0, w, h);
    if (wide > 0) {
      g.globalAlpha = wide;
      g.drawImage(bloomWide, x0, y0, w, h, x0, y0, w, h);
    }
  }
  const dpr = waveDpr();
  g.setTransform(dpr, 0, 0, dpr, 0, 0);
}

function addParticle(tx) {
  const r = Math.random;
  const E = r() < 0.55 ? EMIT[0] : r() < 0.7 ? EMIT[1] : EMIT[2];
  const g = (r() + r() + r() - 1.5) * 2;
  const a = r() * TWO_PI;
  const speed = 4 + r() * 20 * (1 + tx);
  const smoke = E.smoke && r() < 0.5;
  const p = spareParticles.pop() ?? {};
  p.x = (E.x + g * E.sx) * W;
  p.y = (E.y + (r() - 0.6) * E.sy * 2) * H;
  p.vx = Math.cos(a) * speed + 6;
  p.vy = Math.sin(a) * speed - 10 - 24 * lvl;
  p.life = 0;
  p.max = smoke ? 3 + 3 * r() : 1.4 + 2.8 * r();
  p.r = smoke ? 6 + 14 * r() : 0.5 + 1.7 * r();
  p.lime = r() < 0.55;
  p.smoke = smoke;
  particles.push(p);
}

// Ends the particles from n on; their objects are kept for new ones.
function dropParticles(n) {
  for (let i = n; i < particles.length; i++) spareParticles.push(particles[i]);
  particles.length = n;
}

// A smoke puff: made once, from its centre's colour to clear at radius 1;
// globalAlpha gives the centre's opacity.
let smokeFill = null;

function makeSmokeFill(g) {
  const f = g.createRadialGradient(0, 0, 0, 0, 0, 1);
  f.addColorStop(0, 'rgb(205,214,200)');
  f.addColorStop(1, 'rgba(205,214,200,0)');
  return f;
}

function drawParticles(g, dt, tm, tx) {
  const want = Math.round(PARTICLE_BASE + PARTICLE_TEXTURE * tx + PARTICLE_LEVEL * lvl);
  while (particles.length < want) addParticle(tx);
  if (particles.length > want + PARTICLE_SPARE) dropParticles(want + PARTICLE_SPARE);
  let ended = 0;
  for (let i = particles.length - 1; i >= 0; i--) {
    const p = particles[i];
    p.life += dt;
    if (p.life > p.max) { ended++; continue; }
    p.x += p.vx * dt + 0.15 * Math.sin(2 * tm + 0.03 * p.y);
    p.y += p.vy * dt;
    p.vy -= 3 * dt;
    const k = 1 - p.life / p.max;
    if (p.smoke) {
      // in 1/255 steps, as an opacity in a colour is kept
      g.globalAlpha = Math.round(255 * k * 0.07 * (0.5 + tx)) / 255;
      g.fillStyle = smokeFill;
      disc(g, p.x, p.y, 2.2 * p.r, true);
    } else {
      g.globalAlpha = k * (0.3 + 0.6 * tx);
      g.fillStyle = p.lime ? accFill : '#ecefe9';
      disc(g, p.x, p.y, p.r);
    }
  }
  g.globalAlpha = 1;
  if (ended > 0) {
    // the living ones move up in order, the ended ones to the end
    let n = 0;
    for (let i = 0; i < particles.length; i++) {
      const p = particles[i];
      if (p.life > p.max) continue;
      particles[i] = particles[n];
      particles[n++] = p;
    }
    dropParticles(n);
  }
}

// A filled disc; placed: the fill style's circle of radius 1 about the origin
// lies on the disc.
function disc(g, x, y, r, placed = false) {
  grow(x - r, y - r, x + r, y + r);
  g.beginPath();
  g.arc(x, y, r, 0, 2 * Math.PI);
  if (!placed) {
    g.fill();
    return;
  }
  const dpr = waveDpr();
  g.setTransform(dpr * r, 0, 0, dpr * r, dpr * x, dpr * y);
  g.fill();
  g.setTransform(dpr, 0, 0, dpr, 0, 0);
}

// The ribbon's line this frame, crest plus motion, at the points every strand
// passes through: rx0 + LINE_STEP * j.
function traceLine() {
  const n = Math.floor((rx1 - rx0) / LINE_STEP) + 1;
  if (line.length !== n) line = new Float64Array(n);
  for (let j = 0; j < n; j++) {
    const x = rx0 + LINE_STEP * j;
    line[j] = crest(x) + dy(x);
  }
}

// A line along the ribbon, offset by off, fading in and out at both ends; it
// takes the caller's opacity, colour and width.
function strand(g, off, tm, k, amp, wob) {
  const a0 = g.globalAlpha, span = rx1 - rx0;
  let segs = 0, lo = Infinity, hi = -Infinity;
  g.beginPath();
  for (let j = 0; j < line.length; j++) {
    const x = rx0 + LINE_STEP * j;
    const u = (x - rx0) / span, env = Math.sin(Math.PI * u);
    const w = wob
      ? (0.5 * Math.sin(9 * u + 1.3 * tm + 1.7 * k) + 0.3 * Math.sin(21 * u - 1.9 * tm + 2.9 * k) +
        0.4 * Math.sin(4 * u + 0.6 * tm + k)) * amp * env
      : Math.sin(6 * u - 0.8 * tm + 0.5 * k) * amp * env;
    const y = line[j] + off + w;
    if (y < lo) lo = y;
    if (y > hi) hi = y;
    if (j === 0) { g.moveTo(x, y); continue; }
    g.lineTo(x, y);
    if (++segs % 3 === 0 || x + LINE_STEP > rx1) {
      g.globalAlpha = a0 * Math.pow(Math.max(0, env), 0.6);
      g.stroke();
      g.beginPath();
      g.moveTo(x, y);
    }
  }
  g.globalAlpha = a0;
  const half = g.lineWidth / 2;
  grow(rx0 - half, lo - half, rx0 + LINE_STEP * (line.length - 1) + half, hi + half);
}

// The echo under the ribbon: line width and opacity of each pass.
const SPACE_ECHO = [26, 0.03, 16, 0.04, 8, 0.05];

function drawSpace(g, tm, sp) {
  const n = Math.round(3 + 7 * sp), gap = 5 + 6 * sp;
  g.strokeStyle = accFill;
  for (let i = 0; i < SPACE_ECHO.length; i += 2) {
    g.lineWidth = SPACE_ECHO[i];
    g.globalAlpha = SPACE_ECHO[i + 1] * (0.4 + 1.6 * sp);
    strand(g, 32, tm, 0, 3, false);
  }
  g.lineWidth = 1;
  for (let k = 1; k <= n; k++) {
    g.globalAlpha = (0.55 - 0.45 * k / (n + 2)) * (0.35 + 0.65 * sp);
    g.strokeStyle = k % 3 === 0 ? accFill : 'rgb(214,222,210)';
    strand(g, -(k * gap) - 6, tm - 0.18 * k, k, 3 + 1.1 * k * sp, false);
  }
}

function drawMotion(g, tm, mo) {
  const n = Math.round(4 + 12 * mo);
  g.lineWidth = 1;
  for (let k = 0; k < n; k++) {
    g.globalAlpha = (0.1 + 0.22 * mo) * (0.5 + 0.5 * Math.sin(0.7 * tm + k));
    g.strokeStyle = k % 2 ? accFill : 'rgb(200,208,196)';
    strand(g, 2.6 * (k - n / 2), tm * (0.6 + mo), k, 10 + 34 * mo, true);
  }
}

function drawTexture(g, tm, tx) {
  const n = Math.round(MOTES * tx);
  for (let i = 0; i < n; i++) {
    const d = dust[i];
    const x = rx0 + ((d.u + 0.01 * tm * d.sp) % 1) * (rx1 - rx0);
    const tw = 0.5 + 0.5 * Math.sin(2 * tm * d.sp + d.ph);
    const y = crest(x) + dy(x) + d.o * (0.5 + 0.8 * tx) + 6 * Math.sin(tm * d.sp + d.ph);
    g.globalAlpha = (0.15 + 0.7 * tw) * (0.3 + 0.7 * tx);
    g.fillStyle = d.lime ? accFill : '#f2f4ef';
    disc(g, x, y, d.r * (0.7 + 0.6 * tw));
  }
}

// The reticle's vertical line as the last frame drew it: only its ends move
// while Focus stays, and the rest of its pixels stay as they were.
const focusLine = { x: NaN, top: 0, bottom: 0, fo: NaN };

function drawFocus(g, tm, fo) {
  const cx = peak.x, cy = peak.y + dy(peak.x) - 6;
  const r = 46 - 26 * fo + Math.sin(2.2 * tm) * (3 - 2 * fo);
  const al = 0.18 + 0.7 * fo, len = 80 + 40 * (1 - fo), reach = r + len;
  const top = cy - reach, bottom = cy + reach, last = focusLine;
  grow(cx - r - 13, cy - r - 13, cx + r + 13, cy + r + 13);  // the circle and its ticks
  grow(cx - reach - 1, cy - 1, cx + reach + 1, cy + 1);       // the horizontal line
  if (last.fo === fo && last.x === cx) {
    grow(cx - 1, Math.min(top, last.top) - 1, cx + 1, Math.max(top, last.top) + 1);
    grow(cx - 1, Math.min(bottom, last.bottom) - 1, cx + 1, Math.max(bottom, last.bottom) + 1);
  } else {
    grow(cx - 1, top - 1, cx + 1, bottom + 1);
    if (!Number.isNaN(last.x)) grow(last.x - 1, last.top - 1, last.x + 1, last.bottom + 1);
  }
  last.x = cx;
  last.top = top;
  last.bottom = bottom;
  last.fo = fo;
  g.strokeStyle = '#e6e9e3';
  g.globalAlpha = al;
  g.lineWidth = 1.2;
  g.beginPath();
  g.arc(cx, cy, r, 0, 2 * Math.PI);
  g.stroke();
  g.globalAlpha = 0.6 * al;
  g.lineWidth = 1;
  g.beginPath();
  g.moveTo(cx - r - len, cy);
  g.lineTo(cx + r + len, cy);
  g.moveTo(cx, cy - r - len);
  g.lineTo(cx, cy + r + len);
  g.stroke();
  g.globalAlpha = al;
  g.lineWidth = 2;
  g.strokeStyle = accFill;
  g.beginPath();
  for (let deg = 45; deg < 360; deg += 90) {
    const a = deg * Math.PI / 180, c = Math.cos(a), s = Math.sin(a);
    g.moveTo(cx + c * (r + 3), cy + s * (r + 3));
    g.lineTo(cx + c * (r + 12), cy + s * (r + 12));
  }
  g.stroke();
}

function drawMacroFx(g, tm, tx, sp, mo, fo) {
  g.globalCompositeOperation = 'lighter';
  g.lineWidth = 1;
  g.lineJoin = 'round';
  traceLine();
  if (sp > 0.02) drawSpace(g, tm, sp);
  if (mo > 0.02) drawMotion(g, tm, mo);
  drawTexture(g, tm, tx);
  drawFocus(g, tm, fo);
}

function drawWave(dt, tm) {
  tintHero();
  if (!heroTint) return;
  const g = waveCtx;
  const tx = V[IDX.mc_texture], sp = V[IDX.mc_space], mo = V[IDX.mc_motion], fo = V[IDX.mc_focus];
  lvl += (clamp(stats.pk * 2.4, 0, 1) - lvl) * Math.min(1, 12 * dt);
  phase += dt * (0.5 + 3 * mo + 1.6 * lvl);
  const touched = padTouched() ? 1 : 0;
  glow += (touched - glow) * Math.min(1, 6 * dt);
  prepareRibbon(g);
  drawRibbon(g, tm, mo);
  drawBloom(g, sp);
  drawParticles(g, dt, tm, tx);
  if (ridge) drawMacroFx(g, tm, tx, sp, mo, fo);
  g.globalAlpha = 1;
  g.globalCompositeOperation = 'source-over';
  showFrame();
}

// ---- Showing a frame: only the part that changed reaches the page

// The box this frame drew into and the last frame's, in canvas pixels
// [left, top, right, bottom]; newFrame: the whole frame is to be shown.
let drawnBox = emptyBox(), lastBox = emptyBox();
let newFrame = true;
// At #wave's size: the edge fade as black over the frame, and the stage's
// background under the canvas.
let fadeCanvas = null, stageCanvas = null;
let frameW = 0, frameH = 0;  // the canvas size

function emptyBox() { return clearBox([0, 0, 0, 0]); }

function clearBox(b) {
  b[0] = b[1] = Infinity;
  b[2] = b[3] = -Infinity;
  return b;
}

// Grows the drawn box by a box in canvas pixels; one off the canvas changes nothing.
function growPx(x0, y0, x1, y1) {
  if (x1 <= 0 || y1 <= 0 || x0 >= frameW || y0 >= frameH) return;
  const b = drawnBox;
  if (x0 < b[0]) b[0] = x0;
  if (y0 < b[1]) b[1] = y0;
  if (x1 > b[2]) b[2] = x1;
  if (y1 > b[3]) b[3] = y1;
}

// Grows the drawn box by a box in artwork units.
function grow(x0, y0, x1, y1) {
  const dpr = waveDpr();
  growPx(x0 * dpr, y0 * dpr, x1 * dpr, y1 * dpr);
}

// Per column of a w x h picture, the first and last row that is not black
// (first > last without any).
function litRows(px, w, h) {
  const top = new Int32Array(w).fill(h), bottom = new Int32Array(w).fill(-1);
  for (let y = 0, i = 0; y < h; y++) {
    for (let x = 0; x < w; x++, i++) {
      if ((px[i] & 0xffffff) === 0) continue;
      if (y < top[x]) top[x] = y;
      bottom[x] = y;
    }
  }
  return { top, bottom };
}

// The box of c's pixels that are not black, added to box.
function litBox(c, box) {
  const px = new Int32Array(c.getContext('2d').getImageData(0, 0, c.width, c.height).data.buffer);
  const { top, bottom } = litRows(px, c.width, c.height);
  for (let x = 0; x < c.width; x++) {
    if (top[x] > bottom[x]) continue;
    box[0] = Math.min(box[0], x); box[1] = Math.min(box[1], top[x]);
    box[2] = Math.max(box[2], x + 1); box[3] = Math.max(box[3], bottom[x] + 1);
  }
  return box;
}

// Copies the part of the frame that changed since the last to #wave and gives
// it the edge fade and the screen blend over the stage's background there, so
// that the page repaints only that part.
function showFrame() {
  const c = showCtx.canvas, cw = c.width, ch = c.height, b = drawnBox, l = lastBox;
  let x0 = 0, y0 = 0, x1 = cw, y1 = ch;
  if (!newFrame) {
    // two pixels more for the edges that strokes and discs smooth
    x0 = Math.max(0, Math.floor(Math.min(b[0], l[0])) - 2);
    y0 = Math.max(0, Math.floor(Math.min(b[1], l[1])) - 2);
    x1 = Math.min(cw, Math.ceil(Math.max(b[2], l[2])) + 2);
    y1 = Math.min(ch, Math.ceil(Math.max(b[3], l[3])) + 2);
  }
  newFrame = false;
  const box = lastBox;
  lastBox = drawnBox;
  drawnBox = clearBox(box);
  if (x1 <= x0 || y1 <= y0) return;
  const w = x1 - x0, h = y1 - y0, s = showCtx;
  s.drawImage(waveCtx.canvas, x0, y0, w, h, x0, y0, w, h);
  // the fade is clear between its edges
  for (let i = 0; i < fadeEdges.length; i += 2) {
    const l = Math.max(x0, fadeEdges[i]), r = Math.min(x1, fadeEdges[i + 1]);
    if (r > l) s.drawImage(fadeCanvas, l, y0, r - l, h, l, y0, r - l, h);
  }
  s.globalCompositeOperation = 'screen';
  s.drawImage(stageCanvas, x0, y0, w, h, x0, y0, w, h);
  s.globalCompositeOperation = 'source-over';
}

// The stage's background (see #stage::before in frame.css) as it lies under #wave, at
// its drawing size.
function drawStageBackground(c) {
  const box = waveBox();
  const g = c.getContext('2d', { alpha: false }), sx = c.width / box.w, sy = c.height / box.h;
  // An ellipse at 50% 38% through the farthest corner, shaped as for the farthest sides.
  const cx = STAGE_W / 2, cy = 0.38 * STAGE_H;
  const fx = Math.max(cx, STAGE_W - cx), fy = Math.max(cy, STAGE_H - cy), k = fy / fx;
  const rx = Math.hypot(fx, fy / k);
  g.setTransform(sx, 0, 0, sy * k, (cx - box.x) * sx, (cy - box.y) * sy);
  const fill = g.createRadialGradient(0, 0, 0, 0, 0, rx);
  fill.addColorStop(0, '#0e1110');
  fill.addColorStop(0.62, '#070808');
  fill.addColorStop(1, '#040505');
  g.fillStyle = fill;
  g.fillRect(-rx, -rx, 2 * rx, 2 * rx);
}

// The edge fade: the frame shows fully from 6 % to 93 % of its width and fades
// out towards both edges. fadeEdges: the columns [from, to) it darkens, as
// from, to, from, to.
const FADE_IN = 0.06, FADE_OUT = 0.93;
let fadeEdges = [];

function drawFade(c) {
  const g = c.getContext('2d'), fade = g.createLinearGradient(0, 0, c.width, 0);
  fade.addColorStop(0, '#000');
  fade.addColorStop(FADE_IN, 'rgba(0,0,0,0)');
  fade.addColorStop(FADE_OUT, 'rgba(0,0,0,0)');
  fade.addColorStop(1, '#000');
  fadeEdges = [0, Math.ceil(FADE_IN * c.width) + 1, Math.floor(FADE_OUT * c.width) - 1, c.width];
  g.fillStyle = fade;
  g.fillRect(0, 0, c.width, c.height);
}

// ---- Canvas size, frame loop, start

function waveDpr() { return Math.min(2, (window.devicePixelRatio || 1) * scale); }

// #wave's place on the stage, in stage pixels, as its style sets it (also while
// the view hides it).
function waveBox() {
  const st = getComputedStyle(showCtx.canvas), px = (v) => parseFloat(st[v]);
  return { x: px('left'), y: px('top'), w: px('width'), h: px('height') };
}

function sizeWave() {
  const dpr = waveDpr(), w = Math.round(W * dpr), h = Math.round((H + PAD) * dpr);
  for (const c of [showCtx.canvas, waveCtx.canvas]) {
    c.width = w;
    c.height = h;
  }
  frameW = w;
  frameH = h;
  stageCanvas = canvas2d(w, h);
  drawStageBackground(stageCanvas);
  fadeCanvas = canvas2d(w, h);
  drawFade(fadeCanvas);
  showCtx.drawImage(stageCanvas, 0, 0);
  newFrame = true;
}

// While sound plays or a pad is touched the artwork draws 30 frames a second,
// at rest 12: what moves at rest is slow (in the default window the ribbon and
// the reticle move less than a pixel a frame, a particle about a pixel and at
// most two and a half). Every frame moves the artwork by the time since the
// last, so it moves at the same speed at any rate; only a frame after a stall
// (a busy machine, a page that did not run) moves by a short step instead of
// jumping.
//
// A timer draws the artwork's frames. An animation frame is requested only
// while the pitch wheel springs back: WebKit's collector gives up its timed
// collections while one is requested, and the page's garbage (every call from
// the host leaves some) would pile up until its next forced collection.
const PLAY_FRAME_MS = 1000 / 30;
const REST_FRAME_MS = 1000 / 12;
const TIMER_SLACK_MS = 1;
const STALL_MS = 250;
const STALL_STEP = 0.05;  // seconds
const STILL = 0.001;
let frameRequested = false;  // an animation frame is requested
let frameTimer = 0;          // the timer for the next frame

function artworkMoving() {
  return stats.pk > 0 || lvl > STILL || glow > STILL || padTouched();
}

function frameInterval() { return artworkMoving() ? PLAY_FRAME_MS : REST_FRAME_MS; }

// The time step of a frame drawn gap ms after the last, in seconds.
function frameStep(gap) {
  return gap > STALL_MS ? STALL_STEP : Math.max(0, gap) / 1000;
}

// Keeps the frame loop running while the artwork shows or a wheel springs back;
// with nothing to move it stops, and wakeFrames starts it again.
function frame(now) {
  springWheels();
  if (tab !== 'perform') {
    lastFrame = null;
  } else if (document.hidden) {
    // paused; the first frame in sight moves by a stall's step
  } else if (lastFrame === null) {
    lastFrame = now;  // after a pause the artwork goes on from where it stood
  } else if (now - lastFrame >= frameInterval() - TIMER_SLACK_MS) {
    const dt = frameStep(now - lastFrame);
    lastFrame = now;
    drawWave(dt, now / 1000);
  }
  scheduleFrame();
}

// At rest the timer looks again at the playing rate, so that sound or a touch
// is drawn as soon as it starts.
function scheduleFrame() {
  clearTimeout(frameTimer);
  frameTimer = 0;
  if (tab !== 'perform') lastFrame = null;
  if (frameRequested) return;
  if (pitchWheel.springing) {
    frameRequested = true;
    requestAnimationFrame(animationFrame);
  } else if (tab === 'perform' && !document.hidden) {
    const wait = lastFrame === null ? 0 : lastFrame + frameInterval() - performance.now();
    frameTimer = setTimeout(timedFrame, clamp(wait, 0, PLAY_FRAME_MS));
  }
}

function animationFrame(now) {
  frameRequested = false;
  frame(now);
}

function timedFrame() {
  frameTimer = 0;
  frame(performance.now());
}

function wakeFrames() { scheduleFrame(); }

function makeDust() {
  const r = Math.random;
  for (let i = 0; i < MOTES; i++) {
    dust.push({
      u: r(), o: (r() + r() - 1) * 70, ph: r() * TWO_PI,
      sp: 0.4 + r() * 1.4, r: 0.5 + r() * 1.5, lime: r() < 0.5,
    });
  }
}

function buildArtwork() {
  showCtx = $('#wave').getContext('2d', { alpha: false });
  // opaque: every frame starts from the ribbon's opaque pixels
  waveCtx = canvas2d(1, 1).getContext('2d', { alpha: false });
  smokeFill = makeSmokeFill(waveCtx);
  sizeWave();
  window.addEventListener('resize', sizeWave);
  document.addEventListener('visibilitychange', wakeFrames);
  makeDust();
  if (HERO_PNG) loadHero(HERO_PNG);
}
