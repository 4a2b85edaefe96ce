#pragma once

// One recognition: the picture in the picture box goes to the OCR service and
// comes back as text in the result box and as a new or completed row.

#include "platform/ui.h"

namespace recognition {

// Starts recognize_current_image on a thread of its own and returns at once.
// The window must outlive the job.
void start_recognition(ui::Window& main_window);

// The job itself; all its effects are on the window's controls.
void recognize_current_image(ui::Window& main_window);

// How many jobs are running now; tests wait for them to end.
int running_recognitions();

}  // namespace recognition
