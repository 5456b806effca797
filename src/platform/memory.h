#pragma once

#include <cstddef>

// Asks the system to back a large buffer that is about to be filled with large
// pages (Linux transparent huge pages where they are offered on request); the
// part of the buffer that covers whole large pages is advised, the rest and any
// refusal change nothing.
void AdviseLargeBuffer(void *data, std::size_t bytes);
