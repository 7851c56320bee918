#pragma once
// The driver's `status` command: how a job's run stands, read from its
// results folder. A run whose driver (the process that followed it) is gone
// before it handed the job's completion over reads as stopped, and its
// status document is mended to say so, with how to bring in what it left.

#include <iosfwd>
#include <string>

namespace ZelmHost {

class CommandLine;

void AddStatusCommands(CommandLine& commandLine);

// The status line of a results folder ("Status: ..."), as `status` prints
// it first; a run whose driver is gone has its status document mended
// first (under the folder's lock).
std::string RunStatusLine(const std::string& resultsFolder);

// Writes the status document of a results folder whole (held to the folder:
// a link leading out of it is not written through); false when it cannot.
bool WriteRunStatus(const std::string& resultsFolder, const std::string& text);

}  // namespace ZelmHost
