/*
 * Defines the runner's virtual destructor out of line, anchoring its vtable here.
 */
#include "CommandRunner.h"

CommandRunner::~CommandRunner() = default;
