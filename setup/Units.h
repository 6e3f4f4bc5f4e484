// The program's units in their start-up order; shut-down runs in reverse.
#pragma once

namespace Marrowind {

struct UnitEntry {
    const char* name;
    void (*initialize)();
    void (*finalize)();
};

// Runs every unit's start-up in order. When one raises, the units already
// started are shut down again (in reverse) and the error goes on.
void InitializeUnits();
// Shuts down the started units in reverse order; never raises.
void FinalizeUnits() noexcept;

} // namespace Marrowind
