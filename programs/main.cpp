// zevo: the command-line program. All of its logic lives in the library;
// this only turns a fatal error into its message and exit status.
#include "programs/command_line.h"

int main(int argc, char** argv) { return zevo::RunCommandLine(argc, argv); }
