#pragma once
// A small INI reader/writer that keeps the files plain INI: "[Section]" lines and "Key=Value"
// lines, values as they stand (no quoting or escaping, so "/", "\" and "|" stay literal), booleans
// as 1/0. Sections and keys compare without regard to ASCII case and keep their order.
// Files are written in UTF-8, atomically (a temporary file renamed over the old one), so a crash or
// a second instance never leaves half a file. A file that is not valid UTF-8 is read as GBK (files
// written by installations that used the legacy code page).
#include <cstdint>
#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace tarnwick {

class IniFile {
public:
    bool Load(const std::string& path); // false when the file does not exist or cannot be read
    bool Save(const std::string& path) const;
    void Parse(const std::string& text);
    std::string Text() const;

    std::optional<std::string> Get(const std::string& section, const std::string& key) const;
    std::string ReadString(const std::string& section, const std::string& key,
                           const std::string& fallback) const;
    int64_t ReadInt(const std::string& section, const std::string& key, int64_t fallback) const;
    bool ReadBool(const std::string& section, const std::string& key, bool fallback) const;
    double ReadFloat(const std::string& section, const std::string& key, double fallback) const;

    void WriteString(const std::string& section, const std::string& key, const std::string& value);
    void WriteInt(const std::string& section, const std::string& key, int64_t value);
    void WriteBool(const std::string& section, const std::string& key, bool value);
    void WriteFloat(const std::string& section, const std::string& key, double value);

    bool HasSection(const std::string& section) const;
    std::vector<std::string> Sections() const;
    std::vector<std::string> Keys(const std::string& section) const;
    void EraseSection(const std::string& section);
    void DeleteKey(const std::string& section, const std::string& key);

private:
    struct Section {
        std::string Name;
        std::vector<std::pair<std::string, std::string>> Entries;
    };
    const Section* Find(const std::string& name) const;
    Section& FindOrAdd(const std::string& name);
    std::vector<Section> Data;
};

} // namespace tarnwick
