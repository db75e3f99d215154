// The terminal: questions, a password without echo, and a progress bar.
#pragma once

#include <string>

namespace quarlen::tool {

// Reads a line from the controlling terminal; false when there is none.
bool AskTerminal(const std::string& question, std::string& answer, bool echo);

// A one-line progress bar on stderr, drawn only when stderr is a terminal.
class ProgressBar {
  public:
    explicit ProgressBar(bool enabled);
    ~ProgressBar();
    void Show(int percent);
    void Clear();

  private:
    bool FEnabled;
    int FShown = -1;
};

}  // namespace quarlen::tool
