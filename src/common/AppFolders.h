#pragma once
// The program folder and the folders under it.
// 1. $TARNWICK_HOME when set; 2. the executable's folder when it holds a file named "portable";
// 3. $XDG_DATA_HOME/tarnwick (default ~/.local/share/tarnwick).
#include <string>

namespace tarnwick {

std::string ProgramFolder();                           // without a trailing "/"
std::string ProgramSubfolder(const std::string& name); // ProgramFolder() + "/" + name, created when missing
std::string DbFolder();                                // ".../DB"
std::string ConfigFolder();                            // ".../Config"

} // namespace tarnwick
