// What the process undoes when SIGHUP, SIGINT, SIGQUIT or SIGTERM ends it:
// hooks that stop its work (children, say), then the removal of every
// registered temporary file and private directory.
//
// Contract:
// - RegisterCleanup() puts the handler in place for each of those signals
//   that neither has it nor is ignored (a signal the process ignores stays
//   ignored), and records the path in one of a fixed number of slots, so the
//   handler reads them without allocating or locking, on any thread.
// - On the signal the handler marks the process as stopping
//   (SignalCleanupStarted()), runs every hook in the order added, removes
//   each registered path (a file is unlinked; a directory loses its entries,
//   one level deep, and then itself), restores the action it found and
//   raises the signal again, so the process ends as the signal would have.
// - ReleaseCleanup() frees a slot; its owner removes or renames the path
//   itself. A handler that already took the slot is removing it.
#pragma once

#include <string>

#include "core/error.h"

namespace fs {

enum class CleanupKind { File, Dir };

// Registers `path` for removal on a fatal signal; returns the slot, or
// fails with "too many temporary files in use" when every slot is taken.
plinthor::Result<int> RegisterCleanup(const std::string& path, CleanupKind kind);
// Frees the slot (a negative slot is ignored).
void ReleaseCleanup(int slot);

// Adds a function the handler runs before it removes the paths; it must be
// async-signal-safe. Adding the same function twice keeps one. Installs the
// handler as RegisterCleanup does. Fails when the hook table is full.
plinthor::Status AddSignalHook(void (*hook)());

// True once the handler has begun: a writer that creates a file after this
// removes it itself (the handler may have swept already).
bool SignalCleanupStarted();

// Removes the entries of dir (one level) and then dir; only system calls.
void RemoveDirEntries(const char* dir);

}  // namespace fs
