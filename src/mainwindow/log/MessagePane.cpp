/*
 * Turns one raw session log line into the pane's text and colour. Line ends are stripped, empty
 * lines give nothing, lines starting with "<" are blue and password commands are masked.
 */
#include "mainwindow/log/MessagePane.h"

#include "common/StringUtils.h"

namespace tarnwick {

std::optional<TLogLine> FormatLogLine(const std::string& raw, TOtpMode otpMode) {
    std::string line = raw;
    while (!line.empty() && (line.back() == '\r' || line.back() == '\n'))
        line.pop_back();
    if (line.empty())
        return std::nullopt;
    TLogLine out;
    out.Text = line;
    if (line[0] == '<') {
        out.Colour = TLogColour::Blue;
        return out;
    }
    // Characters 3 to 6 are the command word after "> ".
    if (line.size() >= 6 && ToUpperAscii(line.substr(2, 4)) == "PASS" && otpMode != TOtpMode::OtpMd4 &&
        otpMode != TOtpMode::OtpMd5)
        out.Text = "> PASS *********";
    else if (line.size() >= 11 && ToUpperAscii(line.substr(2, 9)) == "SITE PSWD")
        out.Text = "> SITE PSWD <***> <***>";
    return out;
}

} // namespace tarnwick
