#pragma once

#include "framework/ImageWithInfo.h"
#include "framework/NameValue.h"
#include "tree/Tree.h"

#include "itkIndex.h"

#include <cstdint>
#include <set>
#include <string>
#include <vector>

// Display colours handed over with a tree result (RGB). The console does not
// read them; they are passed on as the tools have always passed them.
constexpr unsigned kTreeColourNone = 0;
constexpr unsigned kTreeColourRed = 0xFF0000;
constexpr unsigned kTreeColourLime = 0x77FF00;
constexpr unsigned kTreeColourMint = 0xFF88;

// Base of every tool. A tool declares its description and parameters in
// initialize(), and in runMethod() reads its parameters and inputs through the
// methods below and hands its one result to a writer. Tools are global objects
// that register themselves on construction and are never deleted; OB_TOOL
// below declares one.
class ObTool {
public:
  explicit ObTool(const std::string& name);
  ObTool(const ObTool&) = delete;
  ObTool& operator=(const ObTool&) = delete;

  virtual void initialize() = 0;
  virtual bool runMethod() = 0;

  std::string getObjectsName() const { return objectsName; }

  // The names of the command line's "-p" settings that this tool never asked
  // for, each once, in command-line order.
  std::vector<std::string> unreadParameterNames() const;

protected:
  ~ObTool() = default;

  // Declaration, from initialize().
  void createMethod(const std::string& description);
  void createParameter(const std::string& name, const std::string& spec,
                       const std::string& description);

  // Lookup: the command line's "-p" settings first, then the declared defaults,
  // else "0". The numeric forms end the run as a failed tool when the text is
  // not a number of the type's range.
  std::string getParameter(const std::string& name);
  std::string getStringParameter(const std::string& name);
  int32_t getIntParameter(const std::string& name);
  float getFloatParameter(const std::string& name);
  // As getFloatParameter, and the run also ends as a failed tool when the value
  // is not finite: for every parameter to which NaN and infinity mean nothing.
  float getFiniteFloatParameter(const std::string& name);

  // Input slots; null when the slot holds no image. `name` is never written.
  ImageWithInfo* getCurrentImage(std::string* name = nullptr);
  ImageWithInfo* getRedImage(std::string* name = nullptr);
  ImageWithInfo* getGreenImage(std::string* name = nullptr);
  ImageWithInfo* getBlueImage(std::string* name = nullptr);
  ImageWithInfo* getAlphaImage(std::string* name = nullptr);
  ImageWithInfo* getImage(unsigned i, std::string* name = nullptr);

  // The main image; without one the run ends as a failed tool, saying so.
  const ImageWithInfo& requireCurrentImage();

  // The red, green and blue channel images; without all three the run ends as
  // a failed tool, saying so.
  struct ColorChannels {
    const ImageWithInfo* red;
    const ImageWithInfo* green;
    const ImageWithInfo* blue;
    std::string redName;
    std::string greenName;
    std::string blueName;
  };
  ColorChannels requireColorChannels();

  // The input tree, never null: empty without "-t". getTree enumerates the trees
  // a tool may join: index 0 is the input tree, reported as checked.
  Tree* getCurrentTree(std::string* name = nullptr, bool* checked = nullptr);
  Tree* getTree(unsigned i, std::string* name = nullptr, bool* checked = nullptr);

  // The fiducial point; false when none of its coordinates was given.
  bool getCurrentFiducial(itk::Index<3u>* out);
  bool getFiducial(unsigned i, itk::Index<3u>* out);
  // The fiducial point; without one the run ends as a failed tool, saying so.
  itk::Index<3u> requireCurrentFiducial();
  bool crop(itk::Index<3u> from, itk::Index<3u> to);

  // Writes the result to the output file. A write that fails ends the run as a
  // failed tool, and so does a tree with a coordinate or radius that is not
  // finite, which no tree file can hold.
  void appendImage(ImageWithInfo resultImage, std::string resultName);
  void appendTree(Tree resultTree, std::string resultName, unsigned index);
  // Writes only the first tree; nothing at all when there is none or no name.
  void appendTrees(std::vector<Tree> trees, std::vector<std::string> names,
                   std::vector<unsigned> ids);

  // The result under the tool's own name.
  void appendResultImage(StoredImage::Pointer image, std::string info);
  void appendResultTree(Tree tree, unsigned colour);

private:
  std::string objectsName;
  std::vector<NameValue> parameters;
  std::set<std::string> askedNames;
};

// The tool registry, in the fixed order of framework/ToolList.h.
extern std::vector<ObTool*> objectPointers;

// Declares the tool class `Name`, registered under its class name, and the hook
// through which the registry constructs its one object. The tool's file then
// defines Name::initialize() and Name::runMethod(); the registry's list names
// the tool at its place (framework/ToolList.h).
#define OB_TOOL(Name)                                                                              \
  class Name final : private ObTool {                                                              \
  public:                                                                                          \
    Name() : ObTool(#Name) {}                                                                      \
                                                                                                   \
  private:                                                                                         \
    void initialize() override;                                                                    \
    bool runMethod() override;                                                                     \
  };                                                                                               \
  void constructTool##Name();                                                                      \
  void constructTool##Name() {                                                                     \
    static Name tool;                                                                              \
  }
