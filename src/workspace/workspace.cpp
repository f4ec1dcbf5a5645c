#include "workspace/workspace.h"

// Static storage: zero before main() runs.
Workspace workspace;
