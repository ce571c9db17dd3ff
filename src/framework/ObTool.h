#pragma once

#include "framework/ImageWithInfo.h"
#include "framework/NameValue.h"
#include "tree/Tree.h"

#include "itkIndex.h"

#include <cstdint>
#include <string>
#include <vector>

// Base of every tool. A tool declares its description and parameters in
// initialize(), and in runMethod() reads its parameters and inputs through the
// methods below and hands its one result to a writer. Tools are global objects
// that register themselves on construction and are never deleted.
class ObTool {
public:
  explicit ObTool(const std::string& name);
  ObTool(const ObTool&) = delete;
  ObTool& operator=(const ObTool&) = delete;

  virtual void initialize() = 0;
  virtual bool runMethod() = 0;

  std::string getObjectsName() const { return objectsName; }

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

  // Input slots; null when the slot holds no image. `name` is never written.
  ImageWithInfo* getCurrentImage(std::string* name = nullptr);
  ImageWithInfo* getRedImage(std::string* name = nullptr);
  ImageWithInfo* getGreenImage(std::string* name = nullptr);
  ImageWithInfo* getBlueImage(std::string* name = nullptr);
  ImageWithInfo* getAlphaImage(std::string* name = nullptr);
  ImageWithInfo* getImage(unsigned i, std::string* name = nullptr);

  // The input tree, never null: empty without "-t". getTree enumerates the trees
  // a tool may join: index 0 is the input tree, reported as checked.
  Tree* getCurrentTree(std::string* name = nullptr, bool* checked = nullptr);
  Tree* getTree(unsigned i, std::string* name = nullptr, bool* checked = nullptr);

  // The fiducial point; false when none of its coordinates was given.
  bool getCurrentFiducial(itk::Index<3u>* out);
  bool getFiducial(unsigned i, itk::Index<3u>* out);
  bool crop(itk::Index<3u> from, itk::Index<3u> to);

  // Writes the result to the output file. A write that fails ends the run as a
  // failed tool.
  void appendImage(ImageWithInfo resultImage, std::string resultName);
  void appendTree(Tree resultTree, std::string resultName, unsigned index);
  // Writes only the first tree; nothing at all when there is none or no name.
  void appendTrees(std::vector<Tree> trees, std::vector<std::string> names,
                   std::vector<unsigned> ids);

private:
  std::string objectsName;
  std::vector<NameValue> parameters;
};

// The tool registry, in its fixed order.
extern std::vector<ObTool*> objectPointers;
