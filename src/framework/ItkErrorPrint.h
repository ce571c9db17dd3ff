#pragma once

#include <string>

namespace itk {
class ExceptionObject;
}

// Prints an error raised by ITK on standard output in its printed form, ended by a single
// line end.
void printItkError(const itk::ExceptionObject& error);

// The same, with every `from` in the text shown as `to`: a file read under a private name
// is named as the user gave it.
void printItkError(const itk::ExceptionObject& error, const std::string& from,
                   const std::string& to);

// `text` with every `from` in it shown as `to`.
std::string withNameShown(std::string text, const std::string& from, const std::string& to);
