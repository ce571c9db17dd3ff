#include "framework/ItkErrorPrint.h"

#include "itkMacro.h"

#include <cstdio>
#include <sstream>
#include <string>

void printItkError(const itk::ExceptionObject& error) {
  printItkError(error, std::string(), std::string());
}

void printItkError(const itk::ExceptionObject& error, const std::string& from,
                   const std::string& to) {
  std::ostringstream text;
  error.Print(text);
  std::string printed = text.str();
  if (!from.empty() && from != to)
    for (size_t at = printed.find(from); at != std::string::npos;
         at = printed.find(from, at + to.size()))
      printed.replace(at, from.size(), to);
  while (!printed.empty() && printed.back() == '\n')
    printed.pop_back();
  printed += '\n';
  std::fputs(printed.c_str(), stdout);
  std::fflush(stdout);
}
