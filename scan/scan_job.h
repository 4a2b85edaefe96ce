#pragma once

// One scan: the pages of a flatbed or a feeder, read off the UI thread, then
// recognised together as a batch, so that a duplex stack's sides pair as a
// dropped stack's do. Every function here runs on the UI thread.

#include <functional>
#include <string>
#include <utility>
#include <vector>

#include "platform/scanner.h"
#include "platform/ui.h"

namespace scan {

inline constexpr const char* NO_SCANNER_MESSAGE =
    "没有找到扫描仪。请确认扫描仪已连接并已安装驱动（SANE）。";

// "正在扫描第 3 页…"
std::string scanning_progress_text(int page_number);

// What the device said, in words for the clerk.
std::string scan_status_words(platform::ScanStatus status);

// How a scan ended, for the clerk: empty for a scan that read every page;
// otherwise why it stopped and, when pages were scanned, that they are still
// read.
std::string scan_end_text(platform::ScanStatus status, int pages_scanned);

struct ScanObserver {
  std::function<void(const std::string& progress)> progress;
  // The scan has ended. `handed_on` is true when pages went to recognition
  // (or the clerk cancelled); otherwise `message` says why nothing was
  // scanned.
  std::function<void(bool handed_on, const std::string& message)> ended;
};

// Starts scanning unless a scan is running (false then). The progress goes
// to the result box as well, unless the clerk is correcting a record there.
bool start_scan(ui::Window& main_window, platform::ScanRequest request, ScanObserver observer);

// The page being read is abandoned; those already scanned are still read.
void cancel_scan();

bool scan_running();

// Device options set on every scan after the clerk's choices, by SANE name:
// for tests (the virtual devices' picture and faults) and devices whose
// defaults do not suit.
void set_extra_scan_options(std::vector<std::pair<std::string, std::string>> options);

}  // namespace scan
