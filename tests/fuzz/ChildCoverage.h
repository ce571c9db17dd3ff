#pragma once

// What a reader child did, for the fuzzer in the parent: the child's copy of the coverage
// counters (merged into the parent's, so that the checks the child runs guide the
// search), whether a sanitizer reported an error in it, and whether it is gone.
//
// This file is built without coverage instrumentation: an instrumented one declares the
// linker's names of the counter section itself.

// Once, before any load: the memory the children share with the parent, and the hooks.
void watchReaderChildren();

#include <string>

// Around each load.
void beforeReaderChild();
// Merges the coverage of the child of the load that just ended; what went wrong with that
// child (a sanitizer's report, a child still there), or nothing.
std::string afterReaderChild();
