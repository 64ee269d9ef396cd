#include <gtest/gtest.h>

#include "client/FtpUrl.h"
#include "client/RemoteDisplay.h"
#include "mainwindow/fakes/FakeTransferSurface.h"
#include "mainwindow/log/MessagePane.h"
#include "mainwindow/transfer/TTransferDisplay.h"

namespace tarnwick {
namespace {

TEST(RemoteDisplayTest, RowMarksNumberFirstFocusedAndEverySpacedRow) {
    std::string marks;
    for (int row = 1; row <= 31; ++row)
        marks += RowMarkText(row, row == 7, 10) + " ";
    EXPECT_EQ(marks, "1 . . . . . 7 . . 10 . . . . . . . . . 20 . . . . . . . . . 30 . ");
    EXPECT_EQ(RowMarkText(4, false, 0), "4");
    EXPECT_EQ(RowMarkText(4, false, 1), "4");
    EXPECT_EQ(RowMarkWidth(9), 38);
    EXPECT_EQ(RowMarkWidth(12345), 45);
}

TEST(RemoteDisplayTest, DatesMarksAndTimes) {
    const TDateTime now = EncodeDateTime(2024, 6, 1, 12, 0);
    EXPECT_EQ(DayMark(EncodeDateTime(2024, 6, 1, 0, 5), now), "new ");
    EXPECT_EQ(DayMark(EncodeDateTime(2024, 5, 31, 23, 59), now), "昨日 ");
    EXPECT_EQ(DayMark(EncodeDateTime(2024, 5, 30), now), "前日 ");
    EXPECT_EQ(DayMark(EncodeDateTime(2024, 5, 29), now), "");
    EXPECT_EQ(DayMark(0, now), "");
    EXPECT_EQ(WeekdayName(EncodeDateTime(2024, 6, 1)), "周六");
    EXPECT_EQ(WeekdayName(EncodeDateTime(2024, 6, 2)), "周日");
    const TDateTime t = EncodeDateTime(2009, 3, 4, 5, 6);
    EXPECT_EQ(FormatRemoteDate(t, 0), "2009-03-04 05:06");
    EXPECT_EQ(FormatRemoteDate(t, 3), "03\\04\\2009 05:06");
    EXPECT_EQ(FormatRemoteDate(t, 4), "2009年03月04日05时06分");
    EXPECT_EQ(FormatRemoteDate(t, 5), "09年3月4日5时6分");
    EXPECT_EQ(FormatRemoteDate(0, 0), " ");
    EXPECT_EQ(FormatTimeSpan(3725), "01:02:05");
    EXPECT_EQ(FormatTimeSpan(360000), "100:00:00");
    EXPECT_EQ(FormatThousands(1234567), "1,234,567");
    EXPECT_EQ(FormatAge(EncodeDateTime(2024, 5, 30, 11, 0), now), "2天1小时0毫秒");
    EXPECT_EQ(RootStaticText("site", "127.0.0.1", ""), "[site,127.0.0.1]");
    EXPECT_EQ(RootStaticText("site", "127.0.0.1", "UNIX Type: L8"), "[site,127.0.0.1,UNIX Type: L8]");
}

TEST(RemoteDisplayTest, StatusTextOfFilesOnlyWhileTransferring) {
    TFileAttr file{kFileKindFile, "a", 1, 0};
    file.StatusText = "50%,1 KB/S";
    EXPECT_EQ(NameStaticText(file, Now(), true), "");
    file.Flags |= kFileFlagDownloading;
    EXPECT_EQ(NameStaticText(file, Now(), true), "[50%,1 KB/S]");
    TFileAttr folder{kFileKindDirectory, "d", 0, 0};
    folder.StatusText = "正在打开文件夹";
    EXPECT_EQ(NameStaticText(folder, Now(), true), "[正在打开文件夹]");
}

struct UrlCase {
    const char* text;
    bool ok;
    const char* host;
    int port;
    const char* user;
    const char* password;
    const char* path;
    TSecurityMode security = TSecurityMode::None;
};

TEST(FtpUrlTest, ParsesAddresses) {
    const UrlCase cases[] = {
        {"  FTP://host", true, "host", 21, "anonymous", "", ""},
        {"ftp://u:p@w@host:2121/a/b", true, "host", 2121, "u", "p@w", "/a/b"},
        {"ftp://u@host:x1/", true, "host", 21, "u", "", "/"},
        {"ftp://u@host:/", true, "host", 21, "u", "", "/"},
        {"ftp:\\\\host\\dir", true, "host", 21, "anonymous", "", "/dir"},
        {"ftp://a%40b:p%3Aq@host/x%20y", true, "host", 21, "a@b", "p:q", "/x y"},
        {"ftp://host:70000", false, "", 21, "", "", ""},
        {"http://host", false, "", 21, "", "", ""},
        {"ftp:/host", false, "", 21, "", "", ""},
        // The TLS schemes: implicit TLS defaults to its own port, explicit TLS to the plain one.
        {"FTPS://u:p@host/d", true, "host", 990, "u", "p", "/d", TSecurityMode::Implicit},
        {"ftps://host:2990", true, "host", 2990, "anonymous", "", "", TSecurityMode::Implicit},
        {"ftpes://u:p@host:2121/", true, "host", 2121, "u", "p", "/", TSecurityMode::AuthTls},
        {"ftpx://host", false, "", 21, "", "", ""},
        {"sftp://host", false, "", 21, "", "", ""},
    };
    for (const UrlCase& c : cases) {
        TFtpUrl url;
        ASSERT_EQ(ParseFtpUrl(c.text, url), c.ok) << c.text;
        if (!c.ok)
            continue;
        EXPECT_EQ(url.Host, c.host) << c.text;
        EXPECT_EQ(url.Port, c.port) << c.text;
        EXPECT_EQ(url.User, c.user) << c.text;
        EXPECT_EQ(url.Password, c.password) << c.text;
        EXPECT_EQ(url.Path, c.path) << c.text;
        EXPECT_EQ(url.SecurityMode, c.security) << c.text;
    }
}

TEST(FtpUrlTest, AddressTextTellsUsersAndPortsApart) {
    EXPECT_EQ(AddressText("bob", "127.0.0.1", 2121), "bob@127.0.0.1:2121");
    EXPECT_NE(AddressText("bob", "h", 21), AddressText("ann", "h", 21));
    EXPECT_NE(AddressText("bob", "h", 21), AddressText("bob", "h", 2121));
    EXPECT_EQ(AddressText("", "h", 21), "h:21");
}

TEST(MessagePaneTest, MasksPasswordsUnlessOneTime) {
    EXPECT_EQ(FormatLogLine("", TOtpMode::Plain), std::nullopt);
    EXPECT_EQ(FormatLogLine("< 230 Login ok", TOtpMode::Plain)->Colour, TLogColour::Blue);
    EXPECT_EQ(FormatLogLine("> PASS secret", TOtpMode::Plain)->Text, "> PASS *********");
    EXPECT_EQ(FormatLogLine("> pass secret", TOtpMode::Plain)->Text, "> PASS *********");
    EXPECT_EQ(FormatLogLine("> PASS WORD SIX OTP", TOtpMode::OtpMd4)->Text, "> PASS WORD SIX OTP");
    EXPECT_EQ(FormatLogLine("> SITE PSWD old new", TOtpMode::OtpMd5)->Text, "> SITE PSWD <***> <***>");
    EXPECT_EQ(FormatLogLine("> USER bob", TOtpMode::Plain)->Text, "> USER bob");
    EXPECT_EQ(FormatLogLine("> USER bob", TOtpMode::Plain)->Colour, TLogColour::Black);
}

TEST(TransferDisplayTest, UnknownSizeAndZeroSpeed) {
    test::FakeTransferSurface surface;
    TWindowOptions options;
    TTransferDisplay display(surface, options);
    int64_t clock = 0;
    display.Clock = [&clock] { return clock; };

    display.Start("/pub/big.iso", 2, -1, 0);
    EXPECT_TRUE(surface.SpeedTimer);
    display.Progress(2, 5000);
    EXPECT_EQ(surface.Panels[4], "4 KB");
    clock = 2000;
    display.SpeedTick();
    EXPECT_EQ(surface.Panels[5], "速度 4 KB/S");
    EXPECT_EQ(surface.Panels[6], "已用时间 00:00:02");
    EXPECT_EQ(surface.Panels[7], "剩余时间 未知");
    EXPECT_EQ(display.RowStatus(), "4 KB/S");
    EXPECT_EQ(surface.Title, "4 KB/S 0% big.iso - Tarnwick");

    display.End();
    display.Start("/f", 1, 10000, 1000);
    display.Progress(1, 6000);
    EXPECT_EQ(surface.ProgressCaption, "60%");
    EXPECT_EQ(surface.Panels[4], "5 KB/9 KB");
    clock = 3000;
    display.SpeedTick(); // 5000 bytes in the last second
    EXPECT_EQ(surface.Panels[7], "剩余时间 00:00:00");
    EXPECT_EQ(display.RowStatus(), "60%,4 KB/S");
    display.SpeedTick(); // nothing moved since the last tick
    EXPECT_EQ(surface.Panels[7], "剩余时间 未知");
    display.End();
    EXPECT_EQ(surface.Panels[4], "大小");
    EXPECT_EQ(surface.Panels[7], "剩余时间");
    EXPECT_EQ(surface.Title, "Tarnwick");
    EXPECT_FALSE(surface.SpeedTimer);
}

} // namespace
} // namespace tarnwick
