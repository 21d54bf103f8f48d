/*
 * Entry point: passes the arguments to the host's run and returns its status.
 */
#include "host/app.h"

int main(int argc, char** argv) { return orlavin::host::run(argc, argv); }
