// Zeroed memory for the large tables that the check fills at random: taken straight from the
// system, which hands it out zeroed, in large pages where it can, so that a lookup in a table
// larger than the caches costs no page walk.
#pragma once

#include <cstddef>

namespace kavro {

// `bytes` zeroed bytes, or null when the system has none to give.
void* takeZeroedPages(std::size_t bytes);
// Gives back what takeZeroedPages(bytes) gave.
void giveBackPages(void* pages, std::size_t bytes);

}  // namespace kavro
