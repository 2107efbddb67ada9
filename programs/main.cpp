// zevo: the command-line program. All of its logic lives in the library;
// this only turns a fatal error into its message and exit status.
#include "programs/command_line.h"
#include "programs/standard_descriptors.h"

int main(int argc, char** argv) {
  if (!zevo::OpenClosedStandardDescriptors()) return 1;
  return zevo::RunCommandLine(argc, argv);
}
