#pragma once

// The result box 编辑框_识别结果. It holds either a message or one record's
// labelled text, which the clerk may edit and write back with 修改数据. Every
// write to the box goes through here, so that one rule decides when the box
// may be replaced: while 修改数据 is enabled the box holds a record the clerk
// may be correcting, and only the clerk's own commands replace it; work that
// runs by itself (a batch, a scan) then stays out of it.

#include <optional>
#include <string>

#include "platform/ui.h"
#include "shell/records_model.h"

namespace shell {

// Replaces the box's text with a message of a command the clerk gave (a drop,
// a capture, a recognition's result). The box then holds no record, and
// 修改数据 is disabled: a correction must never read a message as fields.
void show_message(ui::Window& window, const std::string& text);

// Adds `text` at the end of the message the box holds.
void append_to_message(ui::Window& window, const std::string& text);

// Whether the box holds no record the clerk may be correcting.
bool result_box_free(const ui::Window& window);

// A message of work that runs by itself: shown only while the box is free.
// True when shown.
bool show_message_if_free(ui::Window& window, const std::string& text);

// A warning above whatever the box holds, before its first label, where a
// correction does not read it; a warning already on top is not repeated.
void put_note_on_top(ui::Window& window, const std::string& note);

// The labelled text of record `id`. 修改数据 is enabled when `correctable`
// (the record has its back side); otherwise it keeps its state.
void show_record_text(ui::Window& window, RecordId id, const std::string& text, bool correctable);

// The record whose labelled text the box shows; none after a message.
std::optional<RecordId> shown_record(const ui::Window& window);

// 修改数据 has been pressed and the box read: disabled until a record's
// text is shown again.
void end_correction(ui::Window& window);

}  // namespace shell
