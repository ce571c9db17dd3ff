// The tool registry: every tool's one object, constructed here in the list's
// order so that the order never depends on link order. Each object appends
// itself to objectPointers, which is therefore defined first.

#include "framework/ObTool.h"

#include <vector>

std::vector<ObTool*> objectPointers;

#define OB_TOOL_ENTRY(Name) void constructTool##Name();
#include "framework/ToolList.h"
#undef OB_TOOL_ENTRY

namespace {

[[maybe_unused]] const bool toolsConstructed = [] {
#define OB_TOOL_ENTRY(Name) constructTool##Name();
#include "framework/ToolList.h"
#undef OB_TOOL_ENTRY
  return true;
}();

} // namespace
