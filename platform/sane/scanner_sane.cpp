// Scanning through SANE, in one file: every SANE call must go through the one
// lock of SaneLibrary below, and keeping the library's handles, options and
// page reading together keeps that lock out of every other file's reach.

#include "platform/scanner.h"

#include <sane/sane.h>
#include <sane/saneopts.h>
#include <signal.h>

#include <algorithm>
#include <array>
#include <cctype>
#include <charconv>
#include <cmath>
#include <mutex>
#include <optional>
#include <string_view>

namespace platform {
namespace {

// SANE is started once per process and stopped at its end; backends keep
// state (USB enumeration, network discovery) that a restart would redo.
// Every SANE call goes through this one lock: the standard promises nothing
// about two threads in one backend.
class SaneLibrary {
 public:
  static SaneLibrary& instance() {
    static SaneLibrary library;
    return library;
  }
  std::mutex& mutex() { return mutex_; }
  // Under the lock.
  bool started() {
    if (!tried_) {
      tried_ = true;
      // Many backends read the device on a thread of their own that writes
      // into a pipe; a scan ended early closes the pipe under it. The write
      // must fail with EPIPE rather than end the program with SIGPIPE, as
      // SANE asks of its frontends. A handler someone else installed stays.
      struct sigaction current = {};
      if (sigaction(SIGPIPE, nullptr, &current) == 0 && current.sa_handler == SIG_DFL)
        signal(SIGPIPE, SIG_IGN);
      SANE_Int version = 0;
      started_ = sane_init(&version, nullptr) == SANE_STATUS_GOOD;
    }
    return started_;
  }
  ~SaneLibrary() {
    // A scan still running on a detached thread at the program's end keeps
    // SANE: stopping it under the backend's feet would crash the exit.
    if (started_ && mutex_.try_lock()) {
      sane_exit();
      mutex_.unlock();
    }
  }

 private:
  SaneLibrary() = default;
  std::mutex mutex_;
  bool tried_ = false;
  bool started_ = false;
};

// Statuses newer backends return, which sane.h shows only to backends: the
// lamp still warming up, and a scanner locked for transport.
constexpr int kStatusWarmingUp = 12;
constexpr int kStatusHardwareLocked = 13;

ScanStatus status_of(SANE_Status status) {
  switch (static_cast<int>(status)) {
    case SANE_STATUS_GOOD:
    case SANE_STATUS_EOF:
      return ScanStatus::good;
    case SANE_STATUS_CANCELLED:
      return ScanStatus::cancelled;
    case SANE_STATUS_DEVICE_BUSY:
    case kStatusWarmingUp:
      return ScanStatus::device_busy;
    case SANE_STATUS_JAMMED:
      return ScanStatus::jammed;
    case SANE_STATUS_NO_DOCS:
      return ScanStatus::no_documents;
    case SANE_STATUS_COVER_OPEN:
      return ScanStatus::cover_open;
    case SANE_STATUS_IO_ERROR:
      return ScanStatus::io_error;
    case SANE_STATUS_NO_MEM:
      return ScanStatus::no_memory;
    case SANE_STATUS_ACCESS_DENIED:
    case kStatusHardwareLocked:
      return ScanStatus::access_denied;
    case SANE_STATUS_UNSUPPORTED:
    case SANE_STATUS_INVAL:
      return ScanStatus::unsupported;
    default:
      return ScanStatus::failed;
  }
}

struct HandleCloser {
  void operator()(void* handle) const { sane_close(handle); }
};
using DeviceHandle = std::unique_ptr<void, HandleCloser>;

// Opening by a name the backends do not know gives INVAL: the device is gone.
DeviceHandle open_device(const std::string& name, ScanStatus& status) {
  SANE_Handle handle = nullptr;
  const SANE_Status opened = sane_open(name.c_str(), &handle);
  if (opened != SANE_STATUS_GOOD || !handle) {
    status = opened == SANE_STATUS_INVAL ? ScanStatus::no_scanner : status_of(opened);
    if (status == ScanStatus::good) status = ScanStatus::failed;
    return nullptr;
  }
  status = ScanStatus::good;
  return DeviceHandle(handle);
}

struct FoundOption {
  SANE_Int number = 0;
  const SANE_Option_Descriptor* descriptor = nullptr;
};

std::optional<FoundOption> find_option(SANE_Handle handle, std::string_view name) {
  for (SANE_Int number = 1;; ++number) {
    const SANE_Option_Descriptor* descriptor = sane_get_option_descriptor(handle, number);
    if (!descriptor) return std::nullopt;
    if (descriptor->name && name == descriptor->name) return FoundOption{number, descriptor};
  }
}

bool usable(const FoundOption& option) {
  return SANE_OPTION_IS_ACTIVE(option.descriptor->cap) &&
         SANE_OPTION_IS_SETTABLE(option.descriptor->cap);
}

std::vector<std::string> string_choices(SANE_Handle handle, std::string_view name) {
  std::vector<std::string> choices;
  const auto option = find_option(handle, name);
  if (!option || !SANE_OPTION_IS_ACTIVE(option->descriptor->cap) ||
      option->descriptor->type != SANE_TYPE_STRING ||
      option->descriptor->constraint_type != SANE_CONSTRAINT_STRING_LIST) {
    return choices;
  }
  for (const SANE_String_Const* value = option->descriptor->constraint.string_list; *value;
       ++value) {
    choices.emplace_back(*value);
  }
  return choices;
}

// The steps scanning programs offer; a device that takes a range gets those
// inside it.
constexpr std::array<int, 9> kUsualResolutions = {75, 100, 150, 200, 240, 300, 400, 600, 1200};

std::vector<int> resolution_choices(SANE_Handle handle) {
  std::vector<int> choices;
  const auto option = find_option(handle, SANE_NAME_SCAN_RESOLUTION);
  if (!option || !SANE_OPTION_IS_ACTIVE(option->descriptor->cap)) return choices;
  const SANE_Option_Descriptor& descriptor = *option->descriptor;
  const bool fixed = descriptor.type == SANE_TYPE_FIXED;
  if (!fixed && descriptor.type != SANE_TYPE_INT) return choices;
  const auto dpi = [fixed](SANE_Word word) {
    return fixed ? static_cast<int>(std::lround(SANE_UNFIX(word))) : static_cast<int>(word);
  };
  if (descriptor.constraint_type == SANE_CONSTRAINT_WORD_LIST) {
    const SANE_Word* list = descriptor.constraint.word_list;
    for (SANE_Word i = 1; i <= list[0]; ++i) choices.push_back(dpi(list[i]));
  } else if (descriptor.constraint_type == SANE_CONSTRAINT_RANGE) {
    const int low = dpi(descriptor.constraint.range->min);
    const int high = dpi(descriptor.constraint.range->max);
    for (int usual : kUsualResolutions)
      if (usual >= low && usual <= high) choices.push_back(usual);
  }
  std::sort(choices.begin(), choices.end());
  choices.erase(std::unique(choices.begin(), choices.end()), choices.end());
  choices.erase(
      std::remove_if(choices.begin(), choices.end(), [](int value) { return value <= 0; }),
      choices.end());
  return choices;
}

SANE_Status set_option(SANE_Handle handle, const FoundOption& option, void* value) {
  SANE_Int info = 0;
  return sane_control_option(handle, option.number, SANE_ACTION_SET_VALUE, value, &info);
}

std::optional<long> whole_number(std::string_view text) {
  long value = 0;
  const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
  if (error != std::errc() || end != text.data() + text.size()) return std::nullopt;
  return value;
}

// Sets an option from its text form. An option the device does not have, or
// has switched off, is left alone: drivers differ and a missing choice is no
// reason to refuse the scan. A value the device refuses is.
ScanStatus set_option_text(SANE_Handle handle, std::string_view name, const std::string& text) {
  const auto option = find_option(handle, name);
  if (!option || !usable(*option)) return ScanStatus::good;
  const SANE_Option_Descriptor& descriptor = *option->descriptor;
  SANE_Status status = SANE_STATUS_INVAL;
  switch (descriptor.type) {
    case SANE_TYPE_BOOL: {
      SANE_Bool value = text == "yes" || text == "true" || text == "1" ? SANE_TRUE : SANE_FALSE;
      status = set_option(handle, *option, &value);
      break;
    }
    case SANE_TYPE_INT:
    case SANE_TYPE_FIXED: {
      if (descriptor.size != static_cast<SANE_Int>(sizeof(SANE_Word))) break;
      const auto number = whole_number(text);
      if (!number) break;
      SANE_Word value = descriptor.type == SANE_TYPE_FIXED ? SANE_FIX(static_cast<double>(*number))
                                                           : static_cast<SANE_Word>(*number);
      status = set_option(handle, *option, &value);
      break;
    }
    case SANE_TYPE_STRING: {
      if (descriptor.size <= 0 || text.size() >= static_cast<std::size_t>(descriptor.size)) break;
      std::string value = text;
      value.resize(static_cast<std::size_t>(descriptor.size), '\0');
      status = set_option(handle, *option, value.data());
      break;
    }
    case SANE_TYPE_BUTTON:
      status = set_option(handle, *option, nullptr);
      break;
    default:
      break;
  }
  return status_of(status);
}

ScanStatus apply_request(SANE_Handle handle, const ScanRequest& request) {
  // Source first: it may change which resolutions and modes there are.
  std::vector<std::pair<std::string, std::string>> settings;
  if (!request.source.empty()) settings.emplace_back(SANE_NAME_SCAN_SOURCE, request.source);
  if (!request.mode.empty()) settings.emplace_back(SANE_NAME_SCAN_MODE, request.mode);
  if (request.resolution > 0)
    settings.emplace_back(SANE_NAME_SCAN_RESOLUTION, std::to_string(request.resolution));
  settings.insert(settings.end(), request.extra_options.begin(), request.extra_options.end());
  for (const auto& [name, value] : settings) {
    const ScanStatus status = set_option_text(handle, name, value);
    if (status != ScanStatus::good) return status;
  }
  return ScanStatus::good;
}

class SaneScanControl : public ScanControl {
 public:
  void cancel() override {
    cancelled_ = true;
    // sane_cancel may be called while another thread waits in sane_read:
    // the standard allows it even from a signal handler.
    std::lock_guard lock(mutex_);
    if (handle_) sane_cancel(handle_);
  }
  void attach(SANE_Handle handle) {
    std::lock_guard lock(mutex_);
    handle_ = handle;
  }

 private:
  std::mutex mutex_;
  SANE_Handle handle_ = nullptr;
};

// Keeps the handle reachable for a cancel while the scan runs.
class Attached {
 public:
  Attached(ScanControl& control, SANE_Handle handle)
      : control_(dynamic_cast<SaneScanControl*>(&control)) {
    if (control_) control_->attach(handle);
  }
  ~Attached() {
    if (control_) control_->attach(nullptr);
  }
  Attached(const Attached&) = delete;
  Attached& operator=(const Attached&) = delete;

 private:
  SaneScanControl* control_;
};

struct Frame {
  SANE_Parameters parameters{};
  std::string bytes;
};

ScanStatus read_frame(SANE_Handle handle, ScanControl& control, Frame& frame) {
  if (sane_get_parameters(handle, &frame.parameters) != SANE_STATUS_GOOD) return ScanStatus::failed;
  if (frame.parameters.bytes_per_line <= 0) return ScanStatus::unsupported;
  if (frame.parameters.lines > 0) {
    frame.bytes.reserve(static_cast<std::size_t>(frame.parameters.lines) *
                        static_cast<std::size_t>(frame.parameters.bytes_per_line));
  }
  std::array<SANE_Byte, 65536> buffer{};
  for (;;) {
    SANE_Int length = 0;
    const SANE_Status status =
        sane_read(handle, buffer.data(), static_cast<SANE_Int>(buffer.size()), &length);
    if (length > 0) frame.bytes.append(reinterpret_cast<const char*>(buffer.data()), length);
    if (status == SANE_STATUS_EOF) break;
    if (control.cancelled()) return ScanStatus::cancelled;
    if (status != SANE_STATUS_GOOD) return status_of(status);
  }
  return control.cancelled() ? ScanStatus::cancelled : ScanStatus::good;
}

// Whole lines only: a device that stops early (or a hand scanner that never
// said how long the page is) gives the lines it sent.
int whole_lines(const Frame& frame) {
  return static_cast<int>(frame.bytes.size() /
                          static_cast<std::size_t>(frame.parameters.bytes_per_line));
}

// A three-pass scanner sends red, green and blue as frames of their own;
// the page is their samples interleaved.
std::optional<ScannedPage> interleave(const std::vector<Frame>& frames) {
  const Frame* bands[3] = {nullptr, nullptr, nullptr};
  for (const Frame& frame : frames) {
    switch (frame.parameters.format) {
      case SANE_FRAME_RED:
        bands[0] = &frame;
        break;
      case SANE_FRAME_GREEN:
        bands[1] = &frame;
        break;
      case SANE_FRAME_BLUE:
        bands[2] = &frame;
        break;
      default:
        return std::nullopt;
    }
  }
  if (!bands[0] || !bands[1] || !bands[2]) return std::nullopt;
  const int depth = bands[0]->parameters.depth;
  if (depth != 8 && depth != 16) return std::nullopt;
  const int sample_bytes = depth / 8;
  ScannedPage page;
  page.depth = depth;
  page.channels = 3;
  page.width = bands[0]->parameters.pixels_per_line;
  page.height = whole_lines(*bands[0]);
  for (const Frame* band : bands) {
    if (band->parameters.depth != depth || band->parameters.pixels_per_line != page.width)
      return std::nullopt;
    page.height = std::min(page.height, whole_lines(*band));
  }
  page.bytes_per_line = page.width * 3 * sample_bytes;
  page.samples.resize(static_cast<std::size_t>(page.bytes_per_line) *
                      static_cast<std::size_t>(page.height));
  for (int y = 0; y < page.height; ++y) {
    for (int band = 0; band < 3; ++band) {
      const char* source = bands[band]->bytes.data() +
                           static_cast<std::size_t>(y) *
                               static_cast<std::size_t>(bands[band]->parameters.bytes_per_line);
      char* target = page.samples.data() + static_cast<std::size_t>(y) * page.bytes_per_line;
      for (int x = 0; x < page.width; ++x) {
        std::copy_n(source + x * sample_bytes, sample_bytes,
                    target + (x * 3 + band) * sample_bytes);
      }
    }
  }
  return page;
}

ScanStatus read_page(SANE_Handle handle, ScanControl& control, ScannedPage& page) {
  std::vector<Frame> frames;
  for (;;) {
    Frame frame;
    const ScanStatus status = read_frame(handle, control, frame);
    if (status != ScanStatus::good) return status;
    const bool last = frame.parameters.last_frame == SANE_TRUE;
    frames.push_back(std::move(frame));
    if (last || frames.size() == 3) break;
    const SANE_Status next = sane_start(handle);
    if (next != SANE_STATUS_GOOD) return status_of(next);
  }
  const Frame& first = frames.front();
  const SANE_Frame format = first.parameters.format;
  if (frames.size() == 1 && (format == SANE_FRAME_GRAY || format == SANE_FRAME_RGB)) {
    const int depth = first.parameters.depth;
    if (depth != 1 && depth != 8 && depth != 16) return ScanStatus::unsupported;
    page.depth = depth;
    page.channels = format == SANE_FRAME_RGB ? 3 : 1;
    page.width = first.parameters.pixels_per_line;
    page.height = whole_lines(first);
    page.bytes_per_line = first.parameters.bytes_per_line;
    page.samples = std::move(frames.front().bytes);
    page.samples.resize(static_cast<std::size_t>(page.bytes_per_line) *
                        static_cast<std::size_t>(page.height));
  } else if (auto joined = interleave(frames)) {
    page = std::move(*joined);
  } else {
    return ScanStatus::unsupported;
  }
  if (page.width <= 0 || page.height <= 0) return ScanStatus::failed;
  return ScanStatus::good;
}

std::string lower(std::string text) {
  std::transform(text.begin(), text.end(), text.begin(),
                 [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
  return text;
}

}  // namespace

ScanSourceKind scan_source_kind(const std::string& source_name) {
  const std::string name = lower(source_name);
  if (name.find("duplex") != std::string::npos) return ScanSourceKind::duplex_feeder;
  for (const char* feeder : {"adf", "feeder", "automatic document", "sheetfed", "sheet-fed"})
    if (name.find(feeder) != std::string::npos) return ScanSourceKind::feeder;
  return ScanSourceKind::flatbed;
}

std::shared_ptr<ScanControl> make_scan_control() { return std::make_shared<SaneScanControl>(); }

std::vector<ScannerDevice> find_scanners() {
  SaneLibrary& library = SaneLibrary::instance();
  std::lock_guard lock(library.mutex());
  std::vector<ScannerDevice> found;
  if (!library.started()) return found;
  const SANE_Device** devices = nullptr;
  if (sane_get_devices(&devices, SANE_FALSE) != SANE_STATUS_GOOD || !devices) return found;
  for (const SANE_Device** device = devices; *device; ++device) {
    ScannerDevice entry;
    entry.name = (*device)->name ? (*device)->name : "";
    std::string description;
    for (const char* part : {(*device)->vendor, (*device)->model}) {
      if (!part || !*part || std::string_view(part) == "Noname") continue;
      if (!description.empty()) description += ' ';
      description += part;
    }
    entry.description = description.empty() ? entry.name : description;
    if (!entry.name.empty()) found.push_back(std::move(entry));
  }
  return found;
}

ScannerOptions scanner_options(const std::string& device, ScanStatus& status) {
  SaneLibrary& library = SaneLibrary::instance();
  std::lock_guard lock(library.mutex());
  ScannerOptions options;
  if (!library.started()) {
    status = ScanStatus::no_scanner;
    return options;
  }
  const DeviceHandle handle = open_device(device, status);
  if (!handle) return options;
  for (const std::string& source : string_choices(handle.get(), SANE_NAME_SCAN_SOURCE))
    options.sources.push_back({source, scan_source_kind(source)});
  options.resolutions = resolution_choices(handle.get());
  options.modes = string_choices(handle.get(), SANE_NAME_SCAN_MODE);
  return options;
}

ScanStatus scan_pages(const ScanRequest& request, ScanControl& control,
                      const ScanCallbacks& callbacks) {
  SaneLibrary& library = SaneLibrary::instance();
  std::lock_guard lock(library.mutex());
  if (!library.started()) return ScanStatus::no_scanner;
  ScanStatus status = ScanStatus::good;
  const DeviceHandle handle = open_device(request.device, status);
  if (!handle) return status;
  status = apply_request(handle.get(), request);
  if (status != ScanStatus::good) return status;
  const bool feeder = scan_source_kind(request.source) != ScanSourceKind::flatbed;
  const Attached attached(control, handle.get());
  for (int page_number = 1;; ++page_number) {
    if (control.cancelled()) {
      status = ScanStatus::cancelled;
      break;
    }
    if (callbacks.page_started) callbacks.page_started(page_number);
    const SANE_Status started = sane_start(handle.get());
    // An empty feeder after the first page is how a stack ends.
    if (started == SANE_STATUS_NO_DOCS && page_number > 1) break;
    if (started != SANE_STATUS_GOOD) {
      status = control.cancelled() ? ScanStatus::cancelled : status_of(started);
      break;
    }
    ScannedPage page;
    status = read_page(handle.get(), control, page);
    if (status != ScanStatus::good) break;
    if (callbacks.page_scanned) callbacks.page_scanned(std::move(page));
    if (!feeder) break;
  }
  // Ends the scan on the device (a feeder stops pulling paper) before the
  // handle is closed.
  sane_cancel(handle.get());
  return status;
}

}  // namespace platform
