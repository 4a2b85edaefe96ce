#pragma once

// Scanners, through SANE: the devices it finds, the few options a clerk
// chooses (source, resolution, colour mode) and the pages a scan delivers.
// Nothing outside the implementation sees a SANE type.
//
// Threads: every call here may block for seconds (a network scanner, a
// feeder pulling paper), so callers run them off the UI thread. Calls are
// serialised inside: SANE backends are not written for two threads at once.
// Only ScanControl::cancel is meant to be called while a scan runs.
//
// Texts are the device's own (ASCII in practice), not program text.

#include <atomic>
#include <functional>
#include <memory>
#include <string>
#include <utility>
#include <vector>

namespace platform {

// What SANE said, in our words; the caller decides what to tell the clerk.
enum class ScanStatus {
  good,
  cancelled,
  no_scanner,     // the device is not there (unplugged, or never was)
  device_busy,    // another program has it
  jammed,         // paper jam in the feeder
  no_documents,   // the feeder is empty
  cover_open,     // the cover or the feeder's door is open
  io_error,       // the connection failed while talking to it
  no_memory,      // the device or the driver ran out of memory
  access_denied,  // the device refused us (permissions, a locked scanner)
  unsupported,    // the device refused a setting or an operation
  failed,         // anything else SANE reports
};

struct ScannerDevice {
  std::string name;         // SANE's device name, e.g. "genesys:libusb:001:004"
  std::string description;  // "Canon LiDE 220", for the clerk
};

enum class ScanSourceKind { flatbed, feeder, duplex_feeder };

struct ScanSource {
  std::string name;  // the device's value for its "source" option
  ScanSourceKind kind = ScanSourceKind::flatbed;
};

struct ScannerOptions {
  // Empty when the device has no choice of source: it scans as it is.
  std::vector<ScanSource> sources;
  // Resolutions in dpi, ascending. A device that takes any value in a range
  // offers the usual steps within it.
  std::vector<int> resolutions;
  // The device's values for its "mode" option ("Color", "Gray", "Lineart").
  std::vector<std::string> modes;
};

// What kind of source a device calls by this name. Drivers name sources
// freely ("ADF Duplex", "Automatic Document Feeder", "Flatbed", "Normal"):
// whatever is not recognisably a feeder scans one page.
ScanSourceKind scan_source_kind(const std::string& source_name);

struct ScanRequest {
  std::string device;
  std::string source;  // empty: the device's own default
  int resolution = 300;
  std::string mode;  // empty: the device's own default
  // Further options by SANE name, set after the others, as text in the
  // option's own type ("yes"/"no", a number, a word); for devices whose
  // defaults do not suit, and for tests (the pnm device's file name).
  std::vector<std::pair<std::string, std::string>> extra_options;
};

// One page as the device delivered it: rows from the top, each
// `bytes_per_line` long; samples of `depth` bits (1, 8 or 16; 16-bit
// samples in the machine's byte order), `channels` 1 (grey) or 3 (RGB
// interleaved). At depth 1 a set bit is black, as SANE defines line art.
struct ScannedPage {
  int width = 0;
  int height = 0;
  int depth = 8;
  int channels = 1;
  int bytes_per_line = 0;
  std::string samples;
};

// Lets the UI thread stop a running scan. Shared between the UI thread and
// the scanning thread.
class ScanControl {
 public:
  virtual ~ScanControl() = default;
  // Any thread, any time: the page being read is abandoned; pages already
  // delivered stay delivered.
  virtual void cancel() = 0;
  bool cancelled() const { return cancelled_.load(); }

 protected:
  std::atomic<bool> cancelled_{false};
};

std::shared_ptr<ScanControl> make_scan_control();

// The devices SANE finds now. Empty when there are none, or SANE itself
// cannot start.
std::vector<ScannerDevice> find_scanners();

// The device's choices; `status` is not good when it could not be opened.
ScannerOptions scanner_options(const std::string& device, ScanStatus& status);

struct ScanCallbacks {
  std::function<void(int page_number)> page_started;   // 1 for the first page
  std::function<void(ScannedPage page)> page_scanned;  // a whole page
};

// Scans one page from a flatbed, or from a feeder until it is empty. Each
// whole page goes to `page_scanned` as soon as it is read. The result is
// good when every page was read (an empty feeder after the first page is the
// normal end), cancelled when `control` was cancelled, otherwise what went
// wrong; pages delivered before a failure or a cancel are whole and remain
// the caller's.
ScanStatus scan_pages(const ScanRequest& request, ScanControl& control,
                      const ScanCallbacks& callbacks);

}  // namespace platform
