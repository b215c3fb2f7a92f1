// Memory: a resident program gives back what a large piece of work used
// (reading or answering a long history), rather than keep it at rest.
#pragma once

namespace platform {

// Large blocks come straight from the system and go back to it when freed,
// whatever sizes came before. Called once, first thing in main.
void keepLargeBlocksApart();

// Returns freed memory to the system. Any thread; costs a few milliseconds,
// so it follows large work only.
void giveBackMemory();

} // namespace platform
