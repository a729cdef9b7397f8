// The memory reserve: address space held back while a script runs, given up the moment an
// allocation fails, so that the error path (the "Out of memory" error, a script's except part,
// the log line) has room while the script still holds all the rest.
#pragma once

namespace kolvane {

// Holds the reserve again where it is not held (after it was given up). Allocates; when that
// fails the reserve stays given up, and nothing is raised.
void ArmMemoryReserve() noexcept;

// Gives the reserve up. Allocates nothing; safe from any thread.
void ReleaseMemoryReserve() noexcept;

// Makes every failing operator new give the reserve up before it raises std::bad_alloc. Once
// per process; later calls change nothing.
void InstallMemoryReserveHandler() noexcept;

}  // namespace kolvane
