/*
 * Holds an INI file as an ordered list of sections, each an ordered list of key/value pairs, and
 * converts it to and from text. Load normalises the bytes to UTF-8 and hands them to Parse, which
 * rebuilds the list from scratch. The Read methods go through Get, a linear, case-insensitive
 * search for the section and then the key. The Write methods go through WriteString, which adds
 * the section or key on first use. Text renders the list, and Save writes that text with
 * owner-only permissions (0600).
 */
#include "store/IniFile.h"

#include "common/FileWrite.h"

#include "common/Charset.h"
#include "common/StringUtils.h"

#include <cerrno>
#include <charconv>
#include <cstdio>
#include <cstdlib>
#include <fcntl.h>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <sys/stat.h>
#include <unistd.h>

namespace tarnwick {

namespace fs = std::filesystem;

// A failed open returns before Parse, so the current contents stay. A leading UTF-8 byte order
// mark is dropped before the UTF-8 check.
bool IniFile::Load(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    if (!in)
        return false;
    std::stringstream buffer;
    buffer << in.rdbuf();
    std::string text = buffer.str();
    if (text.size() >= 3 && text.compare(0, 3, "\xEF\xBB\xBF") == 0)
        text.erase(0, 3);
    if (!IsValidUtf8(text))
        text = GbkToUtf8(text);
    Parse(text);
    return true;
}

// Key lines before the first section header are dropped. A repeated header reopens the earlier
// section. A repeated key overwrites the earlier value, keeping its first spelling and place, so
// "[a] K=1 [A] k=2" yields one section "a" holding K=2. Only the first '=' splits, so "a=b=c"
// gives key "a" and value "b=c".
void IniFile::Parse(const std::string& text) {
    Data.clear();
    Section* current = nullptr;
    std::istringstream lines(text);
    std::string line;
    while (std::getline(lines, line)) {
        if (!line.empty() && line.back() == '\r')
            line.pop_back();
        const std::string t = Trim(line);
        if (t.empty() || t[0] == ';' || t[0] == '#')
            continue;
        if (t.front() == '[' && t.back() == ']') {
            // FindOrAdd's push_back can move Data, which would leave an old pointer dangling;
            // current is reset from its return value each time, so it is never used across an
            // addition.
            current = &FindOrAdd(Trim(t.substr(1, t.size() - 2)));
            continue;
        }
        const size_t eq = t.find('=');
        if (eq == std::string::npos || !current)
            continue;
        const std::string key = Trim(t.substr(0, eq));
        if (key.empty())
            continue;
        const std::string value = Trim(t.substr(eq + 1));
        bool replaced = false;
        for (auto& [k, v] : current->Entries)
            if (EqualsNoCase(k, key)) {
                v = value;
                replaced = true;
                break;
            }
        if (!replaced)
            current->Entries.emplace_back(key, value);
    }
}

std::string IniFile::Text() const {
    std::string out;
    for (const auto& s : Data) {
        out += "[" + s.Name + "]\n";
        for (const auto& [k, v] : s.Entries)
            out += k + "=" + v + "\n";
        out += "\n";
    }
    return out;
}

bool IniFile::Save(const std::string& path) const {
    return WriteFileAtomic(path, Text(), 0600);
}

const IniFile::Section* IniFile::Find(const std::string& name) const {
    for (const auto& s : Data)
        if (EqualsNoCase(s.Name, name))
            return &s;
    return nullptr;
}

IniFile::Section& IniFile::FindOrAdd(const std::string& name) {
    for (auto& s : Data)
        if (EqualsNoCase(s.Name, name))
            return s;
    Data.push_back(Section{name, {}});
    return Data.back();
}

std::optional<std::string> IniFile::Get(const std::string& section, const std::string& key) const {
    if (const Section* s = Find(section))
        for (const auto& [k, v] : s->Entries)
            if (EqualsNoCase(k, key))
                return v;
    return std::nullopt;
}

std::string IniFile::ReadString(const std::string& section, const std::string& key,
                                const std::string& fallback) const {
    const auto v = Get(section, key);
    return v ? *v : fallback;
}

// "$1F" and "0x1F" both read as 31. A bare "$" or "0x" falls through to decimal and fails. Text
// that from_chars does not consume entirely yields fallback, as do "12abc", "+5" and out-of-range
// numbers.
int64_t IniFile::ReadInt(const std::string& section, const std::string& key, int64_t fallback) const {
    const auto v = Get(section, key);
    if (!v || v->empty())
        return fallback;
    int64_t value = 0;
    const char* begin = v->data();
    const char* end = begin + v->size();
    int base = 10;
    if (v->size() > 1 && (*v)[0] == '$') { // hexadecimal as older files may hold it
        ++begin;
        base = 16;
    } else if (v->size() > 2 && (*v)[0] == '0' && ((*v)[1] == 'x' || (*v)[1] == 'X')) {
        begin += 2;
        base = 16;
    }
    const auto r = std::from_chars(begin, end, value, base);
    return r.ec == std::errc() && r.ptr == end ? value : fallback;
}

bool IniFile::ReadBool(const std::string& section, const std::string& key, bool fallback) const {
    const auto v = Get(section, key);
    if (!v || v->empty())
        return fallback;
    if (EqualsNoCase(*v, "true"))
        return true;
    if (EqualsNoCase(*v, "false"))
        return false;
    // Other text is read as an integer, so "2" is true and "0" false. "yes" reaches ReadInt's
    // fallback, which is fallback itself.
    return ReadInt(section, key, fallback ? 1 : 0) != 0;
}

double IniFile::ReadFloat(const std::string& section, const std::string& key, double fallback) const {
    const auto v = Get(section, key);
    if (!v || v->empty())
        return fallback;
    std::string text = *v;
    // "1,5" reads as 1.5, but "1,234.5" becomes "1.234.5" and falls back.
    for (char& c : text) // a decimal comma written under another locale
        if (c == ',')
            c = '.';
    double value = 0;
    const auto r = std::from_chars(text.data(), text.data() + text.size(), value);
    return r.ec == std::errc() && r.ptr == text.data() + text.size() ? value : fallback;
}

void IniFile::WriteString(const std::string& section, const std::string& key, const std::string& value) {
    // A value is one line: line breaks would split it into other keys.
    std::string clean;
    for (char c : value)
        clean.push_back(c == '\r' || c == '\n' ? ' ' : c);
    Section& s = FindOrAdd(section);
    // An existing key keeps its stored spelling and position; only its value changes. Section and
    // key names are stored as given, without the line-break cleaning.
    for (auto& [k, v] : s.Entries)
        if (EqualsNoCase(k, key)) {
            v = clean;
            return;
        }
    s.Entries.emplace_back(key, clean);
}

void IniFile::WriteInt(const std::string& section, const std::string& key, int64_t value) {
    WriteString(section, key, std::to_string(value));
}

void IniFile::WriteBool(const std::string& section, const std::string& key, bool value) {
    WriteString(section, key, value ? "1" : "0");
}

void IniFile::WriteFloat(const std::string& section, const std::string& key, double value) {
    char buffer[64];
    // to_chars without a format writes the shortest text that reads back as the same double, so
    // ReadFloat recovers it exactly.
    const auto r = std::to_chars(buffer, buffer + sizeof buffer, value);
    WriteString(section, key, std::string(buffer, r.ptr));
}

bool IniFile::HasSection(const std::string& section) const {
    return Find(section) != nullptr;
}

std::vector<std::string> IniFile::Sections() const {
    std::vector<std::string> names;
    for (const auto& s : Data)
        names.push_back(s.Name);
    return names;
}

std::vector<std::string> IniFile::Keys(const std::string& section) const {
    std::vector<std::string> keys;
    if (const Section* s = Find(section))
        for (const auto& e : s->Entries)
            keys.push_back(e.first);
    return keys;
}

// Only the first match is removed. Parse and WriteString add sections only through FindOrAdd,
// which never adds a name equal to an existing one ignoring case.
void IniFile::EraseSection(const std::string& section) {
    for (auto it = Data.begin(); it != Data.end(); ++it)
        if (EqualsNoCase(it->Name, section)) {
            Data.erase(it);
            return;
        }
}

void IniFile::DeleteKey(const std::string& section, const std::string& key) {
    for (auto& s : Data)
        if (EqualsNoCase(s.Name, section))
            for (auto it = s.Entries.begin(); it != s.Entries.end(); ++it)
                if (EqualsNoCase(it->first, key)) {
                    s.Entries.erase(it);
                    return;
                }
}

} // namespace tarnwick
