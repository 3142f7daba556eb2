/*
 * Running a frame returns at once, leaving the scheduler's fields unchanged.
 */
#include "core/scheduler.h"

#include "core/machine.h"

namespace mivoda {

void Scheduler::run_frame() {}

}  // namespace mivoda
