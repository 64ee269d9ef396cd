#pragma once
// One entry of a session's command queue (and of its History).
#include <cstdint>
#include <string>

namespace tarnwick {

struct TQQueueEntry {
    std::string Text; // the command text as queued (shown in the queue view, kept in History)
    int64_t Tag = 0;  // the owner's value, handed back in the events of this command

    // Downloads and uploads keep their parts apart, so that names containing '|' or quotes never
    // change which file is meant. Text is "RETR " / "STOR " + Remote + "|" + Local + "|" + Size.
    bool IsTransfer = false;
    std::string Remote;
    std::string Local;
    int64_t Size = -1; // -1: not known

    static TQQueueEntry Command(std::string text, int64_t tag = 0) {
        TQQueueEntry e;
        e.Text = std::move(text);
        e.Tag = tag;
        return e;
    }
    static TQQueueEntry Transfer(const std::string& verb, const std::string& remote, const std::string& local,
                                 int64_t size, int64_t tag) {
        TQQueueEntry e;
        e.Text = verb + " " + remote + "|" + local + "|" + std::to_string(size);
        e.Tag = tag;
        e.IsTransfer = true;
        e.Remote = remote;
        e.Local = local;
        e.Size = size;
        return e;
    }
};

// The command word of a text: up to the first blank, trimmed and upper-cased.
std::string CommandVerb(const std::string& text);
// The parameters of a text: everything after the first blank ("" without one).
std::string CommandParams(const std::string& text);

} // namespace tarnwick
