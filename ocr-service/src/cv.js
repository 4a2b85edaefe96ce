'use strict';
// OpenCV (compiled to WebAssembly), loaded once. Its matrices live on the WebAssembly heap and
// are not collected: every Mat made is deleted by whoever made it (see withMats).

let ready = null;

// Answers the OpenCV module once it is ready. The module is an Emscripten thenable whose `then`
// never settles when a promise adopts it, so that `then` is taken off before it is handed out.
function loadCv() {
  if (!ready) {
    ready = new Promise((resolve) => {
      const cv = require('@techstark/opencv-js');
      const done = () => {
        delete cv.then;
        resolve(cv);
      };
      if (cv.Mat) done();
      else cv.onRuntimeInitialized = done;
    });
  }
  return ready;
}

// Runs fn(track) where track(mat) registers a Mat for deletion once fn has finished, however it
// finishes.
function withMats(fn) {
  const mats = [];
  const track = (m) => {
    mats.push(m);
    return m;
  };
  try {
    return fn(track);
  } finally {
    for (const m of mats) if (!m.isDeleted()) m.delete();
  }
}

module.exports = { loadCv, withMats };
