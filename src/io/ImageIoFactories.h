#pragma once

// Registers the image formats this program reads and writes, each once, in the
// order in which ITK asks them to take a file. Safe to call again.
void registerImageIoFactories();
