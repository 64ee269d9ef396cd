#pragma once
// Read-only files that ship with the program: the sounds under "wav/" and the IP location
// database "DataWry.Dat". A copy in the program folder overrides the shipped one; the shipped
// one lies beside the executable (a build folder or a portable copy) or in the installed data
// folder, <prefix>/share/tarnwick, found from the executable's place so that a package unpacked
// anywhere finds its own files.
#include <string>
#include <vector>

namespace tarnwick {

// The folders searched, in order: the program folder, the executable's folder, the data folder.
std::vector<std::string> ResourceFolders();

// The first of folders/relative that exists; folders[0]/relative when none does (so callers
// report or skip a missing file as before), relative itself when folders is empty.
std::string FindResourceFile(const std::string& relative, const std::vector<std::string>& folders);

// FindResourceFile(relative, ResourceFolders()).
std::string ResourceFile(const std::string& relative);

} // namespace tarnwick
