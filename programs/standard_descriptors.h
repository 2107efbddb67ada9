// Descriptors 0, 1 and 2 that the program was started without. A file that
// the program opens takes the lowest free descriptor: with standard output
// closed, the output file would become the console and the statistics
// would be written into it. Each closed one is opened on /dev/null first,
// as careful Unix programs do.
#pragma once

namespace zevo {

// False when /dev/null cannot be opened (nothing can then be reported).
bool OpenClosedStandardDescriptors();

}  // namespace zevo
