#include "cli/front_end.h"

#ifdef __MINGW32__
// The arguments are used as given: the C runtime must expand no wildcards.
extern "C" {
int _dowildcard = 0;
}
#endif

int main(int argc, char** argv) { run_front_end(argc, argv); }
