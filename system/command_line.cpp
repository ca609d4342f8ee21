#include "system/command_line.h"

#include <algorithm>

namespace zarnak {

void ConnectStandardStreams();
void DisconnectConsole();
bool StandardErrorLeads();
std::vector<std::string> SystemArguments(int argc, char** argv);

CommandLine::CommandLine(int argc, char** argv)
    : mainArgv_(argv, argv + argc), qtArgc_(argc), qtArgv_(argv, argv + argc + 1) {
  ConnectStandardStreams();
  arguments_ = SystemArguments(argc, argv);
  PointAtArguments();
}

void CommandLine::KeepWhatQtLeft() {
  // Qt keeps the order of what it leaves: each of those is found by its place in argv. Should
  // the system's command line not split as argv did, the text Qt left is kept as it is.
  const bool aligned = arguments_.size() == mainArgv_.size();
  std::vector<std::string> kept;
  for (int i = 0; i < qtArgc_; ++i) {
    const auto place = std::find(mainArgv_.begin(), mainArgv_.end(), qtArgv_[i]);
    if (aligned && place != mainArgv_.end())
      kept.push_back(arguments_[static_cast<std::size_t>(place - mainArgv_.begin())]);
    else
      kept.emplace_back(qtArgv_[i]);
  }
  arguments_ = std::move(kept);
  PointAtArguments();
}

bool CommandLine::ErrorsReachSomeone() const {
  return StandardErrorLeads();
}

void CommandLine::LeaveConsole() {
  DisconnectConsole();
}

void CommandLine::PointAtArguments() {
  pointers_.clear();
  for (const std::string& a : arguments_) pointers_.push_back(a.c_str());
  pointers_.push_back(nullptr);
}

}  // namespace zarnak
