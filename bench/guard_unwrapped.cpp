// The handing-over count where guard_handover.cpp is not linked: the plain build, which has no
// guard and so hands nothing over, and a guarded build whose linker cannot wrap (-1: not counted).
#include "bench/guard_commands.h"

#ifdef PW_BENCH_UNCOUNTED
long pw_bench::HandedOver() { return -1; }
#else
long pw_bench::HandedOver() { return 0; }
#endif
