#include "tree/Tree.h"

#include "tree/BranchByBranchRepair.h"

#include "util/NumberFormat.h"

#include <algorithm>
#include <charconv>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <limits>
#include <string>
#include <string_view>
#include <system_error>
#include <utility>
#include <vector>

#include <sys/stat.h>

namespace {

const char internalMarker[] = "@TreeSkeleton2014_Internal";
const char simpleMarker[] = "@TreeSkeleton2014_Simple";
const char allNodesKeyword[] = "@NumberOfAllNodes";
const char branchesKeyword[] = "@NumberOfBranches";
const char nodesKeyword[] = "@NumberOfNodes";

// Collects the file's text in large blocks; remembers whether any write failed.
class BlockWriter {
public:
  explicit BlockWriter(std::FILE* file) : file(file), block(blockSize) {}

  // Room for one line of at most `length` characters.
  void reserve(std::size_t length) {
    if (used + length > block.size())
      flush();
    if (length > block.size())
      block.resize(length);
  }
  void text(const char* s) {
    const std::size_t length = std::strlen(s);
    reserve(length);
    std::memcpy(block.data() + used, s, length);
    used += length;
  }
  // The callers reserve before these.
  void put(char c) { block[used++] = c; }
  void number(double value) { used = formatNumber(value, block.data() + used) - block.data(); }
  void integer(std::uint64_t value) {
    char* at = block.data() + used;
    used = std::to_chars(at, at + 20, value).ptr - block.data();
  }
  void nodeLine(const NodeIn3D& n) {
    reserve(4 * numberTextCapacity + 32);
    put('\t');
    number(n.x);
    put(' ');
    number(n.y);
    put(' ');
    number(n.z);
    put(' ');
    integer(n.connections);
    put(' ');
    number(n.radius);
    put('\n');
  }
  void keywordLine(const char* keyword, std::uint64_t value) {
    text(keyword);
    reserve(32);
    put(' ');
    integer(value);
    put('\n');
  }
  bool flush() {
    if (used > 0 && std::fwrite(block.data(), 1, used, file) != used)
      failed = true;
    used = 0;
    return !failed;
  }

private:
  static constexpr std::size_t blockSize = 1 << 20;
  std::FILE* file;
  std::vector<char> block;
  std::size_t used = 0;
  bool failed = false;
};

void writeInternal(const Tree& tree, BlockWriter& out) {
  out.text(internalMarker);
  out.text("\n");
  out.keywordLine(allNodesKeyword, tree.nodes.size());
  for (const NodeIn3D& n : tree.nodes)
    out.nodeLine(n);
  out.keywordLine(branchesKeyword, tree.branches.size());
  for (const BasicBranch& b : tree.branches) {
    out.reserve(32);
    out.put('\t');
    out.integer(b.nodeIndices.size());
    for (std::uint32_t e : b.nodeIndices) {
      out.reserve(32);
      out.put(' ');
      out.integer(e);
    }
    out.text("\n");
  }
}

void writeSimple(const Tree& tree, BlockWriter& out) {
  out.text(simpleMarker);
  out.text("\n");
  out.keywordLine(branchesKeyword, tree.branches.size());
  for (const BasicBranch& b : tree.branches) {
    out.keywordLine(nodesKeyword, b.nodeIndices.size());
    for (std::uint32_t e : b.nodeIndices)
      out.nodeLine(tree.node(e));
  }
}

bool isSpace(char c) {
  return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\v' || c == '\f';
}

enum class MarkerTest { Present, Absent, Unknown };

// Whether the text, which begins with a token, begins with a marker: unknown
// while the token may still grow into one.
MarkerTest testMarker(std::string_view text) {
  const std::size_t longest = sizeof internalMarker - 1;
  std::size_t end = 0;
  while (end < text.size() && end <= longest && !isSpace(text[end]))
    ++end;
  const std::string_view token = text.substr(0, end);
  if (token.size() > longest)
    return MarkerTest::Absent;
  const bool complete = end < text.size();
  for (std::string_view marker :
       {std::string_view(internalMarker), std::string_view(simpleMarker)}) {
    if (complete ? token == marker : marker.substr(0, token.size()) == token)
      return complete ? MarkerTest::Present : MarkerTest::Unknown;
  }
  return MarkerTest::Absent;
}

// Reads the file whole, but stops as soon as its first token cannot be a marker,
// so that a device such as /dev/zero is refused at once instead of filling the
// memory.
bool readWholeFile(const char* name, std::string& content) {
  std::FILE* file = std::fopen(name, "rb");
  if (!file)
    return false;
  char block[1 << 16];
  std::size_t got;
  std::size_t tokenStart = 0;
  MarkerTest marker = MarkerTest::Unknown;
  while ((got = std::fread(block, 1, sizeof block, file)) > 0) {
    content.append(block, got);
    while (marker == MarkerTest::Unknown && tokenStart < content.size() &&
           isSpace(content[tokenStart]))
      ++tokenStart;
    if (marker == MarkerTest::Unknown && tokenStart < content.size())
      marker = testMarker(std::string_view(content).substr(tokenStart));
    if (marker == MarkerTest::Absent)
      break;
  }
  const bool ok = !std::ferror(file);
  std::fclose(file);
  return ok;
}

std::size_t countDigits(std::string_view s, std::size_t at) {
  std::size_t k = at;
  while (k < s.size() && s[k] >= '0' && s[k] <= '9')
    ++k;
  return k - at;
}

// Whitespace-separated tokens; a value is read only when its whole token is one.
// Numbers are decimal: an optional sign, digits with an optional fraction, and for
// floating-point values an optional decimal exponent.
class TokenReader {
public:
  explicit TokenReader(std::string_view text) : at(text.data()), end(text.data() + text.size()) {}

  std::size_t bytesLeft() const { return static_cast<std::size_t>(end - at); }

  bool token(std::string_view& t) {
    while (at < end && isSpace(*at))
      ++at;
    if (at == end)
      return false;
    const char* start = at;
    while (at < end && !isSpace(*at))
      ++at;
    t = std::string_view(start, static_cast<std::size_t>(at - start));
    return true;
  }

  bool keyword(const char* expected) {
    std::string_view t;
    return token(t) && t == expected;
  }

  // A count in 1 .. 2^31 - 1; zero and negative counts fail like text that is no number.
  bool positiveCount(std::uint32_t& value) {
    std::uint64_t v;
    if (!unsignedToken(v) || v == 0 || v > std::numeric_limits<std::int32_t>::max())
      return false;
    value = static_cast<std::uint32_t>(v);
    return true;
  }

  bool unsignedValue(std::uint32_t& value) {
    std::uint64_t v;
    if (!unsignedToken(v) || v > std::numeric_limits<std::uint32_t>::max())
      return false;
    value = static_cast<std::uint32_t>(v);
    return true;
  }

  // Out of the type's range, too large or too small to be told from zero, fails.
  template <typename Real> bool realValue(Real& value) {
    std::string_view t;
    if (!token(t) || !isDecimal(t))
      return false;
    if (t[0] == '+')
      t.remove_prefix(1);
    const std::from_chars_result r = std::from_chars(t.data(), t.data() + t.size(), value);
    return r.ec == std::errc() && r.ptr == t.data() + t.size();
  }

  bool node(NodeIn3D& n) {
    return realValue(n.x) && realValue(n.y) && realValue(n.z) && unsignedValue(n.connections) &&
           realValue(n.radius);
  }

private:
  // An optional plus sign and decimal digits; values beyond 32 bits read as 2^32.
  bool unsignedToken(std::uint64_t& value) {
    std::string_view t;
    if (!token(t))
      return false;
    if (!t.empty() && t[0] == '+')
      t.remove_prefix(1);
    return digitsValue(t, value);
  }

  // Unsigned decimal digits only; values beyond 32 bits are capped so they fail.
  static bool digitsValue(std::string_view t, std::uint64_t& value) {
    if (t.empty() || countDigits(t, 0) != t.size())
      return false;
    value = 0;
    for (char c : t) {
      value = value * 10 + static_cast<std::uint64_t>(c - '0');
      if (value > std::numeric_limits<std::uint32_t>::max())
        value = std::uint64_t{std::numeric_limits<std::uint32_t>::max()} + 1;
    }
    return true;
  }

  static bool isDecimal(std::string_view t) {
    std::size_t k = 0;
    if (k < t.size() && (t[k] == '+' || t[k] == '-'))
      ++k;
    const std::size_t whole = countDigits(t, k);
    k += whole;
    std::size_t fraction = 0;
    if (k < t.size() && t[k] == '.') {
      ++k;
      fraction = countDigits(t, k);
      k += fraction;
    }
    if (whole + fraction == 0)
      return false;
    if (k < t.size() && (t[k] == 'e' || t[k] == 'E')) {
      ++k;
      if (k < t.size() && (t[k] == '+' || t[k] == '-'))
        ++k;
      const std::size_t exponent = countDigits(t, k);
      if (exponent == 0)
        return false;
      k += exponent;
    }
    return k == t.size();
  }

  const char* at;
  const char* end;
};

// Never reserve for more than the rest of the file can hold: a count is only
// announced, and a record takes at least two characters per value.
std::size_t affordable(std::uint32_t announced, const TokenReader& in, std::size_t valuesPerItem) {
  return std::min<std::size_t>(announced, in.bytesLeft() / (2 * valuesPerItem));
}

bool readInternal(TokenReader& in, Tree& scratch) {
  std::uint32_t nodeCount;
  if (!in.keyword(allNodesKeyword) || !in.positiveCount(nodeCount))
    return false;
  scratch.nodes.reserve(affordable(nodeCount, in, 5));
  for (std::uint32_t i = 0; i < nodeCount; ++i) {
    NodeIn3D n;
    if (!in.node(n))
      return false;
    scratch.nodes.push_back(n);
  }
  std::uint32_t branchCount;
  if (!in.keyword(branchesKeyword) || !in.positiveCount(branchCount))
    return false;
  scratch.branches.reserve(affordable(branchCount, in, 2));
  for (std::uint32_t b = 0; b < branchCount; ++b) {
    std::uint32_t entries;
    if (!in.positiveCount(entries))
      return false;
    BasicBranch branch;
    branch.nodeIndices.reserve(affordable(entries, in, 1));
    for (std::uint32_t k = 0; k < entries; ++k) {
      std::uint32_t index;
      if (!in.unsignedValue(index) || index >= nodeCount)
        return false;
      branch.nodeIndices.push_back(index);
    }
    scratch.branches.push_back(std::move(branch));
  }
  return true;
}

bool readSimple(TokenReader& in, Tree& scratch) {
  std::uint32_t branchCount;
  if (!in.keyword(branchesKeyword) || !in.positiveCount(branchCount))
    return false;
  std::vector<NodeIn3D> branch;
  BranchByBranchRepair built(Tree::connectivityTolerance);
  for (std::uint32_t b = 0; b < branchCount; ++b) {
    std::uint32_t entries;
    if (!in.keyword(nodesKeyword) || !in.positiveCount(entries))
      return false;
    branch.clear();
    branch.reserve(affordable(entries, in, 5));
    for (std::uint32_t k = 0; k < entries; ++k) {
      NodeIn3D n;
      if (!in.node(n))
        return false;
      branch.push_back(n);
    }
    // As addBranch(branch, true) on the tree read so far.
    built.addBranch(branch);
  }
  scratch = Tree(std::move(built).take());
  return true;
}

} // namespace

bool Tree::save(const char* file, unsigned int format) const {
  if (!file)
    return false;
  std::FILE* out = std::fopen(file, "wb");
  if (!out)
    return false;
  // Only a regular file is removed after a failure, never a device such as /dev/full.
  struct stat info;
  const bool regular = fstat(fileno(out), &info) == 0 && S_ISREG(info.st_mode);
  BlockWriter writer(out);
  if (format == 0)
    writeInternal(*this, writer);
  else if (format == 1)
    writeSimple(*this, writer);
  bool ok = writer.flush();
  ok = std::fflush(out) == 0 && ok;
  ok = !std::ferror(out) && ok;
  ok = std::fclose(out) == 0 && ok;
  if (!ok && regular)
    std::remove(file);
  return ok;
}

bool Tree::load(const char* file) {
  std::string content;
  if (!file || !readWholeFile(file, content))
    return false;
  TokenReader in(content);
  std::string_view marker;
  if (!in.token(marker))
    return false;
  Tree scratch;
  bool read = false;
  if (marker == internalMarker)
    read = readInternal(in, scratch);
  else if (marker == simpleMarker)
    read = readSimple(in, scratch);
  if (!read || !scratch.correctConnectivity(connectivityTolerance))
    return false;
  nodes.swap(scratch.nodes);
  branches.swap(scratch.branches);
  return true;
}
