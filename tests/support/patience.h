// How long the tests wait. A wait for what must come ends as soon as it
// has come, so it can be long enough for a machine loaded by other work;
// only a failing test spends it all. A watch for what must not come costs
// its whole length every time, so it stays short.
#pragma once

// For bytes from a far end, the ticks that show them, a port's open or
// close seen from the far end.
constexpr int kPatienceMs = 10000;

// For bytes that must not arrive.
constexpr int kQuietMs = 100;
