#include "workspace/workspace.h"

#include <cstring>
#include <type_traits>

// Static storage: zero before main() runs.
Workspace workspace;

static_assert(std::is_trivially_default_constructible_v<Workspace>, "zero bytes are a zero workspace");

void clear_workspace() { std::memset(static_cast<void*>(&workspace), 0, sizeof workspace); }
