#pragma once

namespace itk {
class ExceptionObject;
}

// Prints an error raised by ITK on standard output in its printed form, ended by a single
// line end.
void printItkError(const itk::ExceptionObject& error);
