'use strict';
// Text-line recognition (PaddleOCR v4 CRNN/SVTR model with CTC output): cutting a rotated text
// box out of the picture into the model's input, and greedy CTC decoding with character positions
// and runner-up characters.

const REC_H = 48;

// Cuts box (see geometry.js) out of the RGB picture, straightened, REC_H pixels high, normalised
// to [-1, 1] in B, G, R order, CHW. The content is `cw` pixels wide; the tensor is `width` wide
// (content padded on the right with zeros, as the model was trained). A mapped picture (a card
// flattened or turned, see card.js) is cut from its source, each point carried through the
// mapping: positions outside it are held to its edge, as a picture's own are.
function cropLine(img, box, opts = {}) {
  const minWidth = opts.minWidth ?? 0;
  const maxWidth = opts.maxWidth ?? 2400;
  const padX = opts.padX ?? 0; // extra margin along the line, in picture pixels, each side
  const padY = opts.padY ?? 0;
  const bw = box.w + 2 * padX,
    bh = box.h + 2 * padY;
  let cw = Math.round((REC_H * bw) / Math.max(1, bh));
  cw = Math.max(8, Math.min(maxWidth, cw));
  const width = Math.max(minWidth, Math.ceil(cw / 8) * 8);
  const out = new Float32Array(3 * REC_H * width);
  const src = img.source ?? img;
  const stepU = bw / cw,
    stepV = bh / REC_H;
  // supersample when shrinking a lot, so thin strokes are not lost
  const ss = Math.max(1, Math.min(3, Math.round(Math.max(stepU, stepV))));
  // A sample's point is the box's centre, plus its offset along the line, plus its offset across
  // it: the first two are the same down a column, the last along a row, so each is worked out
  // once.
  const alongX = new Float64Array(cw * ss),
    alongY = new Float64Array(cw * ss);
  for (let j = 0; j < cw; j++)
    for (let sj = 0; sj < ss; sj++) {
      const s = (j + (sj + 0.5) / ss) * stepU - bw / 2;
      alongX[j * ss + sj] = box.cx + box.ux * s;
      alongY[j * ss + sj] = box.cy + box.uy * s;
    }
  const acrossX = new Float64Array(REC_H * ss),
    acrossY = new Float64Array(REC_H * ss);
  for (let i = 0; i < REC_H; i++)
    for (let si = 0; si < ss; si++) {
      const t = (i + (si + 0.5) / ss) * stepV - bh / 2;
      acrossX[i * ss + si] = -box.uy * t;
      acrossY[i * ss + si] = box.ux * t;
    }
  const cut = { out, width, cw, ss, src, alongX, alongY, acrossX, acrossY };
  cutSamples(cut, img.toSource, img.width, img.height);
  return { data: out, width, cw, bw, bh };
}

// The samples of a cut (see cropLine), each bilinear, their mean normalised into the tensor. Those
// of a mapped picture (toSource `m`, `VW` x `VH`) are held within it and carried through the
// mapping into its source.
function cutSamples({ out, width, cw, ss, src, alongX, alongY, acrossX, acrossY }, m, VW, VH) {
  const { width: W, height: H, data } = src;
  const plane = REC_H * width;
  const inv = 1 / (ss * ss);
  for (let i = 0; i < REC_H; i++) {
    for (let j = 0; j < cw; j++) {
      let r = 0,
        g = 0,
        b = 0;
      for (let si = 0; si < ss; si++) {
        const tx = acrossX[i * ss + si],
          ty = acrossY[i * ss + si];
        for (let sj = 0; sj < ss; sj++) {
          let x = alongX[j * ss + sj] + tx - 0.5;
          let y = alongY[j * ss + sj] + ty - 0.5;
          if (m) {
            if (x < 0) x = 0;
            else if (x > VW - 1) x = VW - 1;
            if (y < 0) y = 0;
            else if (y > VH - 1) y = VH - 1;
            const px = x + 0.5,
              py = y + 0.5;
            const w = m[6] * px + m[7] * py + m[8];
            x = (m[0] * px + m[1] * py + m[2]) / w - 0.5;
            y = (m[3] * px + m[4] * py + m[5]) / w - 0.5;
          }
          if (x < 0) x = 0;
          else if (x > W - 1) x = W - 1;
          if (y < 0) y = 0;
          else if (y > H - 1) y = H - 1;
          const x0 = x | 0,
            y0 = y | 0;
          const x1 = x0 + 1 < W ? x0 + 1 : x0,
            y1 = y0 + 1 < H ? y0 + 1 : y0;
          const fx = x - x0,
            fy = y - y0;
          const p00 = (y0 * W + x0) * 3,
            p01 = (y0 * W + x1) * 3,
            p10 = (y1 * W + x0) * 3,
            p11 = (y1 * W + x1) * 3;
          const w00 = (1 - fx) * (1 - fy),
            w01 = fx * (1 - fy),
            w10 = (1 - fx) * fy,
            w11 = fx * fy;
          r += data[p00] * w00 + data[p01] * w01 + data[p10] * w10 + data[p11] * w11;
          g += data[p00 + 1] * w00 + data[p01 + 1] * w01 + data[p10 + 1] * w10 + data[p11 + 1] * w11;
          b += data[p00 + 2] * w00 + data[p01 + 2] * w01 + data[p10 + 2] * w10 + data[p11 + 2] * w11;
        }
      }
      const o = i * width + j;
      out[o] = (b * inv) / 127.5 - 1;
      out[plane + o] = (g * inv) / 127.5 - 1;
      out[2 * plane + o] = (r * inv) / 127.5 - 1;
    }
  }
}

// A line already cut out (see cropLine) made `width` tensor pixels wide, as cropLine with
// minWidth = maxWidth = width would cut it: the same pixels where it is that narrow or narrower
// (padded on the right with zeros), else squeezed along the line, each pixel the mean of the
// columns it covers. The direction classifier reads the lines the recogniser reads, at its own
// width, without cutting them from the picture again.
function squeezeCrop(crop, width) {
  const out = new Float32Array(3 * REC_H * width);
  const src = crop.width;
  if (crop.cw <= width) {
    for (let row = 0; row < 3 * REC_H; row++) out.set(crop.data.subarray(row * src, row * src + crop.cw), row * width);
    return { data: out, width, cw: crop.cw, bw: crop.bw, bh: crop.bh };
  }
  const scale = crop.cw / width;
  // each pixel's columns and their shares, the same on every row
  const first = new Int32Array(width + 1),
    cols = new Int32Array(width * (Math.ceil(scale) + 1)),
    shares = new Float64Array(cols.length);
  let n = 0;
  for (let j = 0; j < width; j++) {
    const from = j * scale,
      to = from + scale;
    first[j] = n;
    for (let x = Math.floor(from); x < to && x < crop.cw; x++, n++) {
      cols[n] = x;
      shares[n] = Math.min(to, x + 1) - Math.max(from, x);
    }
  }
  first[width] = n;
  const data = crop.data;
  for (let row = 0; row < 3 * REC_H; row++) {
    const line = row * src;
    for (let j = 0; j < width; j++) {
      let sum = 0;
      for (let k = first[j]; k < first[j + 1]; k++) sum += data[line + cols[k]] * shares[k];
      out[row * width + j] = sum / scale;
    }
  }
  return { data: out, width, cw: width, bw: crop.bw, bh: crop.bh };
}

// Greedy CTC decoding of one line's output (T steps of C class probabilities; class 0 is the
// blank, class i the character keys[i - 1]) in one pass over it, which also keeps the part of the
// output worth keeping once the line is decoded (see keepSteps). Every character keeps the step of
// its highest probability, that probability, and the `topK` best classes at that step (runner-ups,
// for the identity-number repair). Answers { text, chars, score, steps }.
//
// The model's output sums to 1 at every step, so a class below minProb (all but a handful of
// thousands) is never a step's best: the blank or a kept class is more likely. The pass skips a
// step whose blank is above 1 - minProb outright (nothing else can reach minProb there), and
// keeps, of every other step, the classes at minProb or above and its topK best classes whatever
// their probability: a character read without doubt has its runner-ups among the unlikely rest,
// and they are found in the same pass, not by reading its step again. Where the blank alone is
// above a half, most steps that are not skipped, no character can be read and nobody asks for
// the step's runner-ups: the pass looks only for its kept classes there.
// The topK best classes (1 and up) of the step at `base`, into topCls/topP from t * topK on, best
// first; of equals, the lower class first.
function topOf(probs, base, C, t, topK, topCls, topP) {
  const top = t * topK,
    last = top + topK - 1;
  for (let c = 1; c < C; c++) {
    const v = probs[base + c];
    if (v > topP[last]) placeInTop(topCls, topP, top, last, c, v);
  }
}

// Puts class c of probability v into its place among the step's best, from `top` to `last`,
// the worst falling out; of equals, the one already there stays first.
function placeInTop(topCls, topP, top, last, c, v) {
  let j = last;
  while (j > top && topP[j - 1] < v) {
    topP[j] = topP[j - 1];
    topCls[j] = topCls[j - 1];
    j--;
  }
  topP[j] = v;
  topCls[j] = c;
}

function decodeLine(probs, T, C, keys, { topK = 3, minProb = 1e-4 } = {}) {
  const chars = [];
  const blank = new Float32Array(T);
  const start = new Uint32Array(T + 1);
  const keptCls = [],
    keptP = [];
  // each step's topK best classes (1 and up), best first; of equals, the lower class first
  const topCls = new Int32Array(T * topK),
    topP = new Float32Array(T * topK).fill(-1);
  let prev = 0;
  let cur = null;
  for (let t = 0; t < T; t++) {
    const base = t * C;
    blank[t] = probs[base];
    start[t] = keptCls.length;
    if (probs[base] > 1 - minProb) {
      prev = 0;
      continue;
    }
    let best = 0,
      bp = probs[base];
    if (bp > 0.5) {
      // the blank is more likely than all the rest together: no character here, so the step's
      // runner-ups are never asked for and only the kept classes are looked for
      for (let c = 1; c < C; c++) {
        const v = probs[base + c];
        if (v < minProb) continue;
        keptCls.push(c);
        keptP.push(v);
        if (v > bp) {
          bp = v;
          best = c;
        }
      }
      // (were the outputs not to sum to 1, a character found here has its runner-ups read now)
      if (best !== 0) topOf(probs, base, C, t, topK, topCls, topP);
    } else
      for (let c = 1, top = t * topK, last = top + topK - 1, third = -1; c < C; c++) {
        const v = probs[base + c];
        if (v > third) {
          placeInTop(topCls, topP, top, last, c, v);
          third = topP[last];
        }
        if (v < minProb) continue;
        keptCls.push(c);
        keptP.push(v);
        if (v > bp) {
          bp = v;
          best = c;
        }
      }
    if (best !== 0 && best !== prev) {
      cur = { cls: best, t, t0: t, t1: t, prob: bp };
      chars.push(cur);
    } else if (best !== 0 && best === prev && cur) {
      cur.t1 = t;
      if (bp > cur.prob) {
        cur.prob = bp;
        cur.t = t;
      }
    }
    prev = best;
  }
  start[T] = keptCls.length;
  for (const ch of chars) {
    ch.ch = keys[ch.cls - 1] ?? ' ';
    if (topK > 1) {
      ch.top = [];
      for (let j = ch.t * topK; j < (ch.t + 1) * topK && topP[j] >= 0; j++)
        ch.top.push([keys[topCls[j] - 1] ?? ' ', topP[j]]);
    }
  }
  const text = chars.map((c) => c.ch).join('');
  const score = chars.length ? chars.reduce((s, c) => s + c.prob, 0) / chars.length : 0;
  const steps = {
    T,
    blank,
    start,
    cls: Int32Array.from(keptCls),
    p: Float32Array.from(keptP),
    floor: minProb / 10,
  };
  return { text, chars, score, steps };
}

// Greedy CTC decoding alone: { text, chars, score } (see decodeLine).
function ctcDecode(probs, T, C, keys, topK = 3) {
  const { text, chars, score } = decodeLine(probs, T, C, keys, { topK });
  return { text, chars, score };
}

// The part of a line's output worth keeping once the line is decoded: each step's blank
// probability and the classes at or above `minProb` (a handful a step instead of thousands), so
// a request holds kilobytes per line, not the model's whole output.
function keepSteps(probs, T, C, minProb = 1e-4) {
  return decodeLine(probs, T, C, [], { topK: 1, minProb }).steps;
}

// Probability of class c (> 0) at step t of kept steps; a class below the kept threshold is
// taken as a tenth of it.
function stepProb(steps, t, c) {
  for (let i = steps.start[t]; i < steps.start[t + 1]; i++) if (steps.cls[i] === c) return steps.p[i];
  return steps.floor;
}

// Log-probability that steps from..to (inclusive) of a line's kept output spell exactly `label`
// (an array of characters), summed over every CTC alignment: how well a known candidate (an
// ethnic group's name) explains what the model saw, even where greedy decoding dropped or
// misread a character. A character missing from the model's list cannot be scored by the model:
// it must have shown as some other character, so it gets the share `oovShare` of a step's
// non-blank probability (a constant would let it claim every near-blank step of a long window).
function ctcLabelScore(steps, from, to, label, classOf, oovShare = 1e-4) {
  const L = label.length;
  const S = 2 * L + 1;
  const cls = label.map((ch) => classOf.get(ch) ?? -1);
  const emit = (t, s) => {
    if (s % 2 === 0) return steps.blank[t];
    const c = cls[(s - 1) >> 1];
    return c < 0 ? oovShare * (1 - steps.blank[t]) : stepProb(steps, t, c);
  };
  // a label may skip the blank before it unless it repeats the label before it
  const canSkip = (s) => s >= 2 && s % 2 === 1 && label[(s - 1) >> 1] !== label[(s - 3) >> 1];
  if (to < from) return L === 0 ? 0 : -Infinity;
  let a = new Float64Array(S),
    b = new Float64Array(S);
  a[0] = emit(from, 0);
  if (S > 1) a[1] = emit(from, 1);
  let logScale = 0;
  for (let t = from + 1; t <= to; t++) {
    let sum = 0;
    for (let s = 0; s < S; s++) {
      let v = a[s];
      if (s >= 1) v += a[s - 1];
      if (canSkip(s)) v += a[s - 2];
      b[s] = v * emit(t, s);
      sum += b[s];
    }
    if (sum === 0) return -Infinity;
    // rescale each step so long windows do not underflow
    for (let s = 0; s < S; s++) b[s] /= sum;
    logScale += Math.log(sum);
    [a, b] = [b, a];
  }
  const end = a[S - 1] + (S > 1 ? a[S - 2] : 0);
  return end > 0 ? logScale + Math.log(end) : -Infinity;
}

function loadKeys(text) {
  const keys = text.split(/\r?\n/);
  if (keys.length && keys[keys.length - 1] === '') keys.pop();
  keys.push(' ');
  return keys;
}

module.exports = { cropLine, squeezeCrop, decodeLine, ctcDecode, keepSteps, ctcLabelScore, loadKeys, REC_H };
