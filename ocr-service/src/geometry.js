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

// Applies a similarity ({ a, b, tx, ty }) or an affine transform ({ m }).
function applySim(t, p) {
  if (t.m) return [t.m[0] * p[0] + t.m[1] * p[1] + t.m[2], t.m[3] * p[0] + t.m[4] * p[1] + t.m[5]];
  return [t.a * p[0] - t.b * p[1] + t.tx, t.b * p[0] + t.a * p[1] + t.ty];
}

function invertSim(t) {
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

module.exports = { convexHull, minAreaRect, boxCorners, normaliseBox, fitSimilarity, fitAffine, applySim, invertSim };
