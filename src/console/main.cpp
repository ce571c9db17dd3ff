// One run of ob4console: read the command line, load the inputs, let every tool
// declare itself, run the one named tool and turn its outcome into the exit
// code.

#include "console/CommandLine.h"
#include "console/HelpText.h"
#include "console/LibraryAbort.h"
#include "framework/ItkErrorPrint.h"
#include "framework/ObTool.h"
#include "framework/RunState.h"
#include "framework/ToolFailure.h"
#include "io/ImageIoFactories.h"
#include "io/ImageLoading.h"

#include "itkMacro.h"
#include "itkMultiThreaderBase.h"

#include <chrono>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <exception>
#include <new>
#include <string>

namespace {

// Every image format is registered before main reads or writes a file.
[[maybe_unused]] const bool imageIoFactoriesRegistered = (registerImageIoFactories(), true);

enum ExitCode {
  kSuccess = 0,
  kHelpShown = 1,
  kCommandLineRefused = 2,
  kMainImageNotLoaded = 3,
  kChannelImageNotLoaded = 4,
  kTreeNotLoaded = 5,
  kNoOutputName = 6,
  kNoToolName = 7,
  kNoSuchTool = 8,
  kToolFailed = 9,
};

ObTool* findTool(const char* name) {
  for (ObTool* tool : objectPointers)
    if (tool->getObjectsName() == name)
      return tool;
  return nullptr;
}

// Runs the tool; any error that leaves it makes it a failed run.
bool runTool(ObTool* tool) {
  try {
    return tool->runMethod();
  } catch (const itk::ExceptionObject& error) {
    printItkError(error);
  } catch (const ToolFailure& failure) {
    std::fflush(stdout);
    if (*failure.what() != '\0')
      std::fprintf(stderr, "%s\n", failure.what());
  } catch (const std::exception& error) {
    std::fflush(stdout);
    std::fprintf(stderr, "Aborting: %s\n", error.what());
  }
  return false;
}

// Runs one loading step. An exception that leaves it (memory exhausted, an
// error inside a library) fails the step with a message; it never aborts the run.
template <typename Step> bool loadingSucceeds(Step step) {
  try {
    return step();
  } catch (const itk::ExceptionObject& error) {
    printItkError(error);
  } catch (const std::bad_alloc&) {
    std::fflush(stdout);
    std::fprintf(stderr, "Aborting: Out of memory\n");
  } catch (const std::exception& error) {
    std::fflush(stdout);
    std::fprintf(stderr, "Aborting: %s\n", error.what());
  } catch (...) {
    std::fflush(stdout);
    std::fprintf(stderr, "Aborting: Unknown error\n");
  }
  return false;
}

int run(int argc, char** argv) {
  // Every line of standard output is out before whatever follows on standard error, from
  // this program or from a library, so that a log of both streams reads in order.
  std::setvbuf(stdout, nullptr, _IOLBF, BUFSIZ);
  const int stop = scan_parameters_local(argc, argv);
  if (isprinthelp || argc <= 1) {
    printhelp_local();
    return kHelpShown;
  }
  if (stop != 0) {
    if (stop < argc)
      std::fprintf(stderr, "Incorrect operand: %s\n", argv[stop]);
    std::fprintf(stderr, "Try --help for more information\n");
    return kCommandLineRefused;
  }

  if (threads > 0) {
    itk::MultiThreaderBase::SetGlobalMaximumNumberOfThreads(threads);
    itk::MultiThreaderBase::SetGlobalDefaultNumberOfThreads(threads);
  }

  const struct {
    const char* file;
    ImageWithInfo* slot;
    int failure;
  } images[] = {
      {input, &image, kMainImageNotLoaded},   {inr, &imager, kChannelImageNotLoaded},
      {ing, &imageg, kChannelImageNotLoaded}, {inb, &imageb, kChannelImageNotLoaded},
      {ina, &imagea, kChannelImageNotLoaded},
  };
  for (const auto& entry : images) {
    if (entry.file == nullptr)
      continue;
    if (!loadingSucceeds([&] { return loadImage(entry.file, entry.slot); })) {
      std::fflush(stdout);
      std::fprintf(stderr, "Aborting: Cannot load image from %s\n", entry.file);
      return entry.failure;
    }
  }

  if (itree != nullptr && !loadingSucceeds([] { return tree.load(itree); })) {
    std::fflush(stdout);
    std::fprintf(stderr, "Aborting: Cannot load tree from %s\n", itree);
    return kTreeNotLoaded;
  }

  if (output == nullptr) {
    std::fflush(stdout);
    std::fprintf(stderr, "Aborting: Missing output file name\n");
    return kNoOutputName;
  }
  if (algorithm == nullptr) {
    std::fflush(stdout);
    std::fprintf(stderr, "Aborting: Missing algorithm name\n");
    return kNoToolName;
  }

  if (verbose)
    std::printf("Initializing algorithms:\n");
  for (ObTool* tool : objectPointers) {
    if (verbose) {
      std::printf("  %s\n", tool->getObjectsName().c_str());
      std::fflush(stdout);
    }
    tool->initialize();
  }

  ObTool* tool = findTool(algorithm);
  if (tool == nullptr) {
    std::fflush(stdout);
    std::fprintf(stderr, "Aborting: Algorithm name %s does not match\n", algorithm);
    return kNoSuchTool;
  }

  if (verbose) {
    std::printf("\nExecuting: %s\n", tool->getObjectsName().c_str());
    std::fflush(stdout);
  }
  const auto start = std::chrono::system_clock::now();
  bool succeeded = false;
  {
    // A library that calls abort() or exit() inside the tool (vnl on a matrix that is not
    // finite, libjpeg on a failed write) has printed its message; the run then ends as the
    // failed tool. A write in progress takes it over for itself and removes what it had
    // written.
    const LibraryAbortGuard guard(std::string(kToolFailedLine) + "\n", kToolFailed);
    succeeded = runTool(tool);
  }
  const auto end = std::chrono::system_clock::now();
  if (!succeeded) {
    std::fflush(stdout);
    std::fprintf(stderr, "%s\n", kToolFailedLine);
    return kToolFailed;
  }
  // A "-p" name that the tool never asked for is most likely mistyped.
  for (const std::string& name : tool->unreadParameterNames()) {
    std::fflush(stdout);
    std::fprintf(stderr, "Warning: parameter %s was given but not read by %s\n", name.c_str(),
                 tool->getObjectsName().c_str());
  }
  if (verbose) {
    const auto nanoseconds =
        std::chrono::duration_cast<std::chrono::nanoseconds>(end - start).count();
    std::printf("Execution time: %f ms\n", static_cast<float>(nanoseconds / 1000000.0));
    std::fflush(stdout);
  }
  return kSuccess;
}

} // namespace

// The run's files are closed and its output is flushed when run() returns: the process
// ends without the libraries' exit-time teardown, which costs time and, in MINC's case
// after a failed write, can crash.
int main(int argc, char** argv) {
  // Under a file-size limit a write beyond it then fails with its error, as on a full disk,
  // and the run ends as any failed write does, instead of being killed by the signal.
  std::signal(SIGXFSZ, SIG_IGN);
  const int code = run(argc, argv);
  std::fflush(nullptr);
  std::_Exit(code);
}
