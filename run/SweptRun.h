// The steps of a run without a report after both images are loaded (both
// filters, the difference, the final filter and the save), done in one
// sweep over the rows where the sweep applies (FilteredDifference).
#pragma once

#include "run/CommandLine.h"
#include "run/ImageSlots.h"

namespace malvedon {

// When the sweep applies to the loaded pair and the settings, performs the
// rest of the run with it, releases both slots, sets `status` to the run's
// status and returns true: the status, the difference file and what is said
// on standard error are those of the steps one by one. Returns false,
// changing nothing, when the steps must be taken one by one.
bool RunSweptSteps(const RunSettings& settings, ImageSlot& first, ImageSlot& second, int& status);

}  // namespace malvedon
