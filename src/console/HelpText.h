#pragma once

// Prints the help text on standard output.
void printhelp_local();
