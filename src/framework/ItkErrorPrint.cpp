#include "framework/ItkErrorPrint.h"

#include "itkMacro.h"

#include <cstdio>
#include <sstream>
#include <string>

void printItkError(const itk::ExceptionObject& error) {
  std::ostringstream text;
  error.Print(text);
  std::string printed = text.str();
  while (!printed.empty() && printed.back() == '\n')
    printed.pop_back();
  printed += '\n';
  std::fputs(printed.c_str(), stdout);
  std::fflush(stdout);
}
