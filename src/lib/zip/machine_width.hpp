#pragma once

namespace orvane::zip {

// How many threads extraction may keep busy at once: the machine's cores, at
// least one. Asked of the system once per process, as the answer is a file
// read and the decoders want it for each of tens of thousands of entries.
unsigned machine_width();

}
