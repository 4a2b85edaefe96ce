#pragma once

// The small toolkit API that the subsystems see. Windows are built from fixed
// layout tables and their controls are found by name. Texts crossing this API
// are GB18030 bytes (the program's text); picture properties are image file bytes.
//
// Threads: windows, dialogs and the clipboard belong to the UI thread, and
// using them from another thread ends the program. Work off the UI thread
// goes through platform::run_in_background, which hands its results back.

#include <algorithm>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <utility>
#include <vector>

namespace ui {

enum class ControlKind {
  picture_box,
  label,
  edit_box,  // single line unless `multiline`
  group_box,
  radio_button,
  push_button,
  list_view,  // report mode, whole-row selection (one row unless `several_rows`), grid lines
  hyperlink,
  canvas,
  check_box,
  combo_box,  // a drop-down list to choose one item from
};

// Where a control goes when its window grows past the layout's size (a
// resizable window): it stays where the layout puts it, it takes the extra
// room (its right and bottom edges follow the window's), or it keeps its
// distance from the window's bottom edge.
enum class Anchoring { top_left, fill, bottom_left };

// How the clerk edits a list view's editable cells in place (those its
// TableSource offers). `on_f2`: F2 opens the current cell, Enter saves it,
// Esc drops the edit. `as_form`: the rows are a form's fields; typing opens
// the current cell, Enter saves it and moves to the next row, Tab and
// Shift+Tab move between rows.
enum class CellEditing { none, on_f2, as_form };

struct ControlLayout {
  std::string name;
  ControlKind kind = ControlKind::label;
  std::string parent;  // empty: the window's client area
  int x = 0;
  int y = 0;
  int width = 0;
  int height = 0;
  std::string text;
  bool visible = true;
  bool disabled = false;
  bool checked = false;
  bool multiline = false;  // edit boxes: multi-line with a vertical scroll bar
  bool read_only = false;  // edit boxes
  bool password = false;   // single-line edit boxes: the text shown as dots
  Anchoring anchoring = Anchoring::top_left;
  bool several_rows = false;                // list views: Shift and Ctrl select several rows
  CellEditing editing = CellEditing::none;  // list views
};

struct WindowLayout {
  std::string name;
  std::string caption;
  int width = 0;  // outer size, frame included
  int height = 0;
  bool frameless = false;
  bool minimise_box = true;
  bool close_on_escape = true;
  bool drag_background_moves = false;
  bool full_screen = false;  // covers the primary screen, canvas (0,0) at its top-left
  // The clerk may enlarge and maximise the window; it never gets smaller than
  // the layout's size, and the controls follow their anchoring.
  bool resizable = false;
  std::vector<ControlLayout> controls;
};

// The one way layouts are written: appends a control of the window's client
// area, or of the control `parent` for the child variant, and returns it so
// that the caller can set what differs from the defaults.
inline ControlLayout& add_control(WindowLayout& layout, const std::string& name, ControlKind kind,
                                  int x, int y, int width, int height,
                                  const std::string& text = {}) {
  ControlLayout control;
  control.name = name;
  control.kind = kind;
  control.x = x;
  control.y = y;
  control.width = width;
  control.height = height;
  control.text = text;
  layout.controls.push_back(control);
  return layout.controls.back();
}

inline ControlLayout& add_child_control(WindowLayout& layout, const std::string& parent,
                                        const std::string& name, ControlKind kind, int x, int y,
                                        int width, int height, const std::string& text = {}) {
  ControlLayout& control = add_control(layout, name, kind, x, y, width, height, text);
  control.parent = parent;
  return control;
}

struct ListColumn {
  std::string title;
  int width = 0;
  // When given, the column is never narrower than this text needs in the
  // list's font (at whatever scale the screen runs), also when widths are
  // restored.
  std::string fits = {};
};

// A table held outside the window, which a list view shows and follows. The
// source tells its listeners of every change, before and after it, so that a
// view repaints only the rows that changed.
class TableListener {
 public:
  virtual ~TableListener() = default;
  virtual void rows_about_to_be_inserted(int first, int last) = 0;
  virtual void rows_inserted() = 0;
  virtual void rows_about_to_be_removed(int first, int last) = 0;
  virtual void rows_removed() = 0;
  virtual void rows_changed(int first, int last) = 0;
  virtual void about_to_reset() = 0;
  virtual void reset() = 0;
};

class TableSource {
 public:
  virtual ~TableSource() = default;
  virtual int row_count() const = 0;
  virtual int column_count() const = 0;
  virtual std::string cell(int row, int column) const = 0;
  // Marks a cell for the clerk's attention with a warning colour and this
  // tooltip; empty for none.
  virtual std::string cell_warning(int row, int column) const = 0;
  // Cells the clerk may edit in place (see CellEditing); an edit the clerk
  // saved arrives in edit_cell, and the source tells its listeners of the
  // change as of any other.
  virtual bool editable(int /*row*/, int /*column*/) const { return false; }
  virtual void edit_cell(int /*row*/, int /*column*/, const std::string& /*text*/) {}

  void add_listener(TableListener* listener) { listeners_.push_back(listener); }
  void remove_listener(TableListener* listener) { std::erase(listeners_, listener); }

 protected:
  template <typename Call>
  void notify(Call call) {
    for (TableListener* listener : listeners_) call(*listener);
  }

 private:
  std::vector<TableListener*> listeners_;
};

// Key codes for on_key (the toolkit's own values).
inline constexpr int key_f3 = 0x01000032;
inline constexpr int key_delete = 0x01000007;
inline constexpr int key_page_down = 0x01000017;

// A box drawn over a picture box's picture, in pixels of the picture as it
// is shown upright (its EXIF orientation applied). The part outside the
// picture is not drawn. A highlighted box is drawn stronger than the others.
struct PictureMark {
  int left = 0;
  int top = 0;
  int width = 0;
  int height = 0;
  bool highlighted = false;
  bool operator==(const PictureMark&) const = default;
};

// The clerk's edits, undone newest first and redone. Each entry is an edit
// already made, with what undoes it and what makes it again.
class UndoStack {
 public:
  UndoStack();
  ~UndoStack();
  UndoStack(const UndoStack&) = delete;
  UndoStack& operator=(const UndoStack&) = delete;
  void push(std::function<void()> undo, std::function<void()> redo);
  // False when there was nothing to undo (redo).
  bool undo();
  bool redo();
  void clear();
  int count() const;

 private:
  struct Impl;
  std::unique_ptr<Impl> impl_;
};

enum class MouseAction { left_pressed, moved, left_released, right_pressed };

struct MouseEvent {
  MouseAction action;
  int x;  // canvas coordinates, logical pixels
  int y;
};

// An image on screen in device pixels, as a frozen snapshot to draw and to cut
// from. `device_pixel_ratio` is device pixels per logical pixel.
struct ScreenSnapshot {
  int width = 0;          // device pixels
  int height = 0;         // device pixels
  int logical_width = 0;  // the screen's size in logical pixels, as windows on it see it
  int logical_height = 0;
  double device_pixel_ratio = 1.0;
  int origin_x = 0;  // the screen's top-left in logical desktop coordinates
  int origin_y = 0;
  int bits_per_pixel = 32;
  std::vector<std::uint32_t> pixels;  // 0xAARRGGBB, row by row from the top
};

class Window {
 public:
  explicit Window(const WindowLayout& layout);
  // A secondary window of `owner`: the window manager keeps it above its
  // owner, and it ends with the owner.
  Window(const WindowLayout& layout, const Window& owner);
  ~Window();
  Window(const Window&) = delete;
  Window& operator=(const Window&) = delete;

  // Control properties.
  std::string text(const std::string& control) const;
  void set_text(const std::string& control, const std::string& text);
  void append_text(const std::string& control, const std::string& text);
  bool checked(const std::string& control) const;
  void set_checked(const std::string& control, bool checked);
  bool visible(const std::string& control) const;
  void set_visible(const std::string& control, bool visible);
  bool disabled(const std::string& control) const;
  void set_disabled(const std::string& control, bool disabled);
  // The picture box keeps the bytes as given and shows them when they decode,
  // as large as the box allows without changing their proportions. Setting
  // them takes the marks away.
  std::string picture(const std::string& control) const;
  void set_picture(const std::string& control, const std::string& bytes);
  std::vector<PictureMark> picture_marks(const std::string& control) const;
  void set_picture_marks(const std::string& control, const std::vector<PictureMark>& marks);
  void set_link_address(const std::string& control, const std::string& address);
  std::string link_address(const std::string& control) const;

  // Report-mode list views. Rows are 0-based positions; -1 means none.
  // A list view holds cells of its own, or shows a TableSource: then the rows
  // and cells are the source's, read through the operations below, and
  // changed only through the source. The source outlives the window.
  void show_table(const std::string& control, TableSource& source);
  void set_columns(const std::string& control, const std::vector<ListColumn>& columns);
  // The columns' widths as the clerk left them, in logical pixels; setting
  // takes as many as the list has columns, widths under 1 are left as they are.
  std::vector<int> column_widths(const std::string& control) const;
  void set_column_widths(const std::string& control, const std::vector<int>& widths);
  int add_row(const std::string& control);
  int row_count(const std::string& control) const;
  std::string cell(const std::string& control, int row, int column) const;
  void set_cell(const std::string& control, int row, int column, const std::string& text);
  void select_row(const std::string& control, int row);  // -1 clears the selection
  // The selected row when exactly one is selected; -1 when none or several
  // are, so that a command meant for one record never picks one of several.
  int selected_row(const std::string& control) const;
  std::vector<int> selected_rows(const std::string& control) const;  // ascending
  // The cell the clerk is on (keyboard focus within the list), when its row
  // is selected; -1, -1 otherwise. Selecting it selects its row alone.
  std::pair<int, int> current_cell(const std::string& control) const;
  void select_cell(const std::string& control, int row, int column);
  // Saves an edit the clerk has open in the list, as Enter would.
  void finish_editing(const std::string& control);
  void delete_row(const std::string& control, int row);
  // Marks a cell for the clerk's attention with a warning colour and a
  // tooltip; an empty tooltip takes the mark away.
  void set_cell_warning(const std::string& control, int row, int column,
                        const std::string& tooltip);
  std::string cell_warning(const std::string& control, int row, int column) const;

  // Drop-down lists: the items offered and the chosen one's index (-1 for
  // none). Replacing the items chooses the first, if any.
  void set_items(const std::string& control, const std::vector<std::string>& items);
  std::vector<std::string> items(const std::string& control) const;
  int chosen_item(const std::string& control) const;
  void choose_item(const std::string& control, int index);

  // Canvas: the background picture, a rectangle outline in the pen colour,
  // clearing back to the background.
  void set_canvas_background(const std::string& control, const ScreenSnapshot& snapshot);
  void set_canvas_pen(const std::string& control, std::uint32_t rgb);
  void clear_canvas(const std::string& control);
  void draw_rectangle(const std::string& control, int x1, int y1, int x2, int y2);

  // The window.
  void show_centred();
  // Shows the window with its frame's top-left at (x, y), logical desktop
  // pixels, where its title bar then lies on one screen's free area, whole in
  // height and wide enough to grab; a place on a screen no longer there, or
  // off its edge, gives the centred window.
  void show_at(int x, int y);
  void hide();
  void show();
  bool is_visible() const;
  void close();                // asks on_close_request first
  void run_modal();            // shows the window and returns when it has closed
  void move_to(int x, int y);  // outer frame position, logical desktop pixels
  int x() const;
  int y() const;

  // Events; handlers run on the UI thread.
  void on_clicked(const std::string& control, std::function<void()> handler);
  void on_right_click(const std::string& control, std::function<void()> handler);
  void on_mouse(const std::string& control, std::function<void(const MouseEvent&)> handler);
  void on_key(int qt_key, std::function<void()> handler);  // while this window is active
  // While the control itself has the keyboard focus (not a cell being edited).
  void on_key(const std::string& control, int qt_key, std::function<void()> handler);
  // List views: the selection or the current cell changed; a row was
  // double-clicked.
  void on_selection_changed(const std::string& control, std::function<void()> handler);
  void on_double_click(const std::string& control, std::function<void(int row)> handler);
  // A key combination in the toolkit's portable text ("Ctrl+Shift+S"), while
  // this window is active.
  void on_shortcut(const std::string& keys, std::function<void()> handler);
  // The clerk chose another item of a drop-down list (not when the program
  // sets the items or the choice).
  void on_item_chosen(const std::string& control, std::function<void()> handler);
  // The whole window as a drop target: the paths of all files dropped at once.
  void on_files_dropped(std::function<void(const std::vector<std::string>& paths)> handler);
  // The desktop's paste keys (Ctrl+V) while this window is active; a text box
  // with the focus keeps them for pasting text, unless the clipboard holds a
  // picture or copied files.
  void on_paste(std::function<void()> handler);
  // Asked before the window closes; false keeps it open.
  void on_close_request(std::function<bool()> handler);
  void on_destroyed(std::function<void()> handler);

  // Expires when the window closes or is destroyed. Taken on the UI thread
  // and checked there, it tells work handed back from another thread whether
  // its window is still there to receive it.
  std::weak_ptr<const void> lifetime() const;

  // For tests: the toolkit object behind the window (a QWidget*).
  void* native_handle() const;

 private:
  Window(const WindowLayout& layout, void* owner_widget);
  struct Impl;
  std::unique_ptr<Impl> impl_;
};

// A control name that names no control of the window, or a control of a kind
// the operation does not work on, is a programming error. Debug builds and
// the tests abort with the name in the message; release builds warn on
// standard error and the operation does nothing.
void set_abort_on_control_errors(bool abort);

// A pop-up menu at the mouse position; the chosen item's index, or -1.
int popup_menu(const std::vector<std::string>& items);

// A menu item with what it does, kept together so that adding an item
// cannot shift another item's action.
struct MenuItem {
  std::string text;
  std::function<void()> action;  // empty: the item does nothing
};
// Shows the items as a pop-up menu and runs the chosen item's action.
void popup_menu(const std::vector<MenuItem>& items);

enum class MessageButtons { ok, ok_cancel };

// The program's message box: caption "温馨提示：", no owner, no icon, modal.
// True only when the user pressed OK; closing the box counts as Cancel.
bool message_box(const std::string& text, MessageButtons buttons);

// A question whose answers are buttons of their own, in the program's
// message box style (caption "温馨提示：", no owner, modal). The index of the
// chosen button; -1 when the box was closed (close box or Esc).
int choice_box(const std::string& text, const std::vector<std::string>& choices);
using ChoiceBoxAnswerer =
    std::function<int(const std::string& text, const std::vector<std::string>& choices)>;
void set_choice_box_answerer(ChoiceBoxAnswerer answerer);

// Tests answer message boxes and pop-up menus without a person. While an
// answerer is set no box or menu is shown; it receives what would be shown.
using MessageBoxAnswerer = std::function<bool(const std::string& text, MessageButtons buttons)>;
void set_message_box_answerer(MessageBoxAnswerer answerer);
using PopupMenuAnswerer = std::function<int(const std::vector<std::string>& items)>;
void set_popup_menu_answerer(PopupMenuAnswerer answerer);

// What the clipboard offers to a paste: the local files a file manager
// copied (paths in the file system's bytes), else a picture as PNG file
// bytes; both empty when it holds neither.
struct ClipboardContent {
  std::vector<std::string> file_paths;
  std::string picture;
};
ClipboardContent clipboard_content();

// A chooser for the pictures of a batch: several files, or the folder it
// shows. The chosen paths (the file system's bytes); empty when cancelled.
std::vector<std::string> choose_files_or_folder(const std::string& caption);
// A chooser for one folder, opening at `start` (the file system's bytes);
// the chosen folder, empty when cancelled. Tests answer it as the one above.
std::string choose_folder(const std::string& caption, const std::string& start);
// Tests answer the chooser without a person, as they answer message boxes.
using FileChooserAnswerer = std::function<std::vector<std::string>(const std::string& caption)>;
void set_file_chooser_answerer(FileChooserAnswerer answerer);

// Waits `milliseconds` while window messages keep being processed.
void wait_processing_events(int milliseconds);

// Queues `task` to run on the UI thread when its event loop takes it, and
// returns at once; from any thread.
void post_to_ui_thread(std::function<void()> task);
bool on_ui_thread();

// The toolkit's application object; created once by main() before any window.
class Application {
 public:
  Application(int& argc, char** argv);
  ~Application();
  Application(const Application&) = delete;
  Application& operator=(const Application&) = delete;
  int exec();  // dispatches messages until quit()
};

void quit(int exit_code = 0);

}  // namespace ui
