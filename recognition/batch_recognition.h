#pragma once

// A clerk's stack of cards: several dropped files or a folder recognised as
// one batch. Pictures go to the service at most two at a time, so that a slow
// machine stays responsive. Each picture's side is read from the picture;
// when all are read, the sides are paired into one record per person and
// filed in name order of their first picture, without moving the clerk's
// selection, so the clerk can select, correct and export while the batch
// runs. All functions run on the UI thread.

#include <cstddef>
#include <string>
#include <vector>

#include "platform/ui.h"

namespace recognition {

inline constexpr int BATCH_PICTURES_IN_FLIGHT = 2;

// Starts a batch of the paths (files and folders), unless one is running.
void start_batch_recognition(ui::Window& main_window, const std::vector<std::string>& paths);

// A picture already in memory, such as a scanner's page. `name` stands for
// it in the progress and the summary, in the file system's bytes as a file's
// name would be.
struct HeldPicture {
  std::string name;
  std::string bytes;
};

// Recognises the pictures as a batch of dropped files is recognised, without
// the size limit of dropped files: they were made here, not picked from a
// disk. `note` (program text, may be empty) heads the batch's summary. A
// batch that is running takes them on after its own pictures, so none is
// lost.
void start_batch_of_pictures(ui::Window& main_window, std::vector<HeldPicture> pictures,
                             const std::string& note);

// The pop-up menu's "批量识别…": a chooser of files or a folder, then a batch.
void choose_and_start_batch(ui::Window& main_window);

// No further picture is sent; those in flight are still filed, then the
// summary is shown.
void stop_batch_recognition();

bool batch_recognition_running();

// "正在批量识别 3/20：scan3.jpg"; `name` is program text.
std::string batch_progress_text(std::size_t number, std::size_t total, const std::string& name);

}  // namespace recognition
