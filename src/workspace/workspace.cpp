#include "workspace/workspace.h"

// Static storage: zero-initialised before main() runs.
Workspace workspace;
