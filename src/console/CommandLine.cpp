/*
 * Reads argv into the global run settings through one table of options, each pointing at the
 * setting it fills. An argument is first matched whole against a short or long text; failing that,
 * a value option may be joined to its value by '='. After each accepted argument, a pending -p
 * text is moved into parameterList, so every -p counts in order. Reading stops at the first
 * argument it cannot take.
 */
#include "console/CommandLine.h"

#include "framework/RunState.h"

#include <cerrno>
#include <cstdint>
#include <cstdlib>
#include <cstring>

namespace {

enum class OptionKind { Flag, Text, Number };

struct Option {
  const char* shortText;
  const char* longText;
  OptionKind kind;
  const char** text;
  int32_t* number;
  bool* flag;
};

// Each entry sets exactly the one pointer that matches its kind: text for Text, number for Number,
// flag for Flag.
const Option kOptions[] = {
    {"-a", "--algorithm", OptionKind::Text, &algorithm, nullptr, nullptr},
    {"-i", "--input", OptionKind::Text, &input, nullptr, nullptr},
    {"-inr", "--input-red", OptionKind::Text, &inr, nullptr, nullptr},
    {"-ing", "--input-green", OptionKind::Text, &ing, nullptr, nullptr},
    {"-inb", "--input-blue", OptionKind::Text, &inb, nullptr, nullptr},
    {"-ina", "--input-alpha", OptionKind::Text, &ina, nullptr, nullptr},
    {"-t", "--input-tree", OptionKind::Text, &itree, nullptr, nullptr},
    {"-o", "--output", OptionKind::Text, &output, nullptr, nullptr},
    {"-p", "--set-parameter", OptionKind::Text, &parameter, nullptr, nullptr},
    {"-x", "--fiducial-x", OptionKind::Number, nullptr, &fiducial_x, nullptr},
    {"-y", "--fiducial-y", OptionKind::Number, nullptr, &fiducial_y, nullptr},
    {"-z", "--fiducial-z", OptionKind::Number, nullptr, &fiducial_z, nullptr},
    {"-v", "--verbose", OptionKind::Flag, nullptr, nullptr, &verbose},
    {"-n", "--num-threads", OptionKind::Number, nullptr, &threads, nullptr},
    {"/?", "--help", OptionKind::Flag, nullptr, nullptr, &isprinthelp},
};

const Option* exactOption(const char* argument) {
  // Takes the first entry whose short or long text equals the whole argument, so "/?" and "--help"
  // are matched only this way.
  for (const Option& option : kOptions)
    if (std::strcmp(argument, option.shortText) == 0 || std::strcmp(argument, option.longText) == 0)
      return &option;
  return nullptr;
}

bool startsWith(const char* text, const char* prefix) {
  return std::strncmp(text, prefix, std::strlen(prefix)) == 0;
}

// The value option whose short or long text is the longest prefix of the
// argument, so that -inr=x is the red channel and not -i.
const Option* joinedOption(const char* argument) {
  const Option* best = nullptr;
  size_t bestLength = 0;
  for (const Option& option : kOptions) {
    if (option.kind == OptionKind::Flag)
      continue;
    // For "--input-red=x", both "--input" (7 characters) and "--input-red" (11) are prefixes; the
    // longer one wins.
    for (const char* text : {option.shortText, option.longText}) {
      size_t length = std::strlen(text);
      if (length > bestLength && startsWith(argument, text)) {
        best = &option;
        bestLength = length;
      }
    }
  }
  return best;
}

// A pending "-p" text becomes a parameterList entry: name before the first '=',
// value after it; without '=' both are the whole text.
void takePendingParameter() {
  if (parameter == nullptr)
    return;
  // "Sigma=1" gives name "Sigma" and value "1"; only the first '=' splits, so "A=b=c" gives value
  // "b=c".
  const char* equals = std::strchr(parameter, '=');
  if (equals == nullptr)
    parameterList.push_back({parameter, parameter});
  else
    parameterList.push_back({std::string(parameter, equals), std::string(equals + 1)});
  // Clearing the pointer keeps the same text from being added again after the next argument.
  parameter = nullptr;
}

} // namespace

bool readNumberOption(const char* text, int32_t* value) {
  char* end = nullptr;
  errno = 0;
  // Base 0 picks decimal, hexadecimal or octal from the prefix; the range is checked on the 64-bit
  // result before narrowing.
  long long parsed = std::strtoll(text, &end, 0);
  if (end == text || errno == ERANGE || parsed < INT32_MIN || parsed > INT32_MAX)
    return false;
  *value = static_cast<int32_t>(parsed);
  return true;
}

int scan_parameters_local(int argc, char** argv) {
  for (int position = 1; position < argc; ++position) {
    char* argument = argv[position];
    if (const Option* option = exactOption(argument)) {
      if (option->kind == OptionKind::Flag) {
        *option->flag = true;
      } else {
        // A value option as the last argument has no value, and argc is returned.
        if (position + 1 >= argc)
          return argc;
        const char* value = argv[position + 1];
        if (option->kind == OptionKind::Number) {
          // A bad number is reported at the value's position, not at the option's.
          if (!readNumberOption(value, option->number))
            return position + 1;
        } else {
          *option->text = value;
        }
        ++position;
      }
    } else if (const Option* joined = joinedOption(argument)) {
      const char* value = nullptr;
      // Cutting at the '=' in place leaves only the option text in argv; with nothing after the
      // '=', or with no '=' at all, the value stays null.
      if (char* equals = std::strchr(argument, '=')) {
        *equals = '\0';
        if (equals[1] != '\0')
          value = equals + 1;
      }
      if (joined->kind == OptionKind::Number) {
        // A joined number needs a value after '='; otherwise reading stops at this argument.
        if (value == nullptr || !readNumberOption(value, joined->number))
          return position;
      } else {
        *joined->text = value;
      }
    } else {
      return position;
    }
    takePendingParameter();
  }
  return 0;
}
