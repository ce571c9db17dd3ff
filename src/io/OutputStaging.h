#pragma once

#include <string>
#include <vector>

// Where an output name leads: the name with every symbolic link of its last component
// followed, as an ordinary open would follow it, and what is there now.
struct OutputDestination {
  std::string path; // empty when the name cannot be followed; `error` says why
  bool exists = false;
  bool regular = false;
  bool directory = false;
  unsigned mode = 0; // permission bits of what exists
  std::string error;
};
OutputDestination resolveOutputName(const std::string& name);

// A result is written into a private folder created in its destination's directory, under
// the destination's own file name, so that the files a format writes beside it get their
// final names too. commit() moves every file of the folder over the names beside the
// destination; until then, and whenever anything fails, what exists under those names stays
// as it was. The folder and whatever is left in it go with the object, and with the process
// when a signal ends it while the folder exists. When the writer calls abort() (HDF5 and
// GDCM do on a failed write) or exit() (libjpeg does), `abortLines` go to standard error
// and the process ends with exit code 9 instead.
// `stagedName`, when given, is the name the result is written under instead of the
// destination's own (a name the format would read otherwise, or take apart); commit() gives
// that file the destination's name. Where the destination's name ends as `stagedName` does
// after its first '.', a companion that begins as `stagedName` does up to there gets the
// destination's beginning instead: staged as "image.hdr" for "y.nii.hdr", the "image.img"
// beside it becomes "y.nii.img".
class OutputStaging {
public:
  explicit OutputStaging(const OutputDestination& destination,
                         const std::string& abortLines = std::string(),
                         const std::string& stagedName = std::string());
  ~OutputStaging();
  OutputStaging(const OutputStaging&) = delete;
  OutputStaging& operator=(const OutputStaging&) = delete;

  // False when the folder could not be created; error() says why.
  bool ready() const { return !folder_.empty(); }
  const OutputDestination& destination() const { return destination_; }
  const std::string& error() const { return error_; }
  const std::string& folder() const { return folder_; }
  // The name to write the result under.
  const std::string& stagedFile() const { return stagedFile_; }
  // The names of the files in the folder, the destination's own name last.
  std::vector<std::string> writtenFiles() const;
  // The name beside the destination that commit() gives a file of the folder.
  std::string finalName(const std::string& written) const;
  // The two stems finalName exchanges ("image." and "y.nii."), or two empty texts.
  const std::string& stagedStem() const { return stagedStem_; }
  const std::string& finalStem() const { return finalStem_; }

  // Moves the written files over their names beside the destination, companions first and
  // the destination's own file last; a file that replaces another takes its permission
  // bits. On a failure moves back what it had replaced and returns false, error() saying
  // why. Either way the folder is gone afterwards. `rename` does each move (tests put a
  // failing one in).
  using RenameFunction = int (*)(const char* from, const char* to);
  bool commit(RenameFunction rename = nullptr);

private:
  void release();

  OutputDestination destination_;
  std::string folder_;
  std::string stagedFile_;
  std::string stagedStem_; // "image." of the example above, or empty
  std::string finalStem_;  // "y.nii."
  std::string error_;
};

// While one lives, `folder` and what it holds are removed when a signal ends the process,
// as an OutputStaging's folder is: for another private folder of the run, such as the one
// an input is read through. One such folder at a time, staging included.
class FolderRemovedOnSignal {
public:
  explicit FolderRemovedOnSignal(const std::string& folder);
  ~FolderRemovedOnSignal();
  FolderRemovedOnSignal(const FolderRemovedOnSignal&) = delete;
  FolderRemovedOnSignal& operator=(const FolderRemovedOnSignal&) = delete;

private:
  std::string folder_;
};

// While one lives, what this program and its libraries print on standard output and
// standard error is held back, in memory, whatever the file-size limit. It is printed when
// the object goes, or when a signal or a library's exit() ends the process first, with every name
// inside the staging folder replaced by the name the file gets: the staged result by `givenName`
// (the output as given), its companions by their names beside the destination. Messages name the
// user's files only. Standard output and standard error that lead to the same file are held as one,
// in their order.
class StagedMessages {
public:
  StagedMessages(const OutputStaging& staging, const std::string& givenName);
  ~StagedMessages();
  StagedMessages(const StagedMessages&) = delete;
  StagedMessages& operator=(const StagedMessages&) = delete;

private:
  bool holding_ = false;
};
