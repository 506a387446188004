// The blocks handed to the library. MallocTracked lists every block it returns with its size,
// label and the call that took it, until FreeTracked (or the host, for a result array or after
// an abort) frees it; the lists give the counts, the peaks and the leak report.
#pragma once

#include <cstdint>
#include <string>

namespace outline2d::host {

// Forgets a live block and frees it; false when the block is not live.
bool FreeTrackedBlock(void* block);

// Frees what a call of this thread left (its blocks are in this thread's shard).
void FreeBlocksOfCall(uint64_t owner);

// "N live block(s), B byte(s)", then one line per live block.
std::string TrackerReport();

}  // namespace outline2d::host
