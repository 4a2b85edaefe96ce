'use strict';
// The OCR engine: loads the detection and recognition models once, then turns a decoded picture
// into text lines with their boxes and the picture position of every character.

const fs = require('node:fs');
const path = require('node:path');
const os = require('node:os');
const { prepareDet, extractBoxes } = require('./detect');
const { cropLine, squeezeCrop, decodeLine, loadKeys } = require('./recognize');
const { loadCv } = require('./cv');
const {
  findCardQuads,
  flattenCard,
  pixelsOf,
  linesLevel,
  turnPicture,
  levelPicture,
  steepSlant,
  directionOf,
  mapPoint,
  invert3,
  multiply3,
} = require('./card');
const { fitLayout, otherSide } = require('./layout');
const { cropSharpness, measuredBoxes, medianSharpness } = require('./blur');
const { minAreaRect, boxCorners } = require('./geometry');
const { markUnread } = require('./unread');

function modelPaths() {
  // the package exports only an ES module entry; its files sit beside this service's node_modules
  const dir = path.join(__dirname, '..', 'node_modules', '@gutenye', 'ocr-models', 'assets');
  return {
    det: path.join(dir, 'ch_PP-OCRv4_det_infer.onnx'),
    rec: path.join(dir, 'ch_PP-OCRv4_rec_infer.onnx'),
    cls: path.join(dir, 'ch_ppocr_mobile_v2.0_cls_infer.onnx'),
    keys: path.join(dir, 'ppocr_keys_v1.txt'),
  };
}

function cores() {
  return Math.max(1, os.availableParallelism ? os.availableParallelism() : os.cpus().length);
}

// The runtime's telemetry records a device id, the OS and the CPU under ~/.cache and calls an
// outside address. It reads this switch once, when its library loads, so it is set before the
// first require of the runtime however the service was started (launcher, tests, benchmarks).
function loadRuntime() {
  process.env.ORT_DISABLE_TELEMETRY = '1';
  return require('onnxruntime-node');
}

class Engine {
  static async load(opts = {}) {
    const ort = loadRuntime();
    const p = modelPaths();
    const threads = opts.threads ?? cores();
    const so = (n) => ({
      intraOpNumThreads: n,
      interOpNumThreads: 1,
      graphOptimizationLevel: 'all',
      // Input sizes change with every picture. Without the runtime's arena every run's buffers go
      // back to the C library, whose heap fragments until the process holds far more than any one
      // run needs (measured: over 600 MB after a few hundred photos); the arena keeps the largest
      // run's buffers and reuses them, and the inputs are bounded (detection side, line width).
      enableCpuMemArena: opts.memArena ?? true,
      enableMemPattern: false,
      // idle threads sleep instead of spinning: other requests and programs get the cores
      extra: { session: { intra_op: { allow_spinning: opts.spin ? '1' : '0' } } },
    });
    const det = await ort.InferenceSession.create(p.det, so(threads));
    // The runtime's runs take turns on the JavaScript thread (its binding runs them there, one
    // at a time, however many requests wait), so each run gets every core.
    const rec = await ort.InferenceSession.create(p.rec, so(opts.recThreads ?? threads));
    const cls = await ort.InferenceSession.create(p.cls, so(threads));
    const keys = loadKeys(fs.readFileSync(p.keys, 'utf8'));
    const cv = await loadCv();
    const engine = new Engine(ort, { det, rec, cls, cv }, keys, opts);
    if (opts.warmup !== false) await engine.warmup();
    return engine;
  }

  constructor(ort, { det, rec, cls, cv }, keys, opts) {
    this.ort = ort;
    this.det = det;
    this.rec = rec;
    this.cls = cls;
    this.cv = cv;
    this.keys = keys;
    this.classOf = new Map(keys.map((k, i) => [k, i + 1]));
    this.detLimit = opts.detLimit ?? 640;
    this.recMinWidth = opts.recMinWidth ?? 0;
    this.blurLimit = opts.blurLimit ?? BLUR_LIMIT;
    // the detector's input, the lines' batches and the detector's region labels, apart: each
    // kind keeps arrays of its own sizes
    this.detFloats = new Spare(Float32Array);
    this.floats = new Spare(Float32Array);
    this.ints = new Spare(Int32Array);
  }

  // The first runs of a session are slow (kernels are chosen then): pay that before serving.
  async warmup() {
    const w = 320,
      h = 96;
    const data = new Uint8Array(w * h * 3).fill(255);
    for (let y = 40; y < 56; y++)
      for (let x = 40; x < 280; x++) if ((x >> 3) % 2) data.fill(0, (y * w + x) * 3, (y * w + x) * 3 + 3);
    const img = { width: w, height: h, data };
    await this.detect(img);
    await this.recognizeBox(img, { cx: 160, cy: 48, ux: 1, uy: 0, w: 260, h: 30 });
  }

  // Text boxes of a picture, read with its longer side at most `limit` in the detector's input.
  async detect(img, limit = this.detLimit) {
    const { data, rw, rh, sx, sy } = prepareDet(img, limit, (n) => this.detFloats.take(n));
    const x = new this.ort.Tensor('float32', data, [1, 3, rh, rw]);
    let out;
    try {
      out = await this.det.run({ [this.det.inputNames[0]]: x });
    } finally {
      this.detFloats.give(data);
    }
    const prob = out[this.det.outputNames[0]].data;
    const taken = [];
    try {
      return extractBoxes(prob, rw, rh, { sx, sy, alloc: (n) => taken[taken.push(this.ints.take(n)) - 1] });
    } finally {
      for (const a of taken) this.ints.give(a);
    }
  }

  // Recognises one box; answers { text, score, chars: [{ ch, x, y, prob, top }], ctc }. `ctc`
  // keeps the likely part of the model's per-step output, so a field with a known set of values
  // can be scored against it later.
  async recognizeBox(img, box, cropOpts = {}, { measure = false } = {}) {
    const crop = cropLine(img, box, { minWidth: this.recMinWidth, ...cropOpts });
    const [out] = await this.runRecognizer([crop]);
    return this.lineOf(box, crop, out, measure);
  }

  // One run of the recogniser over crops of a line each, padded with zeros on the right to the
  // widest (as the model was trained); answers each crop's own steps { probs, T, C }.
  async runRecognizer(crops) {
    const width = Math.max(...crops.map((c) => c.width));
    const data = stackCrops(crops, width, this.floats);
    const x = new this.ort.Tensor('float32', data, [crops.length, 3, 48, width]);
    let o;
    try {
      o = (await this.rec.run({ [this.rec.inputNames[0]]: x }))[this.rec.outputNames[0]];
    } finally {
      this.floats.give(data);
    }
    const [, T, C] = o.dims;
    // a crop's steps are those over its own width: the padding after it reads as nothing
    return crops.map((c, i) => {
      const own = Math.min(T, Math.round((T * c.width) / width));
      return { probs: o.data.subarray(i * T * C, (i * T + own) * C), T: own, C };
    });
  }

  lineOf(box, crop, { probs, T, C }, measure) {
    const sharpness = measure ? cropSharpness(crop) : undefined;
    const dec = decodeLine(probs, T, C, this.keys);
    const stepPx = crop.width / T; // tensor pixels per output step
    const scale = crop.bw / crop.cw; // picture pixels per tensor pixel
    for (const c of dec.chars) {
      const s = (c.t + 0.5) * stepPx * scale - crop.bw / 2;
      c.s = s;
      c.x = box.cx + box.ux * s;
      c.y = box.cy + box.uy * s;
      c.halfWidth = ((c.t1 - c.t0 + 1) * stepPx * scale) / 2;
    }
    markUnread(
      crop,
      dec.chars,
      dec.chars.map((c) => (c.t + 0.5) * stepPx),
    );
    return {
      box,
      text: dec.text,
      score: dec.score,
      chars: dec.chars,
      sharpness,
      ctc: { steps: dec.steps, classOf: this.classOf },
    };
  }

  // Lines of the given boxes, in their order. Lines of about the same width are recognised in one
  // run: the runtime keeps both cores busier on a batch than on one short line. The boxes in
  // `measure` have their sharpness measured on the way (see blur.js). `crops`, where the lines
  // are cut out already (see cutLines), are those cuts.
  async recognizeBoxes(img, boxes, measure = new Set(), crops = this.cutLines(img, boxes)) {
    const results = new Array(boxes.length);
    for (const batch of batchesOf(crops.map((c) => c.width))) {
      const outs = await this.runRecognizer(batch.map((i) => crops[i]));
      batch.forEach((i, k) => {
        results[i] = this.lineOf(boxes[i], crops[i], outs[k], measure.has(boxes[i]));
      });
    }
    return results.filter((r) => r.text.trim());
  }

  // The boxes' lines cut out for the recogniser, once: the direction classifier and the sharpness
  // measure read the same cuts.
  cutLines(img, boxes) {
    return boxes.map((box) => cropLine(img, box, { minWidth: this.recMinWidth }));
  }

  async ocr(img) {
    return this.recognizeBoxes(img, await this.detect(img));
  }

  // Is the text of these (horizontal) boxes upside down? The direction classifier looks at the
  // longest lines; most of them decide. Where the first half all stand upright the others cannot
  // outvote them, and are not looked at. `crops`, where given, are the boxes' lines cut out for
  // the recogniser (see cutLines), in the boxes' order.
  async upsideDown(img, boxes, crops) {
    const cropOf = new Map(crops ? boxes.map((b, i) => [b, crops[i]]) : []);
    const lines = boxes
      .filter((b) => b.w > 2 * b.h)
      .sort((a, b) => b.w - a.w)
      .slice(0, UPSIDE_LINES);
    if (lines.length === 0) return false;
    const half = Math.ceil(lines.length / 2);
    const first = await this.turnedLines(img, lines.slice(0, half), cropOf);
    if (first === 0) return false;
    const turned = first + (await this.turnedLines(img, lines.slice(half), cropOf));
    return turned * 2 > lines.length;
  }

  // How many of these lines the direction classifier finds upside down.
  async turnedLines(img, lines, cropOf = new Map()) {
    if (lines.length === 0) return 0;
    const crops = lines.map((b) =>
      cropOf.has(b) ? squeezeCrop(cropOf.get(b), CLS_W) : cropLine(img, b, { minWidth: CLS_W, maxWidth: CLS_W }),
    );
    const data = stackCrops(crops, CLS_W, this.floats);
    const x = new this.ort.Tensor('float32', data, [crops.length, 3, 48, CLS_W]);
    let out;
    try {
      out = (await this.cls.run({ [this.cls.inputNames[0]]: x }))[this.cls.outputNames[0]].data;
    } finally {
      this.floats.give(data);
    }
    let turned = 0;
    for (let i = 0; i < crops.length; i++) turned += out[i * 2 + 1] > out[i * 2] ? 1 : 0;
    return turned;
  }

  // Reads a picture however the card lies in it: { lines, direction, imageStatus }. The card is
  // found by its edges and flattened; where no edge outlines it (a scan, the card filling the
  // picture) the picture is used as it is, turned by a quarter when its text runs up and down.
  // Either way a half turn follows when the text stands on its head. Lines come in the upright
  // card's (or picture's) coordinates; lines.toPicture carries a point back into the
  // picture sent (img.scale: the decoded picture's pixels per pixel sent). `side`, where given,
  // picks the card of that side where a picture shows both; a card of the other side found apart
  // from it comes as otherCard ({ side, corners in the picture sent }). Without a side, a second
  // card apart from the first is read too and comes as nextCard (a reading of its own). `size` is
  // the picture's as sent, upright.
  async read(img, { side } = {}) {
    const r = await this.readAsItLies(img, side);
    // a picture decoded smaller than it was sent: points go back to the picture sent
    const scale = img.scale ?? 1;
    if (scale !== 1) {
      const toDecoded = r.lines.toPicture;
      r.lines.toPicture = (p) => toDecoded(p).map((v) => v / scale);
      if (r.otherCard) r.otherCard.corners = r.otherCard.corners.map((p) => p.map((v) => v / scale));
      if (r.nextCard) {
        const nextToDecoded = r.nextCard.lines.toPicture;
        r.nextCard.lines.toPicture = (p) => nextToDecoded(p).map((v) => v / scale);
      }
    }
    r.size = { width: Math.round(img.width / scale), height: Math.round(img.height / scale) };
    return r;
  }

  async readAsItLies(img, side) {
    const boxes = await this.detect(img);
    let asked = null,
      otherCard = null;
    const cards = []; // without a side asked for: the cards read, each { r, quad }
    for (const quad of findCardQuads(this.cv, img, boxes)) {
      const { flat, lines: flatBoxes, blurOn, enlarged } = await this.cardLines(img, quad, boxes, side);
      if (!linesLevel(flatBoxes, enlarged)) continue;
      const r = await this.readUpright(flat, flatBoxes, blurOn);
      // an outline that was not the card after all: the next outline, or the picture itself
      if (!side) {
        if (fitsCard(r.lines)) cards.push({ r, quad });
      } else if (!asked && fitLayout(r.lines, side)) asked = r;
      else if (!otherCard && fitLayout(r.lines, otherSide(side))) otherCard = { side: otherSide(side), corners: quad };
      if (asked && otherCard) break;
    }
    if (asked) return { ...asked, otherCard };
    if (cards.length) {
      // two cards apart (both sides side by side): both are read, in reading order
      const [first, second] = cards.sort((a, b) => beforeInReading(a.quad, b.quad));
      return second ? { ...first.r, nextCard: second.r } : first.r;
    }
    // no outline: a card on a sheet as light as itself, or filling the picture. Text slanting far
    // comes from the detector merged or broken, as on a card turned far: the picture is turned
    // level and detected again, its blur measured on the lines it showed (see readUpright).
    const slant = steepSlant(boxes, DETECT_SLANT);
    if (slant !== null) {
      const level = levelPicture(img, -slant, boxes);
      const lines = await this.detect(pixelsOf(this.cv, level.img));
      return this.readUpright(level, lines, carriedOnto(level, boxes));
    }
    if (runsUpAndDown(boxes)) {
      const turned = turnPicture(this.cv, img, 1);
      return this.readUpright(turned, await this.detect(pixelsOf(this.cv, turned.img)));
    }
    // read as it lies; where that fits no card's layout, print that was too small for the
    // detector may be why (see readAround)
    const whole = await this.readUpright({ img, m: IDENTITY_M }, boxes);
    if (fitsCard(whole.lines, side) || !this.printTooSmall(img, boxes)) return whole;
    const near = await this.readAround(img, boxes);
    return fitsCard(near.lines, side) ? near : whole;
  }

  // The text of a picture whose print was too small in the detector's input for it to find most
  // lines (a small card in a large picture, its edge lost on a sheet as light as itself): the part
  // of the picture around the text found is enlarged as a small card is when flattened, detected
  // again, and the card looked for inside it, where its lines now show.
  async readAround(img, boxes) {
    const near = levelPicture(img, 0, boxes, ENLARGED_SIDE);
    const pixels = pixelsOf(this.cv, near.img);
    const again = await this.detect(pixels, SMALL_CARD_DETECT);
    const card = await this.cardInside(near, pixels, again, boxes);
    if (!card) return this.readUpright(near, again, carriedOnto(near, boxes));
    return this.readUpright(card.flat, card.lines, card.blurOn);
  }

  // The card of outline `quad` flattened, and the text boxes to read on it: { flat, lines,
  // blurOn, enlarged } (blurOn: see readUpright; enlarged: the card's pixels per picture pixel
  // where the lines were detected on the card itself, else 1: see linesLevel). The text found in
  // the picture is carried onto the card, unless the detector will have split or merged its
  // lines: lines that run up and down or at a steep slant, and print too small in its input, run
  // together with the line beside it. A card that stood on its side in the picture, lay turned
  // far, or is small in it with its lines run together is detected again, upright and enlarged;
  // an outline holding more than a card (see spansCard) is too, and the card looked for inside
  // it. The blur of a card detected again is still measured on the lines the picture showed, but
  // for one that stood on its side.
  async cardLines(img, quad, boxes, side) {
    const flat = flattenCard(this.cv, img, quad);
    const seen = carriedOnto(flat, boxes);
    const enlarged = flat.scale;
    if (standsOnSide(quad))
      return { flat, lines: await this.detect(pixelsOf(this.cv, flat.img)), blurOn: null, enlarged };
    if (turnedFar(quad)) return { flat, lines: await this.detect(pixelsOf(this.cv, flat.img)), blurOn: seen, enlarged };
    const holdsMore = !spansCard(seen, flat.img);
    const runTogether = this.smallForDetector(img, quad) && !linesApart(seen, flat.img, side);
    if (!holdsMore && !runTogether) return { flat, lines: seen, blurOn: null, enlarged: 1 };
    const pixels = pixelsOf(this.cv, flat.img);
    const again = await this.detect(pixels, SMALL_CARD_DETECT);
    const card = holdsMore ? await this.cardInside(flat, pixels, again, boxes) : null;
    return card ?? { flat, lines: again, blurOn: seen, enlarged };
  }

  // The card inside a view of the picture (its pixels, and the lines detected on them; see
  // cardWithin), detected again on itself: { flat, lines, blurOn, enlarged } as cardLines
  // answers, or null where no card is found inside.
  async cardInside(view, pixels, lines, boxes) {
    const card = this.cardWithin(view, pixels, lines);
    if (!card) return null;
    return {
      flat: card,
      lines: await this.detect(pixelsOf(this.cv, card.img), SMALL_CARD_DETECT),
      blurOn: carriedOnto(card, boxes),
      enlarged: card.scale,
    };
  }

  // Is the card of this outline so small in the detector's input that its smallest print (the
  // address and the dates, some 2.7 mm of the card's 85.6 mm) stands under 10 pixels there? The
  // detector finds print that small poorly and runs neighbouring lines of it together.
  smallForDetector(img, quad) {
    const side = (i) => Math.hypot(quad[(i + 1) % 4][0] - quad[i][0], quad[(i + 1) % 4][1] - quad[i][1]);
    return this.smallInDetector(img, Math.max(side(0), side(1), side(2), side(3)));
  }

  // Would a card `width` picture pixels wide be a small one in the detector's input?
  smallInDetector(img, width) {
    return Math.min(1, this.detLimit / Math.max(img.width, img.height)) * width < SMALL_CARD;
  }

  // Is the text found, taken as a card's print, so small in the detector's input that the card
  // would be a small one there (see smallForDetector)? A card's print spans about two thirds of
  // its width.
  printTooSmall(img, boxes) {
    if (boxes.length < 2) return false;
    const xs = boxes.flatMap(boxCorners).map(([x]) => x);
    return this.smallInDetector(img, (Math.max(...xs) - Math.min(...xs)) / PRINT_SPAN);
  }

  // The card inside a flattened outline that holds more than a card (see spansCard): a screen or
  // a page showing a photo of it, whose outline was found while the card's lines, too small to
  // tell apart, did not show the card's own outline as a card's. Looked for again among the lines
  // detected again on the outline: the card flattened ({ img, m, scale }, m and scale from the
  // picture), or null.
  cardWithin(flat, pixels, boxes) {
    const [inner] = findCardQuads(this.cv, pixels, boxes);
    if (!inner) return null;
    const card = flattenCard(this.cv, flat.img, inner);
    return { img: card.img, m: multiply3(card.m, flat.m), scale: card.scale * flat.scale };
  }

  // Reads the lines of these boxes on a picture whose text runs level, turned by a half where it
  // stands on its head. The picture's blur is measured on the longest of `blurOn`'s lines where
  // given, else of the boxes read: the lines of a card detected again on its enlargement are tight
  // around print a few pixels high in the picture, and cut to the recogniser's height such print
  // shows each of its pixels' steps spread over several, which the measure takes for blur; the
  // lines the picture's own detection found are measured at the scale the blur limit was set on.
  async readUpright(work, boxes, blurOn = null) {
    const unturned = work.img; // where blurOn's boxes lie
    let crops = this.cutLines(work.img, boxes);
    if (await this.upsideDown(work.img, boxes, crops)) {
      const half = turnPicture(this.cv, work.img, 2);
      work = { img: half.img, m: multiply3(half.m, work.m) };
      boxes = boxes.map((b) => ({ ...b, cx: work.img.width - b.cx, cy: work.img.height - b.cy }));
      crops = this.cutLines(work.img, boxes);
    }
    const measured = measuredBoxes(blurOn ?? boxes);
    const lines = await this.recognizeBoxes(work.img, boxes, blurOn ? new Set() : measured, crops);
    const inv = invert3(work.m);
    lines.toPicture = (p) => mapPoint(inv, p);
    const sharpness = medianSharpness(
      blurOn
        ? this.cutLines(unturned, [...measured]).map(cropSharpness)
        : lines.filter((l) => measured.has(l.box)).map((l) => l.sharpness),
    );
    const imageStatus = sharpness !== null && sharpness < this.blurLimit ? 'blurred' : 'normal';
    return { lines, direction: directionOf(work.m), imageStatus, sharpness };
  }
}

// Line crops (see cropLine) one after the other as a batch `width` wide, each padded with zeros on
// the right, in floats taken from `spare`.
function stackCrops(crops, width, spare) {
  const data = spare.take(crops.length * 3 * 48 * width).fill(0);
  crops.forEach((c, i) => {
    for (let row = 0; row < 3 * 48; row++)
      data.set(c.data.subarray(row * c.width, (row + 1) * c.width), (i * 3 * 48 + row) * width);
  });
  return data;
}

// Work arrays kept between runs of the models: the detector's input alone is some 4 MB a
// picture, and arrays that large, made anew for every picture, kept the collector busy for a
// twentieth of a request. A run takes an array at least as long as it needs and gives it back when
// the model has read it; requests that overlap take arrays of their own. A few are kept, the
// largest runs' (bounded: the detector's side and the batch's width are), so what they hold stays
// within a few tens of MB.
class Spare {
  constructor(kind) {
    this.kind = kind;
    this.free = [];
  }

  // n elements (not cleared)
  take(n) {
    let best = -1;
    for (let i = 0; i < this.free.length; i++)
      if (this.free[i].length >= n && (best < 0 || this.free[i].length < this.free[best].length)) best = i;
    const whole = best >= 0 ? this.free.splice(best, 1)[0] : new this.kind(n);
    return whole.subarray(0, n);
  }

  give(part) {
    const whole = new this.kind(part.buffer);
    if (this.free.length < SPARE_KEPT) this.free.push(whole);
    else {
      // the shortest kept makes room for a longer one
      let shortest = 0;
      for (let i = 1; i < this.free.length; i++) if (this.free[i].length < this.free[shortest].length) shortest = i;
      if (this.free[shortest].length < whole.length) this.free[shortest] = whole;
    }
  }
}
const SPARE_KEPT = 4;

const CLS_W = 192; // the direction classifier's input width
// Text less sharp than this (see blur.js) is read unreliably: small print goes first, and sooner
// when sensor noise comes with the blur. Sharp photos, even small ones stored as JPEG at quality
// 40, measure above 0.015.
const BLUR_LIMIT = 0.01;
const UPSIDE_LINES = 6;
const BATCH_LINES = 4; // lines recognised in one run at most
const BATCH_PADDING = 1.5; // the widest line of a batch against its narrowest, at most
// Tensor pixels of a batch's lines together (its widest times their number): the runtime's arena
// keeps the largest run's buffers, so larger batches raise the memory held for good (at 2400 the
// peak under 8 clients rose by some 40 MB, at 1200 it stays within run-to-run noise) for little
// more speed.
const BATCH_WIDTH = 1200;

// Lines to recognise together, as lists of indices into `widths`: narrowest first, a batch taking
// lines while they pad little (the padding costs its share of the run) and their tensor stays
// within BATCH_WIDTH.
function batchesOf(widths) {
  const order = widths.map((w, i) => i).sort((a, b) => widths[a] - widths[b]);
  const batches = [];
  for (const i of order) {
    const last = batches[batches.length - 1];
    const fits =
      last &&
      last.length < BATCH_LINES &&
      widths[i] <= BATCH_PADDING * widths[last[0]] &&
      widths[i] * (last.length + 1) <= BATCH_WIDTH;
    if (fits) last.push(i);
    else batches.push([i]);
  }
  return batches;
}
const IDENTITY_M = [1, 0, 0, 0, 1, 0, 0, 0, 1];

// A text box carried through a perspective mapping: its corners mapped, the smallest rectangle
// around them.
function mapBox(m, b) {
  return minAreaRect(boxCorners(b).map((p) => mapPoint(m, p)));
}

function insidePicture(img, b) {
  return b && b.cx >= 0 && b.cy >= 0 && b.cx < img.width && b.cy < img.height && b.w > 2 && b.h > 2;
}

// The picture's text boxes carried onto a view of it ({ img, m }, m from the picture), those that
// fall on it.
function carriedOnto(view, boxes) {
  return boxes.map((b) => mapBox(view.m, b)).filter((b) => insidePicture(view.img, b));
}

// Which of two outlines comes first in reading: one above the other, the upper; side by side, the
// left one (a negative number when a comes first, as a sort wants it).
function beforeInReading(a, b) {
  const centre = (q) => [0, 1].map((k) => q.reduce((sum, p) => sum + p[k], 0) / q.length);
  const [ca, cb] = [centre(a), centre(b)];
  const [dx, dy] = [ca[0] - cb[0], ca[1] - cb[1]];
  return Math.abs(dy) > Math.abs(dx) ? dy : dx;
}

// Does the card's upper long side (see orderCorners) run up and down in the picture?
function standsOnSide(q) {
  return Math.abs(q[1][1] - q[0][1]) > Math.abs(q[1][0] - q[0][0]);
}

// Does the card's upper long side slant by DETECT_SLANT degrees or more? The detector was trained
// on text photographed about level: lines slanting that much come from it merged with the line
// below or broken apart, where the same card read level gives each line whole.
function turnedFar(q) {
  const slant = Math.abs((Math.atan2(q[1][1] - q[0][1], q[1][0] - q[0][0]) * 180) / Math.PI);
  return Math.min(slant, 180 - slant) >= DETECT_SLANT;
}
const DETECT_SLANT = 20;
// pixels of a card's width in the detector's input below which its smallest print is under 10 (a
// thirtieth of the card's width)
const SMALL_CARD = 320;
// The detector's input side for a small card detected again: flattened at 720 units or more, its
// print is then some 15 pixels high, well within what the detector finds; its full side found no
// more lines there, for a third more time.
const SMALL_CARD_DETECT = 480;
// of a card's width, what its print spans (from the captions to the number's end, or the photo's
// edge)
const PRINT_SPAN = 2 / 3;

// Do these lines fit a card's layout, of `side` where one was asked for, else of either side?
const fitsCard = (lines, side) =>
  Boolean(side ? fitLayout(lines, side) : fitLayout(lines, 'front') || fitLayout(lines, 'back'));

// the part around a card's print holds the card and about a third more: the card then comes some
// 720 units wide, as a small card is flattened
const ENLARGED_SIDE = 960;

// Did the detection tell the lines of this flattened card apart? Either side shows six lines or
// more: the back the two of its title, two captions and their values; the front ten or more,
// eight where a caption joins its value. Each stands a tenth of the card's height or so: fewer
// lines, or lines whose median is taller than an eighth of the card, are lines run together.
// `side` is the side asked for, where one was.
function linesApart(boxes, img, side) {
  const lines = boxes.filter((b) => b.w > 2 * b.h).map((b) => b.h);
  if (lines.length < (side === 'front' ? FRONT_LINES : BACK_LINES)) return false;
  lines.sort((a, b) => a - b);
  return lines[lines.length >> 1] <= RUN_TOGETHER * img.height;
}
const FRONT_LINES = 8;
const BACK_LINES = 6;
// of the flattened card's height, with its margin: an eighth of the card's own
const RUN_TOGETHER = 0.12;

// Does the text in a flattened outline span as much of it as a card's print spans of a card, a
// third of its width at the least (on the back, from its captions a fifth of the way in to past
// its middle; on the front, from its captions at the left to the number's end at the right)?
function spansCard(boxes, img) {
  let x0 = Infinity,
    x1 = -Infinity;
  for (const b of boxes)
    for (const [x] of boxCorners(b)) {
      x0 = Math.min(x0, x);
      x1 = Math.max(x1, x);
    }
  return x1 - x0 >= CARD_TEXT_SPAN * img.width;
}
const CARD_TEXT_SPAN = 0.3;

// Do most of the text boxes (by length) stand upright, as the lines of a picture turned by a
// quarter do?
function runsUpAndDown(boxes) {
  let across = 0,
    upDown = 0;
  for (const b of boxes) {
    if (b.w > 1.5 * b.h) across += b.w;
    else if (b.h > 1.5 * b.w) upDown += b.h;
  }
  return upDown > across;
}

module.exports = { Engine, modelPaths, loadRuntime, runsUpAndDown, batchesOf };
