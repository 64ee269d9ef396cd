#pragma once
// The program folder and the folders under it.
// 1. $TARNWICK_HOME when set; 2. the executable's folder when it holds a file named "portable";
// 3. $XDG_DATA_HOME/tarnwick (default ~/.local/share/tarnwick).
#include <string>

namespace tarnwick {

std::string ProgramFolder();                           // without a trailing "/"
std::string ProgramSubfolder(const std::string& name); // ProgramFolder() + "/" + name, created when missing
std::string DbFolder();                                // ".../DB", private (see MakePrivateFolder)
std::string ConfigFolder();                            // ".../Config", private

// The folders and files that hold passwords are the user's alone. MakePrivateFolder creates a
// folder (parents as usual) with mode 0700 and takes group and other access away from an existing
// one; MakePrivateFile does the latter for an existing file. Both leave what they cannot change
// (a file of another user) as it is and return false then.
bool MakePrivateFolder(const std::string& path);
bool MakePrivateFile(const std::string& path);

} // namespace tarnwick
