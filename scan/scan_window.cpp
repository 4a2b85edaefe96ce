/*
 * Drives the scan window. open_scan_window builds the window and a ScanWindowState kept in one
 * shared slot, then a background search fills the scanner list; choosing a scanner refills the
 * source, resolution and mode lists, and 扫描 builds a ScanRequest from the chosen positions, saves
 * the choices and calls start_scan. Callbacks hold the state only weakly and also check that it is
 * still the current one, so results for a closed or replaced window are dropped. Each combo box
 * lists its values in the order of the vectors in state.scanners, because a chosen position is
 * used directly as an index into them.
 */
#include "scan/scan_window.h"

#include <memory>
#include <optional>
#include <vector>

#include "notices/secondary_window.h"
#include "platform/scanner.h"
#include "platform/thread.h"
#include "scan/scan_choices.h"
#include "scan/scan_job.h"
#include "shell/control_names.h"
#include "shell/result_box.h"

namespace scan {
namespace {

using namespace scan_window;

// One found device with what it offers; `usable` is false when it could not
// be opened to ask (busy with another program, gone since).
struct FoundScanner {
  platform::ScannerDevice device;
  platform::ScannerOptions options;
  // The status scanner_options reported; anything but good makes the device unusable.
  platform::ScanStatus status = platform::ScanStatus::good;
};

// What the window knows, on the UI thread.
struct ScanWindowState {
  std::shared_ptr<ui::Window> window;
  // Where pages go for recognition and where a missing scanner is also reported.
  ui::Window* main_window = nullptr;
  std::string settings_path;
  // Loaded when the window opens and replaced on every press of 扫描.
  ScanChoices remembered;
  std::vector<FoundScanner> scanners;
};

// Holds at most one state; opening the window while it is not visible replaces it.
std::shared_ptr<ScanWindowState>& the_state() {
  static std::shared_ptr<ScanWindowState> state;
  return state;
}

const FoundScanner* chosen_scanner(const ScanWindowState& state) {
  const int index = state.window->chosen_item(组合框_扫描仪);
  // -1, or a position beyond the list, gives nullptr, so callers do nothing before scanners are
  // shown.
  if (index < 0 || index >= static_cast<int>(state.scanners.size())) return nullptr;
  return &state.scanners[static_cast<std::size_t>(index)];
}

void set_choosing(ui::Window& window, bool enabled) {
  for (const std::string& control : {组合框_扫描仪, 组合框_来源, 组合框_分辨率, 组合框_颜色模式})
    window.set_disabled(control, !enabled);
  window.set_disabled(按钮_扫描, !enabled);
}

// The lists of the chosen device, each with the remembered value where it
// offers it.
void show_device_choices(ScanWindowState& state) {
  ui::Window& window = *state.window;
  const FoundScanner* scanner = chosen_scanner(state);
  std::vector<std::string> sources, resolutions, modes;
  if (scanner) {
    for (const auto& source : scanner->options.sources) sources.push_back(source_label(source));
    for (int dpi : scanner->options.resolutions)
      resolutions.push_back(std::to_string(dpi) + " dpi");
    for (const auto& mode : scanner->options.modes) modes.push_back(mode_label(mode));
  }
  window.set_items(组合框_来源, sources);
  window.set_items(组合框_分辨率, resolutions);
  window.set_items(组合框_颜色模式, modes);
  if (!scanner) return;
  // The labels were built in offered order, so the preferred index picks the matching item.
  window.choose_item(组合框_来源,
                     preferred_source(scanner->options.sources, state.remembered.source));
  window.choose_item(组合框_分辨率, preferred_resolution(scanner->options.resolutions,
                                                         state.remembered.resolution));
  window.choose_item(组合框_颜色模式,
                     preferred_mode(scanner->options.modes, state.remembered.mode));
  // An unusable device still shows its lists, but 扫描 stays off and the status explains why.
  const bool usable = scanner->status == platform::ScanStatus::good;
  window.set_text(标签_扫描状态, usable ? "" : scan_status_words(scanner->status));
  window.set_disabled(按钮_扫描, !usable);
}

void show_scanners(ScanWindowState& state, std::vector<FoundScanner> scanners) {
  ui::Window& window = *state.window;
  state.scanners = std::move(scanners);
  // The combo boxes stay disabled as the layout made them.
  if (state.scanners.empty()) {
    window.set_text(标签_扫描状态, NO_SCANNER_MESSAGE);
    window.set_disabled(按钮_扫描, true);
    // Said in the result box too, where every other failure is told.
    shell::show_message_if_free(*state.main_window, NO_SCANNER_MESSAGE);
    return;
  }
  std::vector<std::string> names;
  int chosen = 0;
  for (std::size_t i = 0; i < state.scanners.size(); ++i) {
    const platform::ScannerDevice& device = state.scanners[i].device;
    // A description equal to the device name is shown once; otherwise the name follows it in
    // brackets.
    names.push_back(device.description == device.name
                        ? device.name
                        : device.description + "（" + device.name + "）");
    // A later match overrides an earlier one; with no match the first device is chosen.
    if (device.name == state.remembered.device) chosen = static_cast<int>(i);
  }
  // Enabled before the items are filled and chosen.
  set_choosing(window, true);
  window.set_items(组合框_扫描仪, names);
  window.choose_item(组合框_扫描仪, chosen);
  window.set_text(标签_扫描状态, "");
  show_device_choices(state);
}

void find_scanners_off_ui_thread(const std::shared_ptr<ScanWindowState>& state) {
  std::weak_ptr<ScanWindowState> weak = state;
  platform::run_in_background(
      [] {
        std::vector<FoundScanner> found;
        for (platform::ScannerDevice& device : platform::find_scanners()) {
          FoundScanner scanner;
          // The name is read here before device is moved from on the next line; status is filled
          // through the second argument.
          scanner.options = platform::scanner_options(device.name, scanner.status);
          scanner.device = std::move(device);
          found.push_back(std::move(scanner));
        }
        return found;
      },
      [weak](std::vector<FoundScanner> found) {
        const auto state = weak.lock();
        // Dropped when the window has gone or a newer opening replaced this state.
        if (state && the_state() == state) show_scanners(*state, std::move(found));
      },
      weak);
}

void start_scanning(const std::shared_ptr<ScanWindowState>& state) {
  ui::Window& window = *state->window;
  const FoundScanner* scanner = chosen_scanner(*state);
  if (!scanner) return;
  // The slot clears only when the previous scan's result returns, so 扫描 can come before then and
  // is turned away.
  if (scan_running()) {
    window.set_text(标签_扫描状态, "上一次扫描正在结束，请稍候再按“扫描”。");
    return;
  }
  platform::ScanRequest request;
  request.device = scanner->device.name;
  // The offered value at the chosen position, or nullopt when nothing valid is chosen, which
  // leaves that request field unchanged.
  const auto pick = [&window]<typename T>(const std::string& control,
                                          const std::vector<T>& offered) -> std::optional<T> {
    const int index = window.chosen_item(control);
    if (index < 0 || index >= static_cast<int>(offered.size())) return std::nullopt;
    return offered[static_cast<std::size_t>(index)];
  };
  if (const auto source = pick(组合框_来源, scanner->options.sources))
    request.source = source->name;
  if (const auto dpi = pick(组合框_分辨率, scanner->options.resolutions)) request.resolution = *dpi;
  if (const auto mode = pick(组合框_颜色模式, scanner->options.modes)) request.mode = *mode;
  // Saved before scanning starts, so the choices are kept even if the scan fails; a failed write
  // is ignored.
  state->remembered = {request.device, request.source, request.resolution, request.mode};
  remember_scan_choices(state->settings_path, state->remembered);

  std::weak_ptr<ScanWindowState> weak = state;
  ScanObserver observer;
  // Progress only needs the state alive; the end also requires it to be current.
  observer.progress = [weak](const std::string& text) {
    if (const auto state = weak.lock()) state->window->set_text(标签_扫描状态, text);
  };
  observer.ended = [weak](bool handed_on, const std::string& message) {
    const auto state = weak.lock();
    if (!state || the_state() != state) return;
    if (handed_on) {
      // Closing is the only path out once pages go to recognition or the clerk cancelled.
      state->window->close();
      return;
    }
    // Nothing was scanned: the clerk may put it right (close the cover,
    // load the feeder) and press 扫描 again.
    state->window->set_text(标签_扫描状态, message);
    set_choosing(*state->window, true);
  };
  // The controls stay off until the scan ends with nothing scanned or the window closes.
  set_choosing(window, false);
  window.set_text(标签_扫描状态, scanning_progress_text(1));
  start_scan(*state->main_window, request, observer);
}

}  // namespace

ui::WindowLayout scan_window_layout() {
  using ui::add_control;
  using ui::ControlKind;
  // A 440 by 262 window titled for scanning from a scanner.
  ui::WindowLayout layout = notices::secondary_window_layout(ScanWindow, "从扫描仪扫描", 440, 262);
  add_control(layout, 标签_扫描仪, ControlKind::label, 12, 16, 80, 26, "扫描仪：");
  // The combo boxes and 扫描 start disabled; show_scanners enables them once devices are found.
  add_control(layout, 组合框_扫描仪, ControlKind::combo_box, 96, 16, 324, 26).disabled = true;
  add_control(layout, 标签_来源, ControlKind::label, 12, 50, 80, 26, "来源：");
  add_control(layout, 组合框_来源, ControlKind::combo_box, 96, 50, 324, 26).disabled = true;
  add_control(layout, 标签_分辨率, ControlKind::label, 12, 84, 80, 26, "分辨率：");
  add_control(layout, 组合框_分辨率, ControlKind::combo_box, 96, 84, 150, 26).disabled = true;
  add_control(layout, 标签_颜色模式, ControlKind::label, 12, 118, 80, 26, "颜色：");
  add_control(layout, 组合框_颜色模式, ControlKind::combo_box, 96, 118, 150, 26).disabled = true;
  // Its text stays until the search ends.
  add_control(layout, 标签_扫描状态, ControlKind::label, 12, 152, 408, 44, "正在查找扫描仪……");
  add_control(layout, 按钮_扫描, ControlKind::push_button, 228, 206, 92, 28, "扫描").disabled =
      true;
  add_control(layout, 按钮_取消, ControlKind::push_button, 328, 206, 92, 28, "取消");
  return layout;
}

ui::Window& open_scan_window(ui::Window& main_window, const std::string& settings_path) {
  auto& state = the_state();
  // A visible window is only brought forward; otherwise a fresh state replaces the old one, and
  // any search still running for the old one is dropped.
  if (state && state->window->is_visible()) {
    state->window->show();
    return *state->window;
  }
  state = std::make_shared<ScanWindowState>();
  state->window = std::make_shared<ui::Window>(scan_window_layout(), main_window);
  state->main_window = &main_window;
  state->settings_path = settings_path;
  // Read once for each opening.
  state->remembered = remembered_scan_choices(settings_path);
  ui::Window& window = *state->window;
  std::weak_ptr<ScanWindowState> weak = state;
  window.on_item_chosen(组合框_扫描仪, [weak] {
    if (const auto state = weak.lock()) show_device_choices(*state);
  });
  window.on_clicked(按钮_扫描, [weak] {
    if (const auto state = weak.lock()) start_scanning(state);
  });
  // 取消 stops a running scan (its pages are still read) or closes the
  // window; closing the window any other way does the same.
  window.on_clicked(按钮_取消, [weak] {
    const auto state = weak.lock();
    if (!state) return;
    if (scan_running()) {
      cancel_scan();
      state->window->set_text(标签_扫描状态, "正在取消扫描……");
    } else {
      state->window->close();
    }
  });
  // Closing is always allowed; a running scan is cancelled, and pages already scanned still reach
  // recognition through the main window.
  window.on_close_request([] {
    cancel_scan();
    return true;
  });
  // Covers a window destroyed without a close request.
  window.on_destroyed([] { cancel_scan(); });
  window.show_centred();
  // Started after showing, so the searching text is visible while devices answer.
  find_scanners_off_ui_thread(state);
  return window;
}

}  // namespace scan
