// Start-up tuning of the C allocator for a short-lived process.
#pragma once

namespace plinthor {

// Prepares the heap for a process that builds a few megabytes of small
// objects and then exits: the heap grows in large steps and is not handed
// back before exit, large buffers come from it too, threads share it, and
// the kernel is asked to back it with transparent huge pages where it allows
// them. A heap of a few megabytes is then filled by a handful of page faults
// rather than one per 4 KiB page. Up to 4 MiB of address space (never
// touched, so no memory) is set aside to start on a fresh huge page. Costs a
// huge-page fault of its own, so call
// it once a command that builds such data is about to run, not for help
// texts or tiny inputs; does nothing in sanitizer builds.
void prepareHeap();

}  // namespace plinthor
