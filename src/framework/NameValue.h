#pragma once

#include <string>

// One parameter: a declared default or a "-p" setting from the command line.
struct NameValue {
  std::string name;
  std::string value;
};
