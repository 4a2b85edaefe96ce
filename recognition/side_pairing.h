#pragma once

// A batch's pictures to records: which back belongs to which front. Pairing
// follows how stacks come (a duplex scanner gives each back right after its
// front; a phone or a simplex scanner gives every front, then every back in
// the same order, or reversed when the stack was turned over; a photocopy
// page shows both sides) and what the cards say: a back whose bureau,
// issue date or validity term contradicts a front is never joined to it.
// Plain values in, records out.

#include <cstddef>
#include <vector>

#include "shell/records_model.h"

namespace recognition {

struct SideReading {
  enum class Kind {
    none,   // no card read: a failure, counted elsewhere
    front,  // front fields
    back,   // back fields
    page,   // both sides on one picture
  };
  Kind kind = Kind::none;
  shell::IdCardRecord fields;
};

struct PairedRecord {
  // The readings the record is made of, in scan order: a front and its back,
  // a page, or one side alone.
  std::vector<std::size_t> pictures;
  // The fields of its sides; a front left without a back in a batch that
  // read backs carries no_back_in_batch.
  shell::IdCardRecord record;
  bool complete = false;
};

// The records of the readings, in the order of their first picture.
std::vector<PairedRecord> pair_sides(const std::vector<SideReading>& readings);

}  // namespace recognition
