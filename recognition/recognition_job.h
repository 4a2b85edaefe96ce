#pragma once

// One recognition: a picture goes to the OCR service and comes back as text
// in the result box and as a new or completed record.
//
// start_recognition (UI thread: shows the picture, takes the snapshot) ->
// recognise (worker thread, no widgets) -> apply_recognition_outcome (UI
// thread, one queued call).

#include <string>

#include "platform/ui.h"
#include "recognition/recognition_outcome.h"

namespace recognition {

// UI thread. Shows `picture` in the picture box and the status line, takes
// the snapshot and reads the picture in the background; returns at once. The
// outcome is applied only while the window is still open.
// `fit_to_size_limit`: the picture is a dropped file over the size limit, to
// be scaled down to fit before it is sent.
void start_recognition(ui::Window& main_window, std::string picture,
                       bool fit_to_size_limit = false);

// UI thread: what the job needs besides its picture, read once when it
// starts: the window's choices, the selected record and the token.
RecognitionSnapshot take_recognition_snapshot(const ui::Window& main_window, std::string picture);

// Any thread: encode, post, parse. Touches no widget. A token it had to renew
// is kept for later jobs.
RecognitionOutcome recognise(const RecognitionSnapshot& snapshot);

// UI thread: the record and the result box as the outcome says.
void apply_recognition_outcome(ui::Window& main_window, const RecognitionOutcome& outcome);

// How many jobs have started and not yet been applied (or dropped); tests
// wait for them to end.
int running_recognitions();

}  // namespace recognition
