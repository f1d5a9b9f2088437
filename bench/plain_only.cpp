// The courier bench's counts and costs of the couriers, in the plain build, which has none.
#include "bench/courier_commands.h"

long pw_bench::HandedCalls() { return 0; }
long pw_bench::LateCalls() { return 0; }
void pw_bench::AwaitCouriers() {}
bool pw_bench::TimeCouriers(int, CourierCosts*) { return false; }
