#pragma once
// Timing threads (the link thread, the Command Sequence and Scope workers) do little but wait and hand
// frames on, so they may run ahead of ordinary threads: without it a loaded machine delays their
// wake-up by whole scheduler slices.
//
// They also share one processor core. A paced worker's send is a hand-off to the link thread; when
// the link thread sleeps on another core, waking it takes an inter-processor interrupt, and on a
// virtual machine the sender's core can then be given to the woken one for a host time slice
// (about 3 ms here, on one tick in ten). Woken on the sender's own core, the link thread simply
// runs as soon as the worker goes back to its wait, a few microseconds later.

#include <vector>

// Raises the calling thread (a real-time priority where the system grants one, else a lower nice
// value, else as it is) and keeps it on the timing core (the last core the process may use), where
// the system allows it.
void setUpTimingThread();
// Only the first half of that: the calling thread runs ahead of ordinary threads, on any core.
void raiseThreadPriority();
// The cores the process may use, in ascending order; empty where the system does not tell.
std::vector<int> processCores();
// Keeps the calling thread on `core`, where the system allows it.
void keepOnCore(int core);
