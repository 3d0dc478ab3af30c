#pragma once

// How long a test waits for what is to come (a frame, a child's answer, a scan of a small
// fixture, a file on disk): long enough for a machine whose every core is busy with other
// work, so that only what never comes runs it out. Waits are for a condition; no test
// holds the machine's speed against a figure.
namespace Waits {

// Milliseconds.
inline constexpr int patient = 30'000;

} // namespace Waits
