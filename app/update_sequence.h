#pragma once
// The update's steps in one table: for each, the text shown before its work,
// the work (run on the worker) and where it goes on success.

#include <cstdint>
#include <vector>

#include "steps/step_guard.h"
#include "steps/update_job.h"

struct StepRow {
    int32_t step;
    const char* text;  // shown with showMessage before the work; null: the last text stays
    StepWork work;
    int32_t next;      // after StepOutcome::Next
};

// Steps 1 to 7, in the order they run. The failure end (step 8) has no work
// and no row: the sequencer keeps what the failed step showed.
std::vector<StepRow> UpdateSequence();
