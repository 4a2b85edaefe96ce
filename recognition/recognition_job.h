#pragma once

// One recognition: the picture in the picture box goes to the OCR service and
// comes back as text in the result box and as a new or completed record.
//
// take_recognition_snapshot (UI thread) -> recognise (worker thread, no
// widgets) -> apply_recognition_outcome (UI thread, one queued call).

#include "platform/ui.h"
#include "recognition/recognition_outcome.h"

namespace recognition {

// UI thread. Shows the status line, takes the snapshot and runs the job in
// the background; returns at once. The outcome is applied only while the
// window is still open.
// `fit_to_size_limit`: the picture is a dropped file over the size limit, to
// be scaled down to fit before it is sent.
void start_recognition(ui::Window& main_window, bool fit_to_size_limit = false);

// UI thread: what the job needs, read once when it starts.
RecognitionSnapshot take_recognition_snapshot(const ui::Window& main_window);

// Any thread: encode, post, parse. Touches no widget.
RecognitionOutcome recognise(const RecognitionSnapshot& snapshot);

// UI thread: the result box, the record and the access token as the outcome
// says.
void apply_recognition_outcome(ui::Window& main_window, const RecognitionOutcome& outcome);

// How many jobs have started and not yet been applied (or dropped); tests
// wait for them to end.
int running_recognitions();

}  // namespace recognition
