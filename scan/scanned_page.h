#pragma once

// A scanner's page made into a picture the recognition service takes: the
// device's raw samples (grey, colour or line art, 8 or 16 bits) as a JPEG
// whose longer side stays within what the service reads.

#include <optional>
#include <string>

#include "platform/imaging.h"
#include "platform/scanner.h"

namespace scan {

// The longer side the service reads: 4096 pixels, as the cloud service
// documents for older accounts and the bundled service enforces. A 300-dpi
// A4 page (2480 x 3508) fits whole; a 600-dpi one is halved.
inline constexpr int MAX_PAGE_SIDE = 4096;

// By how much a page of this size is reduced in each direction: the smallest
// whole factor that brings both sides within `max_side`.
int page_reduction(int width, int height, int max_side = MAX_PAGE_SIDE);

// The page's pixels, each output pixel the average of a square of
// `reduction` x `reduction` samples. nullopt when the page's size does not
// match its samples, or its depth or channels are none we know.
std::optional<platform::Picture> page_picture(const platform::ScannedPage& page, int reduction);

// The page as JPEG bytes for recognition; nullopt when it cannot be made.
std::optional<std::string> page_jpeg(const platform::ScannedPage& page);

}  // namespace scan
