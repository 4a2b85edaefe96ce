#pragma once

// The cards a record was read from, as the clerk checks the record against
// them: which picture shows a field's side, and where on it each field was
// read.

#include <optional>
#include <utility>
#include <vector>

#include "platform/ui.h"
#include "shell/record_checks.h"
#include "shell/record_fields.h"
#include "shell/records_model.h"

namespace shell {

// The picture that shows `side` of the card: the latest one read of that
// side, or of a page that holds both.
std::optional<RecordPicture> picture_of_side(const std::vector<RecordPicture>& pictures,
                                             CardSide side);

// Where the fields of `side` lie on the picture, in field order, as its
// field boxes say. A field without a box, or whose box is not four numbers
// with a width and a height, is left out; boxes that reach past the picture
// are cut where the picture box draws them.
std::vector<std::pair<FieldMember, ui::PictureMark>> field_boxes(const RecordPicture& picture,
                                                                 CardSide side);

// Shows the card of the selected row in MainWindow's picture box, with the
// selected field's box: the front, or the back when a back field's cell is
// selected. A row without that picture, or no row, leaves the box empty.
void show_selected_picture(ui::Window& window);

}  // namespace shell
