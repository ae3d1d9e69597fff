#pragma once

// The highlighting library's definitions, loaded once per data folder. Editor sources only.

#include <srchilite/highlightstate.h>

#include <mutex>
#include <string>

namespace corvane::toolkit::editor {

// The library's loaders keep process-wide caches of their own: every use of them holds this.
std::mutex& DefinitionsMutex();

// The start state of a definition file, or null when the folder or the file is missing or the
// file does not parse. Takes DefinitionsMutex itself.
srchilite::HighlightStatePtr LoadDefinition(const std::string& dataDir,
                                            const std::string& definition);

}  // namespace corvane::toolkit::editor
