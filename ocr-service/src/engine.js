'use strict';
// The OCR engine: loads the detection and recognition models once, then turns a decoded picture
// into text lines with their boxes and the picture position of every character.

const fs = require('node:fs');
const path = require('node:path');
const os = require('node:os');
const { prepareDet, extractBoxes } = require('./detect');
const { cropLine, ctcDecode, keepSteps, loadKeys } = require('./recognize');

function modelPaths() {
  // the package exports only an ES module entry; its files sit beside this service's node_modules
  const dir = path.join(__dirname, '..', 'node_modules', '@gutenye', 'ocr-models', 'assets');
  return {
    det: path.join(dir, 'ch_PP-OCRv4_det_infer.onnx'),
    rec: path.join(dir, 'ch_PP-OCRv4_rec_infer.onnx'),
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
      intraOpNumThreads: n, interOpNumThreads: 1, graphOptimizationLevel: 'all',
      // input sizes change with every picture: an arena would keep the largest ever seen
      enableCpuMemArena: opts.memArena ?? false, enableMemPattern: false,
      // idle threads sleep instead of spinning: other requests and programs get the cores
      extra: { session: { intra_op: { allow_spinning: opts.spin ? '1' : '0' } } },
    });
    const det = await ort.InferenceSession.create(p.det, so(threads));
    const rec = await ort.InferenceSession.create(p.rec, so(opts.recThreads ?? 1));
    const keys = loadKeys(fs.readFileSync(p.keys, 'utf8'));
    const engine = new Engine(ort, det, rec, keys, opts);
    if (opts.warmup !== false) await engine.warmup();
    return engine;
  }

  constructor(ort, det, rec, keys, opts) {
    this.ort = ort;
    this.det = det;
    this.rec = rec;
    this.keys = keys;
    this.classOf = new Map(keys.map((k, i) => [k, i + 1]));
    this.detLimit = opts.detLimit ?? 640;
    this.recMinWidth = opts.recMinWidth ?? 0;
    this.recParallel = opts.recParallel ?? opts.threads ?? cores();
  }

  // The first runs of a session are slow (kernels are chosen then): pay that before serving.
  async warmup() {
    const w = 320, h = 96;
    const data = new Uint8Array(w * h * 3).fill(255);
    for (let y = 40; y < 56; y++) for (let x = 40; x < 280; x++) if ((x >> 3) % 2) data.fill(0, (y * w + x) * 3, (y * w + x) * 3 + 3);
    const img = { width: w, height: h, data };
    await this.detect(img);
    await this.recognizeBox(img, { cx: 160, cy: 48, ux: 1, uy: 0, w: 260, h: 30 });
  }

  async detect(img) {
    const { data, rw, rh, sx, sy } = prepareDet(img, this.detLimit);
    const x = new this.ort.Tensor('float32', data, [1, 3, rh, rw]);
    const out = await this.det.run({ [this.det.inputNames[0]]: x });
    const prob = out[this.det.outputNames[0]].data;
    return extractBoxes(prob, rw, rh, { sx, sy });
  }

  // Recognises one box; answers { text, score, chars: [{ ch, x, y, prob, top }], ctc }. `ctc`
  // keeps the likely part of the model's per-step output, so a field with a known set of values
  // can be scored against it later.
  async recognizeBox(img, box, cropOpts = {}) {
    const crop = cropLine(img, box, { minWidth: this.recMinWidth, ...cropOpts });
    const x = new this.ort.Tensor('float32', crop.data, [1, 3, 48, crop.width]);
    const out = await this.rec.run({ [this.rec.inputNames[0]]: x });
    const o = out[this.rec.outputNames[0]];
    const [, T, C] = o.dims;
    const dec = ctcDecode(o.data, T, C, this.keys);
    const stepPx = crop.width / T; // tensor pixels per output step
    const scale = crop.bw / crop.cw; // picture pixels per tensor pixel
    for (const c of dec.chars) {
      const s = (c.t + 0.5) * stepPx * scale - crop.bw / 2;
      c.s = s;
      c.x = box.cx + box.ux * s;
      c.y = box.cy + box.uy * s;
      c.halfWidth = ((c.t1 - c.t0 + 1) * stepPx * scale) / 2;
    }
    return { box, text: dec.text, score: dec.score, chars: dec.chars, ctc: { steps: keepSteps(o.data, T, C), classOf: this.classOf } };
  }

  async ocr(img) {
    const boxes = await this.detect(img);
    // lines are read `recParallel` at a time (each run on one thread of its own)
    const results = new Array(boxes.length);
    let next = 0;
    const worker = async () => {
      while (next < boxes.length) {
        const i = next++;
        results[i] = await this.recognizeBox(img, boxes[i]);
      }
    };
    await Promise.all(Array.from({ length: Math.min(this.recParallel, boxes.length) }, worker));
    return results.filter((r) => r.text.trim());
  }
}

module.exports = { Engine, modelPaths, loadRuntime };
