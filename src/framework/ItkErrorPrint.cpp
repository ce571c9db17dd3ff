/*
 * Prints ITK exceptions on standard output, optionally replacing a file name inside the text, and
 * ends the output with exactly one line end, flushed at once.
 */
#include "framework/ItkErrorPrint.h"

#include "itkMacro.h"

#include <cstdio>
#include <sstream>
#include <string>

void printItkError(const itk::ExceptionObject& error) {
  printItkError(error, std::string(), std::string());
}

std::string withNameShown(std::string text, const std::string& from, const std::string& to) {
  // An empty `from` is skipped; the search resumes after each inserted `to`, so a `to` that
  // contains `from` is not scanned again.
  if (!from.empty() && from != to)
    for (size_t at = text.find(from); at != std::string::npos; at = text.find(from, at + to.size()))
      text.replace(at, from.size(), to);
  return text;
}

void printItkError(const itk::ExceptionObject& error, const std::string& from,
                   const std::string& to) {
  std::ostringstream text;
  error.Print(text);
  std::string printed = withNameShown(text.str(), from, to);
  while (!printed.empty() && printed.back() == '\n')
    printed.pop_back();
  printed += '\n';
  std::fputs(printed.c_str(), stdout);
  std::fflush(stdout);
}
