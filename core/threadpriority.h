#pragma once
// Timing threads (the link thread, the Command Sequence and Scope workers) do little but wait and hand
// frames on, so they may run ahead of ordinary threads: without it a loaded machine delays their
// wake-up by whole scheduler slices.

// Raises the calling thread: a real-time priority where the system grants one, else a lower nice
// value, else leaves it as it is.
void raiseCurrentThreadPriority();
