#include "cli/command_line.h"

namespace zevo {
int RunCommandLine(int, char**) { return 1; }
}  // namespace zevo
