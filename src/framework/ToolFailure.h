#pragma once

#include <stdexcept>
#include <string>

// The driver's last line on standard error when a tool failed.
constexpr char kToolFailedLine[] = "Executing: Error - the method returned false";

// Ends the running tool as failed (exit 9): a parameter that cannot be read or a
// result that cannot be written. The text, when not empty, is the one-line
// message for standard error.
class ToolFailure : public std::runtime_error {
public:
  explicit ToolFailure(const std::string& message) : std::runtime_error(message) {}
};
