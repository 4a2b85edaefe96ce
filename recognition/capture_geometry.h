#pragma once

// Where a rectangle dragged on the capture overlay lies in the frozen screen
// image. Two spaces meet here and nowhere else:
//
//  - canvas space: logical pixels, as the pointer events report them. The
//    overlay covers the primary screen exactly, so canvas (0,0) is that
//    screen's top-left corner wherever the screen sits on the desktop; the
//    screen's desktop origin therefore never enters the cut.
//  - snapshot space: device pixels of the frozen screen image, (0,0) at its
//    top-left. One logical pixel covers `device pixel ratio` device pixels
//    (1, 1.25, 1.5, 2 ...).
//
// The scale is derived from the frozen image's real size against the canvas's
// logical size, not taken from a reported ratio, so that the cut always
// matches what the overlay shows.
//
// Before that, a picture of the whole desktop (what the desktop portal gives)
// is split into screens. Its space is
//
//  - desktop picture space: device pixels of a picture that shows a logical
//    desktop area, (0,0) at the area's top-left. A compositor renders the
//    whole desktop at one scale, that of its densest screen, so a screen of
//    ratio 1 beside one of ratio 2 fills twice its logical size there.

namespace recognition {

struct CanvasRect {  // canvas space, logical pixels
  int x = 0;
  int y = 0;
  int width = 0;
  int height = 0;
};

struct SnapshotRect {  // snapshot space, device pixels
  int x = 0;
  int y = 0;
  int width = 0;
  int height = 0;
};

struct PixelSize {
  int width = 0;
  int height = 0;
};

struct DesktopRect {  // logical desktop coordinates
  int x = 0;
  int y = 0;
  int width = 0;
  int height = 0;
};

// The inside of the one-pixel outline drawn from `press` to `release` (canvas
// space), whichever way the drag went: the outline's own pixels are left out,
// so a drag from (100,100) to (300,200) gives (101,101) and 198 x 98. Width or
// height is below 1 when the outline has no inside.
CanvasRect inside_of_outline(int press_x, int press_y, int release_x, int release_y);

// The snapshot pixels that show `area` of a canvas of logical size `canvas`,
// the snapshot being `snapshot` device pixels large. Each edge is mapped on
// its own and rounded to the nearest device pixel, so that neighbouring areas
// share their edges and a whole-canvas area gives the whole image. The result
// is clipped to the image; its width or height is 0 when nothing is left.
SnapshotRect canvas_to_snapshot(CanvasRect area, PixelSize canvas, PixelSize snapshot);

// The pixels of a desktop picture that show `screen`, the picture being
// `picture` device pixels large and showing the logical desktop `area`. The
// scale comes from the picture's real size against the area; each edge is
// rounded to the nearest pixel. Empty (width 0) when the screen does not lie
// wholly inside the area, or when the picture's width and height give
// different scales: then it is not a picture of this desktop.
SnapshotRect screen_in_desktop_picture(DesktopRect screen, DesktopRect area, PixelSize picture);

}  // namespace recognition
