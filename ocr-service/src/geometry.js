'use strict';
// Plane geometry for text boxes: convex hull, minimum-area rectangle, rotated boxes, and the
// least-squares similarity transform (scale, rotation, offset) used by the card layout fit.

function cross(o, a, b) {
  return (a[0] - o[0]) * (b[1] - o[1]) - (a[1] - o[1]) * (b[0] - o[0]);
}

// Monotone chain; points are [x, y] pairs. Returns the hull counter-clockwise, without repeats.
function convexHull(points) {
  const pts = points.slice().sort((a, b) => a[0] - b[0] || a[1] - b[1]);
  if (pts.length <= 2) return pts;
  const lower = [];
  for (const p of pts) {
    while (lower.length >= 2 && cross(lower[lower.length - 2], lower[lower.length - 1], p) <= 0) lower.pop();
    lower.push(p);
  }
  const upper = [];
  for (let i = pts.length - 1; i >= 0; i--) {
    const p = pts[i];
    while (upper.length >= 2 && cross(upper[upper.length - 2], upper[upper.length - 1], p) <= 0) upper.pop();
    upper.push(p);
  }
  upper.pop();
  lower.pop();
  return lower.concat(upper);
}

// A rotated box: centre (cx, cy), unit direction (ux, uy) of its width side, width w, height h.
// The height side points along (-uy, ux) (downwards for a box whose width side points right).
function boxCorners(b) {
  const vx = -b.uy,
    vy = b.ux;
  const hw = b.w / 2,
    hh = b.h / 2;
  return [
    [b.cx - b.ux * hw - vx * hh, b.cy - b.uy * hw - vy * hh],
    [b.cx + b.ux * hw - vx * hh, b.cy + b.uy * hw - vy * hh],
    [b.cx + b.ux * hw + vx * hh, b.cy + b.uy * hw + vy * hh],
    [b.cx - b.ux * hw + vx * hh, b.cy - b.uy * hw + vy * hh],
  ];
}

// Turns a rectangle given by a side direction and its extents into the box whose width side is
// the one nearest to horizontal, pointing right.
function normaliseBox(cx, cy, dx, dy, lenD, lenN) {
  let ux = dx,
    uy = dy,
    w = lenD,
    h = lenN;
  if (Math.abs(uy) > Math.abs(ux)) {
    // take the normal as the width direction
    const nx = -dy,
      ny = dx;
    ux = nx;
    uy = ny;
    w = lenN;
    h = lenD;
  }
  if (ux < 0) {
    ux = -ux;
    uy = -uy;
  }
  return { cx, cy, ux, uy, w, h };
}

// Minimum-area enclosing rectangle of a point set (rotating over the hull's edges).
function minAreaRect(points) {
  const hull = convexHull(points);
  if (hull.length === 0) return null;
  if (hull.length === 1) return normaliseBox(hull[0][0], hull[0][1], 1, 0, 0, 0);
  let best = null;
  for (let i = 0; i < hull.length; i++) {
    const a = hull[i],
      b = hull[(i + 1) % hull.length];
    let dx = b[0] - a[0],
      dy = b[1] - a[1];
    const len = Math.hypot(dx, dy);
    if (len === 0) continue;
    dx /= len;
    dy /= len;
    let minU = Infinity,
      maxU = -Infinity,
      minV = Infinity,
      maxV = -Infinity;
    for (const p of hull) {
      const u = p[0] * dx + p[1] * dy;
      const v = -p[0] * dy + p[1] * dx;
      if (u < minU) minU = u;
      if (u > maxU) maxU = u;
      if (v < minV) minV = v;
      if (v > maxV) maxV = v;
    }
    const area = (maxU - minU) * (maxV - minV);
    if (!best || area < best.area - 1e-9) best = { area, dx, dy, minU, maxU, minV, maxV };
  }
  const cu = (best.minU + best.maxU) / 2,
    cv = (best.minV + best.maxV) / 2;
  const cx = cu * best.dx - cv * best.dy;
  const cy = cu * best.dy + cv * best.dx;
  return normaliseBox(cx, cy, best.dx, best.dy, best.maxU - best.minU, best.maxV - best.minV);
}

// Least-squares similarity transform mapping src points to dst points:
// dst = [a -b; b a] * src + [tx, ty]. Optional weights. Returns { a, b, tx, ty, scale, angle }.
function fitSimilarity(src, dst, weights) {
  const n = src.length;
  if (n < 2) return null;
  let sw = 0,
    mxs = 0,
    mys = 0,
    mxd = 0,
    myd = 0;
  for (let i = 0; i < n; i++) {
    const w = weights ? weights[i] : 1;
    sw += w;
    mxs += w * src[i][0];
    mys += w * src[i][1];
    mxd += w * dst[i][0];
    myd += w * dst[i][1];
  }
  mxs /= sw;
  mys /= sw;
  mxd /= sw;
  myd /= sw;
  let sxx = 0,
    num1 = 0,
    num2 = 0;
  for (let i = 0; i < n; i++) {
    const w = weights ? weights[i] : 1;
    const xs = src[i][0] - mxs,
      ys = src[i][1] - mys;
    const xd = dst[i][0] - mxd,
      yd = dst[i][1] - myd;
    sxx += w * (xs * xs + ys * ys);
    num1 += w * (xs * xd + ys * yd);
    num2 += w * (xs * yd - ys * xd);
  }
  if (sxx < 1e-9) return null;
  const a = num1 / sxx,
    b = num2 / sxx;
  const tx = mxd - (a * mxs - b * mys);
  const ty = myd - (b * mxs + a * mys);
  return { a, b, tx, ty, scale: Math.hypot(a, b), angle: Math.atan2(b, a) };
}

// Least-squares affine transform mapping src points to dst points: { m: [a, c, tx, b, d, ty], scale, angle },
// dst = [a c; b d] * src + [tx, ty]; null for points on one line.
function fitAffine(src, dst) {
  const n = src.length;
  if (n < 3) return null;
  let mx = 0,
    my = 0,
    mu = 0,
    mv = 0;
  for (let i = 0; i < n; i++) {
    mx += src[i][0];
    my += src[i][1];
    mu += dst[i][0];
    mv += dst[i][1];
  }
  mx /= n;
  my /= n;
  mu /= n;
  mv /= n;
  let sxx = 0,
    sxy = 0,
    syy = 0,
    sux = 0,
    suy = 0,
    svx = 0,
    svy = 0;
  for (let i = 0; i < n; i++) {
    const x = src[i][0] - mx,
      y = src[i][1] - my,
      u = dst[i][0] - mu,
      v = dst[i][1] - mv;
    sxx += x * x;
    sxy += x * y;
    syy += y * y;
    sux += u * x;
    suy += u * y;
    svx += v * x;
    svy += v * y;
  }
  const det = sxx * syy - sxy * sxy;
  if (Math.abs(det) < 1e-9 * Math.max(1, sxx * syy)) return null;
  const a = (sux * syy - suy * sxy) / det,
    c = (suy * sxx - sux * sxy) / det;
  const b = (svx * syy - svy * sxy) / det,
    d = (svy * sxx - svx * sxy) / det;
  // scale and angle as a similarity's: the mean stretch and the turn of the x axis
  const m = [a, c, mu - a * mx - c * my, b, d, mv - b * mx - d * my];
  return { m, tx: m[2], ty: m[5], scale: Math.sqrt(Math.abs(a * d - b * c)), angle: Math.atan2(b, a) };
}

// Least-squares perspective transform (homography) mapping src points to dst points:
// { h: [9], scale, angle }, dst = (h0 x + h1 y + h2, h3 x + h4 y + h5) / (h6 x + h7 y + h8), scale
// and angle those of its affine part at the points' centre; null for fewer than five points or
// points that do not fix one. Both sets are moved to their centre and scaled to a mean distance of
// √2 first, so the equations stay well conditioned at picture sizes.
function fitHomography(src, dst) {
  const n = src.length;
  if (n < 5) return null;
  const normaliser = (pts) => {
    const cx = pts.reduce((s, p) => s + p[0], 0) / n,
      cy = pts.reduce((s, p) => s + p[1], 0) / n;
    const d = pts.reduce((s, p) => s + Math.hypot(p[0] - cx, p[1] - cy), 0) / n;
    if (d < 1e-9) return null;
    const k = Math.SQRT2 / d;
    return [k, 0, -k * cx, 0, k, -k * cy, 0, 0, 1];
  };
  const ns = normaliser(src),
    nd = normaliser(dst);
  if (!ns || !nd) return null;
  const at = (m, [x, y]) => [m[0] * x + m[1] * y + m[2], m[3] * x + m[4] * y + m[5]];
  // normal equations of the eight unknowns, the ninth held at 1
  const A = Array.from({ length: 8 }, () => new Float64Array(9));
  const add = (row, rhs) => {
    for (let i = 0; i < 8; i++) {
      for (let j = 0; j < 8; j++) A[i][j] += row[i] * row[j];
      A[i][8] += row[i] * rhs;
    }
  };
  for (let i = 0; i < n; i++) {
    const [x, y] = at(ns, src[i]),
      [u, v] = at(nd, dst[i]);
    add([x, y, 1, 0, 0, 0, -u * x, -u * y], u);
    add([0, 0, 0, x, y, 1, -v * x, -v * y], v);
  }
  const sol = solve(A);
  if (!sol) return null;
  const hn = [...sol, 1];
  const h = multiply3(multiply3(invert3(nd), hn), ns);
  if (!h.every(Number.isFinite) || Math.abs(h[8]) < 1e-12) return null;
  const hs = h.map((v) => v / h[8]);
  const [cx, cy] = [src.reduce((s, p) => s + p[0], 0) / n, src.reduce((s, p) => s + p[1], 0) / n];
  const [a, c, b, d] = jacobian(hs, [cx, cy]);
  return { h: hs, scale: Math.sqrt(Math.abs(a * d - b * c)), angle: Math.atan2(b, a) };
}

// d(u, v) / d(x, y) of a homography at p: [du/dx, du/dy, dv/dx, dv/dy].
function jacobian(h, [x, y]) {
  const w = h[6] * x + h[7] * y + h[8];
  const u = (h[0] * x + h[1] * y + h[2]) / w,
    v = (h[3] * x + h[4] * y + h[5]) / w;
  return [(h[0] - u * h[6]) / w, (h[1] - u * h[7]) / w, (h[3] - v * h[6]) / w, (h[4] - v * h[7]) / w];
}

// Gaussian elimination with partial pivoting of an n x (n + 1) augmented system; null when singular.
function solve(A) {
  const n = A.length;
  for (let col = 0; col < n; col++) {
    let pivot = col;
    for (let r = col + 1; r < n; r++) if (Math.abs(A[r][col]) > Math.abs(A[pivot][col])) pivot = r;
    if (Math.abs(A[pivot][col]) < 1e-12) return null;
    [A[col], A[pivot]] = [A[pivot], A[col]];
    for (let r = col + 1; r < n; r++) {
      const f = A[r][col] / A[col][col];
      for (let c = col; c <= n; c++) A[r][c] -= f * A[col][c];
    }
  }
  const x = new Array(n);
  for (let r = n - 1; r >= 0; r--) {
    let s = A[r][n];
    for (let c = r + 1; c < n; c++) s -= A[r][c] * x[c];
    x[r] = s / A[r][r];
  }
  return x;
}

// 3 x 3 matrices as arrays of 9, row by row.
function multiply3(p, q) {
  const r = new Array(9);
  for (let i = 0; i < 3; i++)
    for (let j = 0; j < 3; j++) r[i * 3 + j] = p[i * 3] * q[j] + p[i * 3 + 1] * q[3 + j] + p[i * 3 + 2] * q[6 + j];
  return r;
}

// The point [x, y] carried through the 3 x 3 matrix m (a perspective mapping).
function mapPoint(m, [x, y]) {
  const w = m[6] * x + m[7] * y + m[8];
  return [(m[0] * x + m[1] * y + m[2]) / w, (m[3] * x + m[4] * y + m[5]) / w];
}

function invert3(m) {
  const [a, b, c, d, e, f, g, h, i] = m;
  const A = e * i - f * h,
    B = -(d * i - f * g),
    C = d * h - e * g;
  const det = a * A + b * B + c * C;
  return [
    A,
    -(b * i - c * h),
    b * f - c * e,
    B,
    a * i - c * g,
    -(a * f - c * d),
    C,
    -(a * h - b * g),
    a * e - b * d,
  ].map((v) => v / det);
}

// Applies a similarity ({ a, b, tx, ty }), an affine transform ({ m }) or a homography ({ h }).
function applySim(t, p) {
  if (t.h) return mapPoint(t.h, p);
  if (t.m) return [t.m[0] * p[0] + t.m[1] * p[1] + t.m[2], t.m[3] * p[0] + t.m[4] * p[1] + t.m[5]];
  return [t.a * p[0] - t.b * p[1] + t.tx, t.b * p[0] + t.a * p[1] + t.ty];
}

function invertSim(t) {
  if (t.h) return { h: invert3(t.h), scale: 1 / t.scale, angle: -t.angle };
  if (t.m) {
    const [a, c, tx, b, d, ty] = t.m;
    const det = a * d - b * c;
    const ia = d / det,
      ic = -c / det,
      ib = -b / det,
      id = a / det;
    const m = [ia, ic, -(ia * tx + ic * ty), ib, id, -(ib * tx + id * ty)];
    return { m, tx: m[2], ty: m[5], scale: 1 / t.scale, angle: -t.angle };
  }
  const d = t.a * t.a + t.b * t.b;
  const a = t.a / d,
    b = -t.b / d;
  return { a, b, tx: -(a * t.tx - b * t.ty), ty: -(b * t.tx + a * t.ty), scale: 1 / t.scale, angle: -t.angle };
}

module.exports = {
  convexHull,
  minAreaRect,
  boxCorners,
  normaliseBox,
  fitSimilarity,
  fitAffine,
  fitHomography,
  applySim,
  invertSim,
  multiply3,
  invert3,
  mapPoint,
};
