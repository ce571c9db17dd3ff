/*
 * Implements the base that every registered tool runs on: parameter declarations and lookups,
 * access to the input slots, tree and fiducial held in the run-state globals, and writing of the
 * one result to `output`. Each lookup records the asked name, which lets unreadParameterNames
 * report the command-line settings that no lookup read. Missing inputs, unreadable numbers and
 * failed writes all end the run by throwing ToolFailure with an "Aborting:" message.
 */
#include "framework/ObTool.h"

#include "framework/ParameterText.h"
#include "framework/RunState.h"
#include "framework/ToolFailure.h"
#include "io/ImageSaving.h"
#include "io/OutputStaging.h"

#include <cmath>
#include <cstdio>
#include <string>
#include <utility>

// Registration happens during construction, so objectPointers must already exist; the registry
// file defines it before it constructs the tools.
ObTool::ObTool(const std::string& name) : objectsName(name) {
  objectPointers.push_back(this);
}

void ObTool::createMethod(const std::string& /*description*/) {}

void ObTool::createParameter(const std::string& name, const std::string& spec,
                             const std::string& /*description*/) {
  // A second declaration of the same name adds a second entry, but lookups return the first.
  parameters.push_back({name, specDefault(spec)});
  if (verbose) {
    std::printf("    %s=%s\n", name.c_str(), parameters.back().value.c_str());
    std::fflush(stdout);
  }
}

std::string ObTool::getParameter(const std::string& name) {
  // Recorded even when the name is found nowhere, so that name never counts as unread.
  askedNames.insert(name);
  // Command-line settings are searched before declared defaults, and the first match wins in each:
  // "-p a=1 -p a=2" gives "1".
  for (const std::vector<NameValue>* list : {&parameterList, &parameters}) {
    for (const NameValue& entry : *list) {
      if (entry.name == name) {
        if (verbose) {
          std::printf("  %s=%s\n", name.c_str(), entry.value.c_str());
          std::fflush(stdout);
        }
        return entry.value;
      }
    }
  }
  if (verbose) {
    std::printf("Parameter %s not set.%s\n", name.c_str(), output ? output : "");
    std::fflush(stdout);
  }
  // Unknown names read as "0", which the numeric getters accept as 0.
  return "0";
}

std::string ObTool::getStringParameter(const std::string& name) {
  return getParameter(name);
}

std::vector<std::string> ObTool::unreadParameterNames() const {
  std::vector<std::string> unread;
  std::set<std::string> listed;
  // `listed` keeps a name set twice on the command line from being reported twice.
  for (const NameValue& entry : parameterList)
    if (askedNames.count(entry.name) == 0 && listed.insert(entry.name).second)
      unread.push_back(entry.name);
  return unread;
}

namespace {

[[noreturn]] void refuseParameter(const std::string& name, const std::string& text,
                                  NumberText outcome, const char* kind) {
  // For example "Aborting: Parameter n=abc is not an integer".
  std::string message = "Aborting: Parameter " + name + "=" + text;
  if (outcome == NumberText::OutOfRange)
    message += " is out of range for " + std::string(kind);
  else
    message += " is not " + std::string(kind);
  throw ToolFailure(message);
}

float floatOfText(const std::string& name, const std::string& text) {
  float value = 0.0f;
  NumberText outcome = readFloatText(text, &value);
  if (outcome != NumberText::Ok)
    refuseParameter(name, text, outcome, "a single-precision number");
  return value;
}

} // namespace

int32_t ObTool::getIntParameter(const std::string& name) {
  const std::string text = getParameter(name);
  int32_t value = 0;
  // Trailing text is ignored, so "2.9" reads 2; "3000000000" is out of range.
  NumberText outcome = readIntegerText(text, &value);
  if (outcome != NumberText::Ok)
    refuseParameter(name, text, outcome, "an integer");
  return value;
}

float ObTool::getFloatParameter(const std::string& name) {
  return floatOfText(name, getParameter(name));
}

float ObTool::getFiniteFloatParameter(const std::string& name) {
  const std::string text = getParameter(name);
  // "inf" and "nan" are accepted by floatOfText and refused only here.
  const float value = floatOfText(name, text);
  if (!std::isfinite(value))
    throw ToolFailure("Aborting: Parameter " + name + "=" + text + " is not a finite number");
  return value;
}

namespace {

ImageWithInfo* filled(ImageWithInfo& slot) {
  // A slot counts as empty when its image pointer is null, whatever its info text holds.
  return slot.itkImage ? &slot : nullptr;
}

} // namespace

ImageWithInfo* ObTool::getCurrentImage(std::string*) {
  return filled(image);
}
ImageWithInfo* ObTool::getRedImage(std::string*) {
  return filled(imager);
}
ImageWithInfo* ObTool::getGreenImage(std::string*) {
  return filled(imageg);
}
ImageWithInfo* ObTool::getBlueImage(std::string*) {
  return filled(imageb);
}
ImageWithInfo* ObTool::getAlphaImage(std::string*) {
  return filled(imagea);
}
// The index is not looked at: every i gives the main image slot.
ImageWithInfo* ObTool::getImage(unsigned, std::string*) {
  return filled(image);
}

const ImageWithInfo& ObTool::requireCurrentImage() {
  ImageWithInfo* main = getCurrentImage();
  if (main == nullptr)
    throw ToolFailure("Aborting: " + objectsName + " needs a main image (-i)");
  return *main;
}

ObTool::ColorChannels ObTool::requireColorChannels() {
  // The name strings stay empty because the getters never write them.
  ColorChannels channels;
  channels.red = getRedImage(&channels.redName);
  channels.green = getGreenImage(&channels.greenName);
  channels.blue = getBlueImage(&channels.blueName);
  if (channels.red == nullptr || channels.green == nullptr || channels.blue == nullptr)
    throw ToolFailure("Aborting: " + objectsName +
                      " needs all three colour channels (-inr -ing -inb)");
  return channels;
}

Tree* ObTool::getCurrentTree(std::string*, bool*) {
  return &tree;
}

Tree* ObTool::getTree(unsigned i, std::string*, bool* checked) {
  // Only the input tree exists, at index 0.
  if (i != 0)
    return nullptr;
  if (checked != nullptr)
    *checked = true;
  return &tree;
}

bool ObTool::getCurrentFiducial(itk::Index<3u>* out) {
  // Absent only when all three are missing; with just -x given, y and z come back as INT32_MIN.
  if (fiducial_x == kFiducialNotGiven && fiducial_y == kFiducialNotGiven &&
      fiducial_z == kFiducialNotGiven)
    return false;
  (*out)[0] = fiducial_x;
  (*out)[1] = fiducial_y;
  (*out)[2] = fiducial_z;
  return true;
}

bool ObTool::getFiducial(unsigned i, itk::Index<3u>* out) {
  return i == 0 ? getCurrentFiducial(out) : false;
}

itk::Index<3u> ObTool::requireCurrentFiducial() {
  itk::Index<3u> point;
  if (!getCurrentFiducial(&point))
    throw ToolFailure("Aborting: " + objectsName + " needs the fiducial point (-x -y -z)");
  return point;
}

// The bounds are ignored and nothing is cropped; callers always get false.
bool ObTool::crop(itk::Index<3u>, itk::Index<3u>) {
  if (verbose) {
    std::printf("Crop is not implemented.\n");
    std::fflush(stdout);
  }
  return false;
}

void ObTool::appendImage(ImageWithInfo resultImage, std::string resultName) {
  // The message names the output path; the writer has already printed its own error.
  if (!saveImageItkFactory(output, &resultImage))
    throw ToolFailure(std::string("Aborting: Cannot save image to ") + output);
  if (verbose) {
    std::printf("Completed %s: image saved to %s\n", resultName.c_str(), output);
    std::fflush(stdout);
  }
}

namespace {

// Trees are written in the internal format, into a file of their own beside the output
// that replaces it only when the whole tree was written. A device or a pipe is written
// to as it is.
bool writeTree(const Tree& result) {
  const OutputDestination destination = resolveOutputName(output);
  if (destination.exists && !destination.regular && !destination.directory)
    return result.save(output, 0);
  // An abort inside the write ends the run as any failed write does.
  OutputStaging staging(destination, std::string("Aborting: Cannot save tree to ") + output + "\n" +
                                         kToolFailedLine + "\n");
  const StagedMessages messages(staging, output);
  // The && chain stops at the first failure: there is no save when staging is not ready and no
  // commit after a failed save, so the output is replaced only after a complete write.
  if (staging.ready() && result.save(staging.stagedFile().c_str(), 0) && staging.commit())
    return true;
  // Staging's own error, when it has one, is printed before the caller throws.
  if (!staging.error().empty()) {
    std::printf("%s\n", staging.error().c_str());
    std::fflush(stdout);
  }
  return false;
}

// The tree loader takes finite numbers only: a tree that it would refuse is not written.
void refuseNonFiniteNodes(const Tree& result) {
  for (size_t i = 0; i < result.nodes.size(); ++i) {
    const NodeIn3D& n = result.nodes[i];
    // The first bad node stops the check, and its index is named in the message.
    if (!std::isfinite(n.x) || !std::isfinite(n.y) || !std::isfinite(n.z) ||
        !std::isfinite(n.radius))
      throw ToolFailure("Aborting: Node " + std::to_string(i) +
                        " of the result tree has a coordinate or radius that is not a finite "
                        "number; the tree is not written");
  }
}

void saveTree(const Tree& result) {
  // Checked before writeTree, so that no output file is touched for a tree that would be refused.
  refuseNonFiniteNodes(result);
  if (!writeTree(result))
    throw ToolFailure(std::string("Aborting: Cannot save tree to ") + output);
}

} // namespace

void ObTool::appendTree(Tree resultTree, std::string resultName, unsigned) {
  saveTree(resultTree);
  if (verbose) {
    std::printf("Completed %s: tree saved to %s\n", resultName.c_str(), output);
    std::fflush(stdout);
  }
}

void ObTool::appendTrees(std::vector<Tree> trees, std::vector<std::string> names,
                         std::vector<unsigned>) {
  // Names are needed for the verbose line, so an empty names list writes nothing even with trees;
  // ids are ignored.
  if (trees.empty() || names.empty())
    return;
  saveTree(trees.front());
  if (verbose) {
    std::printf("First tree %s saved to %s\n", names.front().c_str(), output);
    std::fflush(stdout);
  }
}

void ObTool::appendResultImage(StoredImage::Pointer image, std::string info) {
  // The tool's registered name is used as the result name in the verbose line.
  appendImage(ImageWithInfo{image, std::move(info)}, objectsName);
}

void ObTool::appendResultTree(Tree tree, unsigned colour) {
  // The colour is passed as appendTree's index, which appendTree does not use.
  appendTree(std::move(tree), objectsName, colour);
}
