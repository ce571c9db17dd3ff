// scan_parameters_local on any argument list: the input is split into
// arguments at zero bytes.

#include "console/CommandLine.h"
#include "framework/RunState.h"

#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  // The program name, then one empty argument: empty input gives argc 2, and "a\0b" gives
  // "ob4console", "a", "b".
  std::vector<std::string> texts(1, "ob4console");
  texts.emplace_back();
  for (size_t k = 0; k < size; ++k) {
    if (data[k] == 0)
      texts.emplace_back();
    else
      texts.back().push_back(static_cast<char>(data[k]));
  }
  std::vector<char*> argv;
  for (std::string& text : texts)
    argv.push_back(text.data());
  argv.push_back(nullptr);

  // The settings are process globals; resetting them starts each input from nothing left by the
  // previous one.
  algorithm = input = inr = ing = inb = ina = itree = output = parameter = nullptr;
  fiducial_x = fiducial_y = fiducial_z = kFiducialNotGiven;
  verbose = isprinthelp = false;
  threads = 0;
  parameterList.clear();

  const int argc = static_cast<int>(texts.size());
  const int stop = scan_parameters_local(argc, argv.data());
  if (stop < 0 || stop > argc)
    std::abort();
  // Every text setting points into the argument list.
  for (const char* text : {algorithm, input, inr, ing, inb, ina, itree, output})
    if (text != nullptr && std::strlen(text) > size)
      std::abort();
  return 0;
}
