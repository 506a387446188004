// The command line: `outline2d mesh` and `outline2d demo`, their options and exit statuses.
#pragma once

namespace outline2d::tool {

// Runs the tool; returns the exit status (0 done, 1 the library failed, 2 refused).
int RunCommandLine(int argc, char** argv);

}  // namespace outline2d::tool
