#pragma once

namespace orlavin::host {

// The executable's one start-up operation: registers the window-state and logging
// facilities, builds the application context on a thread with an 8 MiB stack, starts the
// core, opens the window and runs the event loop until the user quits. Returns the exit
// status.
int run(int argc, char** argv);

}  // namespace orlavin::host
